// The controller's registers, resets, root hub and frame boundary.
#include "core/USB/UsbOhci.h"

#include "common/Console.h"
#include "core/USB/UsbTime.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/memory/IopMemory.h"

#include <cstring>
#include <new>

namespace {

// Runs the guest-facing side of the controller: register access, root hub ports and the work of
// each frame. A write that makes the bus operational starts the frame timer; OhciFrameBoundary
// then walks the lists, publishes the frame number and done queue in the HCCA and restarts the
// timer. Port callbacks turn attach, detach, wakeup and packet completion into status bits,
// interrupts and further walks. A single packet serves all the lists, and async_td holds the
// address of the TD it is working for, so code that cancels the packet must clear async_td too.
constexpr u32 kHccaSize = 0x88, kHccaFrameNumber = 0x80, kHccaDoneHead = 0x84;

u32 hcfs(const OhciController* ohci) {
    return ohci->ctl & OHCI_CTL_HCFS;
}

void bus_stop(OhciController* ohci) {
    ohci->eof_timer = 0;
}

void sof(OhciController* ohci) {
    ohci->sof_time = usbTime.tick_count;
    ohci->eof_timer = usbTime.ticks_per_frame;
    ohci_set_interrupt(ohci, OHCI_INTR_SF);
}

void bus_start(OhciController* ohci) {
    sof(ohci);
}

// A stale async_td would make service_td hold back other TDs for a packet that no longer runs.
void cancel_pending(OhciController* ohci) {
    if (!ohci->async_td) return;
    UsbCancelPacket(&ohci->usb_packet);
    ohci->async_td = 0;
}

void roothub_reset(OhciController* ohci) {
    ohci->rhdesc_a = ohci->num_ports | 0x200;
    ohci->rhdesc_b = 0;
    ohci->rhstatus = 0;
    for (u32 i = 0; i < ohci->num_ports; ++i) {
        OhciRootPort& port = ohci->rhport[i];
        port.ctrl = 0;
        if (port.port.dev && port.port.dev->attached) UsbPortReset(&port.port);
    }
    cancel_pending(ohci);
    ohci_stop_endpoints(ohci);
}

// Of HcControl just the IR bit survives, and the bus is left suspended. Root hub ports are not
// touched; OhciHardReset does those separately.
void soft_reset(OhciController* ohci) {
    bus_stop(ohci);
    ohci->ctl = (ohci->ctl & OHCI_CTL_IR) | OHCI_USB_SUSPEND;
    ohci->old_ctl = 0;
    ohci->status = 0;
    ohci->intr_status = 0;
    ohci->intr = OHCI_INTR_MIE;
    ohci->hcca = 0;
    ohci->ctrl_head = ohci->ctrl_cur = 0;
    ohci->bulk_head = ohci->bulk_cur = 0;
    ohci->per_cur = 0;
    ohci->done = 0;
    ohci->done_count = 7;
    // FI of 0x2EDF is 11999, one less than the 12000 bit times in a 1 ms full-speed frame.
    ohci->fm.set(0x2778, 0, 0x2EDF, 0);
    ohci->frame_number = 0;
    ohci->pstart = 0;
    ohci->lst = 0x628;
}

// Sets `bit` on a connected port (true when it was clear); a port with nothing connected reports a
// connection change instead.
bool port_set_if_connected(OhciRootPort& port, u32 bit) {
    if (!(port.ctrl & OHCI_PORT_CCS)) {
        port.ctrl |= OHCI_PORT_CSC;
        return false;
    }
    if (port.ctrl & bit) return false;
    port.ctrl |= bit;
    return true;
}

void port_status_write(OhciController* ohci, u32 i, u32 v) {
    OhciRootPort& port = ohci->rhport[i];
    const u32 old = port.ctrl;
    // Change bits are cleared before the commands run, so one raised by this same write survives.
    // Writing 0x10010 to an empty port holding 0x10000 clears CSC, then the refused reset sets it
    // again; ctrl equals old and no interrupt follows.
    port.ctrl &= ~(v & OHCI_PORT_WTC);
    if (v & (1u << 0)) port.ctrl &= ~OHCI_PORT_PES;
    if (v & (1u << 1)) port_set_if_connected(port, OHCI_PORT_PES);
    if (v & (1u << 2)) port_set_if_connected(port, OHCI_PORT_PSS);
    if (v & (1u << 4)) {
        // The reset finishes within this write, so the guest next reads PRS clear and PRSC set.
        if (port_set_if_connected(port, OHCI_PORT_PRS)) {
            UsbDeviceReset(port.port.dev);
            port.ctrl &= ~OHCI_PORT_PRS;
            port.ctrl |= OHCI_PORT_PES | OHCI_PORT_PRSC;
        }
    }
    // If both power bits are written, bit 8 comes last and leaves PPS set, but the connection bit
    // is still lost.
    if (v & (1u << 9)) port.ctrl &= ~(OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_PSS | OHCI_PORT_PRS);
    if (v & (1u << 8)) port.ctrl |= OHCI_PORT_PPS;
    if (port.ctrl != old) ohci_set_interrupt(ohci, OHCI_INTR_RHSC);
}

void hub_status_write(OhciController* ohci, u32 v) {
    const u32 old = ohci->rhstatus;
    if (v & OHCI_RHS_OCIC) ohci->rhstatus &= ~OHCI_RHS_OCIC;
    if (v & OHCI_RHS_LPS)
        for (u32 i = 0; i < ohci->num_ports; ++i)
            ohci->rhport[i].ctrl &= ~(OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_PSS | OHCI_PORT_PRS);
    if (v & OHCI_RHS_LPSC)
        for (u32 i = 0; i < ohci->num_ports; ++i) ohci->rhport[i].ctrl |= OHCI_PORT_PPS;
    if (v & OHCI_RHS_CRWE)
        ohci->rhstatus &= ~OHCI_RHS_DRWE;
    else if (v & OHCI_RHS_DRWE)
        ohci->rhstatus |= OHCI_RHS_DRWE;
    if (ohci->rhstatus != old) ohci_set_interrupt(ohci, OHCI_INTR_RHSC);
}

// Acts only when the two HCFS bits change. A write that just switches list enables is stored and
// takes effect at the next walk.
void control_write(OhciController* ohci, u32 value) {
    const u32 old_state = hcfs(ohci);
    ohci->ctl = value;
    const u32 state = hcfs(ohci);
    if (state == old_state) return;
    switch (state) {
    case OHCI_USB_RESET:
        bus_stop(ohci);
        roothub_reset(ohci);
        break;
    case OHCI_USB_RESUME: break;
    case OHCI_USB_OPERATIONAL: bus_start(ohci); break;
    case OHCI_USB_SUSPEND:
        bus_stop(ohci);
        ohci->intr_status &= ~OHCI_INTR_SF;
        ohci_intr_update(ohci);
        break;
    }
}

// Bit times left in the frame, with FRT in bit 31. With FI 11999 and 3000 bit times gone, 8999 are
// left. The count reads 0 when the bus is not operational or the frame's ticks have run out.
u32 fm_remaining(const OhciController* ohci) {
    const u32 frt = ohci->fm.frt() << 31;
    const s64 t = usbTime.tick_count - ohci->sof_time;
    if (hcfs(ohci) != OHCI_USB_OPERATIONAL || t >= usbTime.ticks_per_frame) return frt;
    const u32 bits = static_cast<u32>(t) / usbTime.ticks_per_bit;
    return frt | ((ohci->fm.fi() - bits) & 0xFFFF);
}

// A list needs its enable bit in ctl and its filled bit in status. The walk starts at the head,
// not at the current pointer. If no ED had work, the filled bit is dropped and the list is skipped
// until the guest sets it again.
void list_process(OhciController* ohci, u32 enable, u32 filled, u32 head, u32* current, bool completion) {
    if (!(ohci->ctl & enable) || !(ohci->status & filled)) return;
    if (!ohci_service_ed_list(ohci, head, completion)) {
        *current = 0;
        ohci->status &= ~filled;
    }
}

void process_lists(OhciController* ohci, bool completion) {
    list_process(ohci, OHCI_CTL_CLE, OHCI_STATUS_CLF, ohci->ctrl_head, &ohci->ctrl_cur, completion);
    list_process(ohci, OHCI_CTL_BLE, OHCI_STATUS_BLF, ohci->bulk_head, &ohci->bulk_cur, completion);
}

OhciController* owner(UsbPort* port) {
    return static_cast<OhciController*>(port->opaque);
}
OhciRootPort& root(UsbPort* port) {
    return owner(port)->rhport[port->index];
}

void port_attach(UsbPort* port) {
    OhciController* ohci = owner(port);
    OhciRootPort& rp = root(port);
    const u32 old = rp.ctrl;
    rp.ctrl |= OHCI_PORT_CCS | OHCI_PORT_CSC;
    if (port->dev && port->dev->speed == USB_SPEED_LOW)
        rp.ctrl |= OHCI_PORT_LSDA;
    else
        rp.ctrl &= ~OHCI_PORT_LSDA;
    if (hcfs(ohci) == OHCI_USB_SUSPEND) ohci_set_interrupt(ohci, OHCI_INTR_RD);
    if (rp.ctrl != old) ohci_set_interrupt(ohci, OHCI_INTR_RHSC);
}

void port_detach(UsbPort* port) {
    OhciController* ohci = owner(port);
    OhciRootPort& rp = root(port);
    const u32 old = rp.ctrl;
    USBPacket& p = ohci->usb_packet;
    // The packet's endpoint is stored inside the device, so the cancel must happen while the
    // device still exists. Packets for other devices keep running.
    if (UsbPacketIsInflight(&p) && p.ep && p.ep->dev == port->dev) {
        UsbCancelPacket(&p);
        ohci->async_td = 0;
    }
    if (rp.ctrl & OHCI_PORT_CCS) {
        rp.ctrl &= ~OHCI_PORT_CCS;
        rp.ctrl |= OHCI_PORT_CSC;
    }
    if (rp.ctrl & OHCI_PORT_PES) {
        rp.ctrl &= ~OHCI_PORT_PES;
        rp.ctrl |= OHCI_PORT_PESC;
    }
    if (rp.ctrl != old) ohci_set_interrupt(ohci, OHCI_INTR_RHSC);
}

void port_wakeup(UsbPort* port) {
    OhciController* ohci = owner(port);
    OhciRootPort& rp = root(port);
    u32 intr = 0;
    if (rp.ctrl & OHCI_PORT_PSS) {
        rp.ctrl &= ~OHCI_PORT_PSS;
        rp.ctrl |= OHCI_PORT_PSSC;
        intr = OHCI_INTR_RHSC;
    }
    if (hcfs(ohci) == OHCI_USB_SUSPEND) {
        // The controller leaves suspend by itself, but frames start again only when the guest
        // selects the operational state.
        ohci->ctl = (ohci->ctl & ~OHCI_CTL_HCFS) | OHCI_USB_RESUME;
        intr = OHCI_INTR_RD;
    }
    ohci->intr_status |= intr;
    ohci_intr_update(ohci);
}

// Walks the control and bulk lists at once so that service_td can collect the result for the TD in
// async_td. A TD on the periodic list waits for a frame boundary that reaches its ED.
void port_complete(UsbPort* port, USBPacket*) {
    OhciController* ohci = owner(port);
    ohci->async_complete = true;
    process_lists(ohci, true);
}

constexpr UsbPortOps kRootPortOps = {port_attach, port_detach, port_wakeup, port_complete};

} // namespace

// Schedules the IOP event if the master enable is set, an enabled bit is pending and more than 64
// ticks have passed since the last one. A call that comes sooner schedules nothing, but the bit
// stays in intr_status for a later call.
void ohci_intr_update(OhciController* ohci) {
    if (!(ohci->intr & OHCI_INTR_MIE) || !(ohci->intr_status & ohci->intr)) return;
    if (usbTime.tick_count - usbTime.last_irq_tick <= 64) return;
    IopScheduleUsbEvent(1);
    usbTime.last_irq_tick = usbTime.tick_count;
}

void ohci_set_interrupt(OhciController* ohci, u32 intr) {
    ohci->intr_status |= intr;
    ohci_intr_update(ohci);
}

// UE stays set until the guest clears it or resets the controller. OhciFrameBoundary tests it
// after the walks, since its closing sof would restart the stopped bus.
void ohci_die(OhciController* ohci) {
    LogWarning("ohci_die: DMA error\n");
    ohci_set_interrupt(ohci, OHCI_INTR_UE);
    bus_stop(ohci);
}

void ohci_stop_endpoints(OhciController* ohci) {
    for (u32 i = 0; i < ohci->num_ports; ++i) {
        USBDevice* dev = ohci->rhport[i].port.dev;
        if (!dev || !dev->attached || !dev->klass || !dev->klass->ep_stopped) continue;
        dev->klass->ep_stopped(dev, &dev->ep_ctl);
        for (int e = 0; e < USB_MAX_ENDPOINTS; ++e) {
            dev->klass->ep_stopped(dev, &dev->ep_in[e]);
            dev->klass->ep_stopped(dev, &dev->ep_out[e]);
        }
    }
}

OhciController* OhciCreate(u32 base, u32 ports) {
    if (usbTime.ticks_per_frame == 0) {
        usbTime.ticks_per_frame = kUsbClockRate / 1000;
        // Kept at 1 or more because fm_remaining divides by it.
        usbTime.ticks_per_bit = kUsbClockRate < 12'000'000 ? 1 : kUsbClockRate / 12'000'000;
    }
    auto* ohci = new (std::nothrow) OhciController{};
    if (!ohci) return nullptr;
    ohci->mem_base = base;
    ohci->num_ports = ports > static_cast<u32>(kOhciMaxPorts) ? kOhciMaxPorts : ports;
    for (int i = 0; i < kOhciMaxPorts; ++i) {
        UsbPort& port = ohci->rhport[i].port;
        port.speedmask = USB_SPEED_MASK_LOW | USB_SPEED_MASK_FULL;
        port.ops = &kRootPortOps;
        port.opaque = ohci;
        port.index = i;
    }
    OhciHardReset(ohci);
    return ohci;
}

void OhciDestroy(OhciController* ohci) {
    delete ohci;
}

void OhciHardReset(OhciController* ohci) {
    soft_reset(ohci);
    // soft_reset leaves the suspend state; zero selects reset and drops IR. Setting it before the
    // root hub reset means a port_attach during that reset would not signal a resume.
    ohci->ctl = 0;
    roothub_reset(ohci);
}

u32 OhciReadRegister(OhciController* ohci, u32 address) {
    const u32 offset = address - ohci->mem_base;
    if (offset & 3) return 0xFFFFFFFF;
    // With two ports, 0x54 and 0x58 land here and 0x5C reads as all ones. PPS is forced on, so
    // switching power off does not show in a read.
    if (offset >= 0x54 && offset < 0x54 + 4 * ohci->num_ports)
        return ohci->rhport[(offset - 0x54) >> 2].ctrl | OHCI_PORT_PPS;
    switch (offset >> 2) {
    case 0: return 0x10;
    case 1: return ohci->ctl;
    case 2: return ohci->status;
    case 3: return ohci->intr_status;
    case 4:
    case 5: return ohci->intr;
    case 6: return ohci->hcca;
    case 7: return ohci->per_cur;
    case 8: return ohci->ctrl_head;
    case 9: return ohci->ctrl_cur;
    case 10: return ohci->bulk_head;
    case 11: return ohci->bulk_cur;
    case 12: return ohci->done;
    case 13: return ohci->fm.fi() | (ohci->fm.fsmps() << 16) | (ohci->fm.fit() << 31);
    case 14: return fm_remaining(ohci);
    case 15: return ohci->frame_number;
    case 16: return ohci->pstart;
    case 17: return ohci->lst;
    case 18: return ohci->rhdesc_a;
    case 19: return ohci->rhdesc_b;
    case 20: return ohci->rhstatus;
    default: return 0xFFFFFFFF;
    }
}

void OhciWriteRegister(OhciController* ohci, u32 address, u32 value) {
    const u32 offset = address - ohci->mem_base;
    if (offset & 3) {
        LogWarning("usb-ohci: Mis-aligned write\n");
        return;
    }
    if (offset >= 0x54 && offset < 0x54 + 4 * ohci->num_ports) {
        port_status_write(ohci, (offset - 0x54) >> 2, value);
        return;
    }
    switch (offset >> 2) {
    case 1: control_write(ohci, value); return;
    case 2:
        // Ones set bits, zeros leave them alone, and SOC cannot be written. HCR clears itself
        // because soft_reset zeroes status.
        ohci->status |= value & ~OHCI_STATUS_SOC;
        if (ohci->status & OHCI_STATUS_HCR) soft_reset(ohci);
        return;
    case 3:
        ohci->intr_status &= ~value;
        ohci_intr_update(ohci);
        return;
    case 4:
        ohci->intr |= value;
        ohci_intr_update(ohci);
        return;
    case 5:
        ohci->intr &= ~value;
        ohci_intr_update(ohci);
        return;
    case 6: ohci->hcca = value & 0xFFFFFF00; return;
    case 8: ohci->ctrl_head = value & 0xFFFFFFF0; return;
    case 9: ohci->ctrl_cur = value & 0xFFFFFFF0; return;
    case 10: ohci->bulk_head = value & 0xFFFFFFF0; return;
    case 11: ohci->bulk_cur = value & 0xFFFFFFF0; return;
    case 13: ohci->fm.set(value >> 16, value >> 31, value & 0x3FFF, ohci->fm.frt()); return;
    case 16: ohci->pstart = value & 0xFFFF; return;
    case 17: ohci->lst = value & 0xFFFF; return;
    case 20: hub_status_write(ohci, value); return;
    default: return;
    }
}

void OhciFrameBoundary(OhciController* ohci) {
    if (ohci->hcca + kHccaSize > kOhciDmaLimit) {
        LogError("ohci->hcca pointer is out of range.");
        return;
    }
    u8* hcca = IopRam() + ohci->hcca;
    if (ohci->ctl & OHCI_CTL_PLE) {
        u32 head;
        // The 32 entries are used in turn: frame 37 takes entry 5, at byte 20.
        std::memcpy(&head, hcca + 4 * (ohci->frame_number & 31), 4);
        ohci_service_ed_list(ohci, head, false);
    }
    const u32 lists = OHCI_CTL_CLE | OHCI_CTL_BLE;
    // True when a list enabled at the last boundary is now off. The guest may then reuse its
    // descriptors, so the packet in flight is cancelled.
    if ((ohci->old_ctl & ~ohci->ctl) & lists) {
        cancel_pending(ohci);
        ohci_stop_endpoints(ohci);
    }
    ohci->old_ctl = ohci->ctl;
    process_lists(ohci, false);
    if (ohci->intr_status & OHCI_INTR_UE) return;
    // Copying FIT into FRT tells the guest that the interval it wrote is now in use.
    ohci->fm.set(ohci->fm.fsmps(), ohci->fm.fit(), ohci->fm.fi(), ohci->fm.fit());
    ohci->frame_number = static_cast<u16>(ohci->frame_number + 1);
    std::memcpy(hcca + kHccaFrameNumber, &ohci->frame_number, 2);
    // While WDH is set the guest has not taken the previous done queue, and writing now would
    // overwrite its head.
    if (ohci->done_count == 0 && !(ohci->intr_status & OHCI_INTR_WDH)) {
        // A zero head has nothing to hand back; the count starts over.
        if (ohci->done) {
            // TD addresses are 16-byte aligned, which leaves bit 0 free to say that another
            // enabled interrupt is pending.
            const u32 head = ohci->done | ((ohci->intr_status & ohci->intr) ? 1u : 0u);
            std::memcpy(hcca + kHccaDoneHead, &head, 4);
            ohci->done = 0;
            ohci->done_count = 7;
            ohci_set_interrupt(ohci, OHCI_INTR_WDH);
        } else {
            ohci->done_count = 7;
        }
    }
    // A TD retired at this boundary with a delay of 2 leaves it with 1 and the next with 0, and is
    // handed back at the one after. The count rests at 0 while WDH blocks it.
    if (ohci->done_count != 7 && ohci->done_count != 0) --ohci->done_count;
    sof(ohci);
}

// A device behind a disabled port is not found, even if its address matches.
USBDevice* OhciFindDevice(OhciController* ohci, u8 addr) {
    for (u32 i = 0; i < ohci->num_ports; ++i) {
        if (!(ohci->rhport[i].ctrl & OHCI_PORT_PES)) continue;
        if (USBDevice* dev = UsbFindDevice(&ohci->rhport[i].port, addr)) return dev;
    }
    return nullptr;
}
