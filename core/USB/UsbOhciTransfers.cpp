// The controller's list walks: endpoint descriptors, general and isochronous transfer descriptors, and the
// data they move between IOP RAM and the transfer buffer.
#include "core/USB/UsbOhci.h"

#include "core/iop/memory/IopMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// ED dword 0
constexpr u32 ED_FA_MASK = 0x7F, ED_EN_SHIFT = 7, ED_D_SHIFT = 11, ED_K = 1u << 14, ED_F = 1u << 15,
              ED_MPS_SHIFT = 16;
// ED HeadP
constexpr u32 ED_H = 1u << 0, ED_C = 1u << 1, ED_PTR_MASK = 0xFFFFFFF0;
// TD dword 0
constexpr u32 TD_R = 1u << 18, TD_DP_SHIFT = 19, TD_DI_SHIFT = 21, TD_T0 = 1u << 24, TD_T1 = 1u << 25,
              TD_EC_SHIFT = 26, TD_CC_SHIFT = 28;
constexpr u32 TD_EC_MASK = 3u << TD_EC_SHIFT, TD_CC_MASK = 0xFu << TD_CC_SHIFT;
// Isochronous TD dword 0
constexpr u32 ITD_SF_MASK = 0xFFFF, ITD_FC_SHIFT = 24;

// OHCI condition codes, stored in the top four bits of a TD's first dword or of an isochronous
// packet's status word.
constexpr u32 CC_NOERROR = 0, CC_STALL = 4, CC_DEVICENOTRESPONDING = 5, CC_UNDEXPETEDPID = 7,
              CC_DATAOVERRUN = 8, CC_DATAUNDERRUN = 9;

constexpr u32 kPage = 0x1000, kPageMask = 0xFFF;

// Copied whole from guest memory, so field order and size are fixed. The low bits of head carry
// the halt and toggle-carry flags.
struct Ed {
    u32 flags, tail, head, next;
};
// cbp is the next byte to move and be the last byte of the buffer, inclusive. Zero in either means
// no data, and cbp becomes zero once everything has been moved.
struct Td {
    u32 flags, cbp, next, be;
};
// Each offset entry gives a packet's start and is overwritten with that packet's status when it
// has been served.
struct IsoTd {
    u32 flags, bp, next, be;
    u16 offset[8];
};
static_assert(sizeof(Ed) == 16 && sizeof(Td) == 16 && sizeof(IsoTd) == 32);

// Summed in 64 bits: 0xFFFFFFF0 plus 16 would wrap to 0 in 32 bits and pass.
bool in_ram(u32 addr, u32 bytes) {
    return static_cast<u64>(addr) + bytes <= kOhciDmaLimit;
}
bool dma_read(u32 addr, void* out, u32 bytes) {
    if (!in_ram(addr, bytes)) return false;
    std::memcpy(out, IopRam() + addr, bytes);
    return true;
}
bool dma_write(u32 addr, const void* in, u32 bytes) {
    if (!in_ram(addr, bytes)) return false;
    std::memcpy(IopRam() + addr, in, bytes);
    return true;
}

int pid_of(u32 dir) {
    switch (dir) {
    case 0: return USB_TOKEN_SETUP;
    case 1: return USB_TOKEN_OUT;
    case 2: return USB_TOKEN_IN;
    default: return 0;
    }
}

u32 cc_of(u32 flags) {
    return (flags & TD_CC_MASK) >> TD_CC_SHIFT;
}
void set_cc(u32& flags, u32 cc) {
    flags = (flags & ~TD_CC_MASK) | (cc << TD_CC_SHIFT);
}

// Moves `bytes` between guest memory from `start` and the transfer buffer, the part past the page of `start`
// in the page of `end`, as a TD's two pages go. A piece outside IOP RAM is a DMA error.
bool copy_pages(OhciController* ohci, u32 start, u32 end, u8* buf, u32 bytes, bool to_guest) {
    const u32 first = std::min(bytes, kPage - (start & kPageMask));
    const u32 rest_addr = end & ~kPageMask;
    bool ok = to_guest ? dma_write(start, buf, first) : dma_read(start, buf, first);
    if (ok && bytes > first)
        ok = to_guest ? dma_write(rest_addr, buf + first, bytes - first) : dma_read(rest_addr, buf + first, bytes - first);
    if (!ok) ohci_die(ohci);
    return ok;
}

// Inclusive byte count. Different pages are treated as neighbours whatever their numbers: 0x1F80
// to 0x203F gives 0x3F + 0x1001 - 0xF80 = 192, which is 128 and 64 bytes. The cap matches the size
// of usb_buf.
u32 span(u32 start, u32 end) {
    const u32 len = ((start ^ end) & ~kPageMask) == 0 ? end - start + 1 : (end & kPageMask) + 0x1001 - (start & kPageMask);
    return std::min(len, kOhciTransferBufferSize);
}

// Puts a finished TD at the head of the done queue.
void retire(OhciController* ohci, Ed& ed, u32 addr, u32& td_next, u32 td_flags) {
    // The ED moves to the next TD but keeps its halt and carry bits, so callers set those first.
    // td_next then becomes the done queue link, which is why the TD is written to RAM after this
    // call.
    ed.head = (td_next & ED_PTR_MASK) | (ed.head & ~ED_PTR_MASK);
    td_next = ohci->done;
    ohci->done = addr;
    const s32 di = static_cast<s32>((td_flags >> TD_DI_SHIFT) & 7);
    // The shortest delay among the waiting TDs wins; 7 asks for no interrupt and leaves the count
    // as it is.
    ohci->done_count = std::min(ohci->done_count, di);
}

// Hands the controller's packet to the device at the ED's address; false when no device or endpoint answers.
bool submit(OhciController* ohci, const Ed& ed, int pid, u32 addr, bool short_not_ok, bool int_req, u32 len) {
    USBDevice* dev = OhciFindDevice(ohci, static_cast<u8>(ed.flags & ED_FA_MASK));
    if (!dev) return false;
    UsbEndpoint* ep = UsbEndpointGet(dev, pid, static_cast<int>((ed.flags >> ED_EN_SHIFT) & 15));
    if (!ep) return false;
    USBPacket* p = &ohci->usb_packet;
    UsbPacketSetup(p, pid, ep, 0, addr, short_not_ok, int_req);
    UsbPacketAddBuffer(p, ohci->usb_buf, len);
    UsbHandlePacket(dev, p);
    return true;
}

void flush_queue(USBPacket* p) {
    USBDevice* dev = p->ep ? p->ep->dev : nullptr;
    if (dev && dev->klass && dev->klass->flush_ep_queue) dev->klass->flush_ep_queue(dev, p->ep);
}

// One number for both outcomes: a byte count from zero up, or a negative USB_RET code.
int result_of(const USBPacket& p) {
    return p.status == USB_RET_SUCCESS ? p.actual_length : p.status;
}

// Services the general TD at the ED's head; true stops the ED for this walk.
bool service_td(OhciController* ohci, Ed& ed) {
    const u32 addr = ed.head & ED_PTR_MASK;
    // The TD in flight is recognised by its address, and its ED waits until the result is in.
    const bool completion = addr == ohci->async_td;
    if (completion && !ohci->async_complete) return true;
    Td td;
    if (!dma_read(addr, &td, sizeof td)) {
        ohci_die(ohci);
        return true;
    }
    const u32 ed_dir = (ed.flags >> ED_D_SHIFT) & 3;
    // OUT or IN in the ED overrides the TD; 0 and 3 leave the choice to the TD.
    const u32 dir = (ed_dir == 1 || ed_dir == 2) ? ed_dir : (td.flags >> TD_DP_SHIFT) & 3;
    if (dir == 3) return true;
    const int pid = pid_of(dir);

    u32 len = 0;
    if (td.cbp && td.be) {
        if (((td.cbp ^ td.be) & ~kPageMask) == 0 && td.be < td.cbp) {
            ohci_die(ohci);
            return true;
        }
        len = span(td.cbp, td.be);
    }
    u32 pktlen = len;
    if (len > 0 && pid != USB_TOKEN_IN) {
        // Outgoing data goes one maximum-size packet per pass, while an IN asks for the whole
        // length at once. On completion the buffer is not reloaded, as the packet has already been
        // sent.
        pktlen = std::min(len, (ed.flags >> ED_MPS_SHIFT) & 0x7FF);
        if (!completion) copy_pages(ohci, td.cbp, td.be, ohci->usb_buf, pktlen, false);
    }

    USBPacket& p = ohci->usb_packet;
    if (completion) {
        ohci->async_td = 0;
        ohci->async_complete = false;
    } else {
        if (ohci->async_td) return true;
        if (!submit(ohci, ed, pid, addr, !(td.flags & TD_R), ((td.flags >> TD_DI_SHIFT) & 7) == 0, pktlen))
            return true;
        if (p.status == USB_RET_ASYNC) {
            flush_queue(&p);
            ohci->async_td = addr;
            return true;
        }
    }

    int ret = result_of(p);
    if (ret >= 0) {
        if (pid == USB_TOKEN_IN) {
            copy_pages(ohci, td.cbp, td.be, ohci->usb_buf, static_cast<u32>(ret), true);
        } else {
            // A successful SETUP or OUT counts as the full packet, whatever length the device
            // reported.
            ret = static_cast<int>(pktlen);
        }
    }

    if (ret == static_cast<int>(pktlen) || (pid == USB_TOKEN_IN && (td.flags & TD_R) && ret >= 0)) {
        const u32 moved = static_cast<u32>(ret);
        if (moved == len) {
            td.cbp = 0;
        } else if ((td.cbp & kPageMask) + moved > kPageMask) {
            // Steps into the page of be: cbp 0x1FC0 with be 0x203F becomes 0x2000 after 64 bytes.
            td.cbp = (td.be & ~kPageMask) + ((td.cbp + moved) & kPageMask);
        } else {
            td.cbp += moved;
        }
        td.flags |= TD_T1;
        td.flags ^= TD_T0;
        set_cc(td.flags, CC_NOERROR);
        td.flags &= ~TD_EC_MASK;
        if (pid != USB_TOKEN_IN && moved != len) {
            // More of this TD to send: it stays at the ED's head for the next pass.
            if (!dma_write(addr, &td, sizeof td)) ohci_die(ohci);
            // The ED's head has not moved, so the caller's loop reads this TD again with the
            // advanced cbp. 128 bytes at a maximum of 64 take two passes.
            return false;
        }
        ed.head = (ed.head & ~ED_C) | ((td.flags & TD_T0) ? ED_C : 0);
    } else {
        if (ret >= 0) {
            set_cc(td.flags, CC_DATAUNDERRUN);
        } else {
            switch (ret) {
            case USB_RET_IOERROR:
            case USB_RET_NODEV: set_cc(td.flags, CC_DEVICENOTRESPONDING); break;
            // Nothing is written back, so a later walk tries the same TD again.
            case USB_RET_NAK: return true;
            case USB_RET_STALL: set_cc(td.flags, CC_STALL); break;
            case USB_RET_BABBLE: set_cc(td.flags, CC_DATAOVERRUN); break;
            default:
                set_cc(td.flags, CC_UNDEXPETEDPID);
                td.flags = (td.flags & ~TD_EC_MASK) | (3u << TD_EC_SHIFT);
                break;
            }
            // An error overrides the TD's own delay, so the done queue goes out as soon as a
            // boundary finds WDH clear.
            ohci->done_count = 0;
        }
        ed.head |= ED_H;
    }
    retire(ohci, ed, addr, td.next, td.flags);
    if (!dma_write(addr, &td, sizeof td)) ohci_die(ohci);
    return cc_of(td.flags) != CC_NOERROR;
}

// The guest address of an isochronous packet offset: its page from bit 12, BE's or BP0's.
u32 iso_address(const IsoTd& td, u32 offset) {
    // With bp 0x3000 and be 0x4123, offset 0xE010 gives 0x3010 and 0xF010 gives 0x4010.
    return (((offset & 0x1000) ? td.be : td.bp) & ~kPageMask) + (offset & kPageMask);
}

// Serves the one packet that belongs to the current frame. It returns false only after retiring a
// TD whose frames have all passed, letting the walk reach the next.
bool service_iso_td(OhciController* ohci, Ed& ed, bool completion) {
    const u32 addr = ed.head & ED_PTR_MASK;
    IsoTd td;
    if (!dma_read(addr, &td, sizeof td)) {
        ohci_die(ohci);
        return true;
    }
    // The signed 16-bit difference survives the frame counter's wrap: frame 2 against a start of
    // 0xFFFE gives 4. Negative means the TD is not due yet; above fc, its last frame has gone.
    const s16 r = static_cast<s16>(ohci->frame_number - (td.flags & ITD_SF_MASK));
    const int fc = static_cast<int>((td.flags >> ITD_FC_SHIFT) & 7);
    if (r < 0) return true;
    if (r > fc) {
        if (cc_of(td.flags) == CC_DATAOVERRUN) return true;
        set_cc(td.flags, CC_DATAOVERRUN);
        retire(ohci, ed, addr, td.next, td.flags);
        if (!dma_write(addr, &td, sizeof td)) ohci_die(ohci);
        return false;
    }
    const u32 dir = (ed.flags >> ED_D_SHIFT) & 3;
    if (dir == 3) return true;
    const int pid = pid_of(dir);
    if (!(td.bp & ~kPageMask) || !td.be) return true;

    const u32 start = td.offset[r];
    const u32 next = r < fc ? td.offset[r + 1] : td.be;
    if (((start >> 12) & 0xE) == 0) return true;
    if (r < fc && (((next >> 12) & 0xE) == 0 || (start & 0x1FFF) > (next & 0x1FFF))) return true;
    const u32 start_addr = iso_address(td, start);
    // A packet ends one byte before the next begins. With next at 0xF000 this gives 0x0FFF, the
    // last byte of bp's page. The final packet ends at be.
    const u32 end_addr = r < fc ? iso_address(td, ((next & 0x1FFF) - 1) & 0x1FFF) : td.be;
    if (start_addr > end_addr) return true;
    const u32 len = span(start_addr, end_addr);

    if (len > 0 && pid != USB_TOKEN_IN && !copy_pages(ohci, start_addr, end_addr, ohci->usb_buf, len, false))
        return true;

    USBPacket& p = ohci->usb_packet;
    if (!completion) {
        const bool int_req = r == fc && ((td.flags >> TD_DI_SHIFT) & 7) == 0;
        if (!submit(ohci, ed, pid, addr, false, int_req, len)) return true;
        if (p.status == USB_RET_ASYNC) {
            flush_queue(&p);
            return true;
        }
    }

    const int ret = result_of(p);
    const int ilen = static_cast<int>(len);
    // The halfword that held the offset now takes the status, with the code in the top four bits.
    // An IN packet of 100 bytes without error stores 0x0064.
    u16& psw = td.offset[r];
    if (pid == USB_TOKEN_IN && ret >= 0 && ret <= ilen) {
        if (!copy_pages(ohci, start_addr, end_addr, ohci->usb_buf, static_cast<u32>(ret), true)) return true;
        psw = static_cast<u16>(ret & 0xFFF);
    } else if (pid == USB_TOKEN_OUT && ret == ilen) {
        psw = 0;
    } else if (ret > ilen) {
        psw = static_cast<u16>(0x8000 | (len & 0xFFF));
    } else if (ret >= 0) {
        psw = static_cast<u16>((CC_DATAUNDERRUN << 12) | (psw & 0xFFF));
    } else if (ret == USB_RET_IOERROR || ret == USB_RET_NODEV) {
        psw = 0x5000;
    } else if (ret == USB_RET_STALL || ret == USB_RET_NAK) {
        psw = 0x4000;
    } else {
        psw = static_cast<u16>((CC_UNDEXPETEDPID << 12) | (psw & 0xFFF));
    }
    if (r == fc) {
        set_cc(td.flags, CC_NOERROR);
        retire(ohci, ed, addr, td.next, td.flags);
    }
    if (!dma_write(addr, &td, sizeof td)) ohci_die(ohci);
    return true;
}

} // namespace

// Follows at most 32 EDs, so a list that links back on itself still ends. The result is true once
// an ED has a TD waiting, even if that TD cannot proceed yet; list_process relies on this to keep
// the list marked as filled.
bool ohci_service_ed_list(OhciController* ohci, u32 head, bool completion) {
    bool active = false;
    u32 cur = head;
    for (u32 link = 0; cur && link < kOhciMaxLinks; ++link) {
        Ed ed;
        if (!dma_read(cur, &ed, sizeof ed)) {
            ohci_die(ohci);
            return false;
        }
        const u32 next = ed.next & ED_PTR_MASK;
        if ((ed.flags & ED_K) || (ed.head & ED_H)) {
            // The guest may take back the TDs of a skipped or halted ED, so a packet still running
            // for its head TD is cancelled.
            if (ohci->async_td && ohci->async_td == (ed.head & ED_PTR_MASK)) {
                USBPacket& p = ohci->usb_packet;
                UsbCancelPacket(&p);
                ohci->async_td = 0;
                if (p.ep && p.ep->dev && p.ep->dev->klass && p.ep->dev->klass->ep_stopped)
                    p.ep->dev->klass->ep_stopped(p.ep->dev, p.ep);
            }
            cur = next;
            continue;
        }
        for (u32 n = 0; n < kOhciMaxTdsPerEd && (ed.head & ED_PTR_MASK) != (ed.tail & ED_PTR_MASK); ++n) {
            active = true;
            const bool stop = (ed.flags & ED_F) ? service_iso_td(ohci, ed, completion) : service_td(ohci, ed);
            if (stop) break;
        }
        // Just the head, at byte 8 of the ED, goes back; the services change no other word.
        if (!dma_write(cur + 8, &ed.head, 4)) {
            ohci_die(ohci);
            return false;
        }
        cur = next;
    }
    return active;
}
