/*
 * Moves quadwords from EE memory or the MFIFO ring to PATH3 in small steps, with scheduled events
 * carrying the transfer from one step to the next. A kick enters through Start, later steps
 * through Interrupt or MfifoInterrupt, which hand over to each other when the DMAC's MFD field
 * changes. Both routes feed IncGifAddr, which falls back on the GIF FIFO while PATH3 is closed.
 * That FIFO is offered to PATH3 before newer data, which keeps the order. One static State holds
 * the progress, so SetMachine must come before any transfer or freeze.
 */
#include "core/GifDma/GifDma.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace GifDma {
namespace {

constexpr u32 kStr = 1u << 8, kTie = 1u << 7;

struct State {
    Gif::GifUnit* unit = nullptr;
    Dmac* dmac = nullptr;
    Channel* ch = nullptr;
    // Set once no further tag is to be read; the transfer is over only when QWC is zero as well.
    bool done = true;
    // Cost not yet charged to an event. It outlives a step, since a run of empty tags can be cut
    // short and is then paid for with the next block.
    u32 cycles = 0;
    u32 last_tag = 0;
    // While set, an unfinished ring transfer stays parked until MfifoRefilled.
    bool mfifo_empty = false;
};

State& st() {
    static State s;
    return s;
}

void schedule(u32 cycles) {
    if (st().dmac->schedule_event) st().dmac->schedule_event(kGifEvent, cycles);
}
void busy(bool b) {
    if (st().dmac->set_event_mask) st().dmac->set_event_mask(kGifEvent, b);
}

bool mfifo_drains() { return ((st().dmac->dmac_ctrl >> 2) & 3) == 3; }

void schedule_mfifo(u32 cycles) {
    if (st().dmac->schedule_event) st().dmac->schedule_event(kMfifoEvent, cycles);
}
void mfifo_mask(bool b) {
    if (st().dmac->set_event_mask) st().dmac->set_event_mask(kMfifoEvent, b);
}

// RBSR is a mask of quadword addresses, so the size is the mask plus 16: 0xFF0 gives 4096 bytes.
u32 ring_size() { return st().dmac->rbsr + 16; }
bool in_ring(u32 a) { return a >= st().dmac->rbor && a - st().dmac->rbor < ring_size(); }
// With RBOR 0x100000 and RBSR 0xFF0, the ring's end 0x101000 folds back to 0x100000.
u32 fold(u32 a) { return st().dmac->rbor + (a & st().dmac->rbsr); }
// Bytes written into the ring after address a and not yet read.
u32 ring_available(u32 a) {
    // Equal addresses mean an empty ring, never a full one. In a 4096-byte ring, reading at offset
    // 0xFE0 with the producer at 0x20 leaves 0x40 bytes, four quadwords.
    const u32 p = st().dmac->mfifo_producer ? st().dmac->mfifo_producer() : a;
    return (p - a + ring_size()) % ring_size();
}

void mfifo_transfer() {
    State& s = st();
    Channel& ch = *s.ch;
    s.cycles = 0;
    if (s.dmac->gif_ctrl & 8) {
        LogDev("Gif MFIFO dma paused by PSE bit.");
        schedule_mfifo(16);
        mfifo_mask(true);
        return;
    }
    if (ch.qwc == 0) {
        ch.tadr = fold(ch.tadr);
        // A tag can be read only once its whole quadword is written. The event booked here lets
        // MfifoInterrupt report the empty ring.
        if (ring_available(ch.tadr) < 16) {
            s.mfifo_empty = true;
            schedule_mfifo(4);
            mfifo_mask(true);
            return;
        }
        const u8* tag = s.dmac->address_to_host ? s.dmac->address_to_host(ch.tadr) : nullptr;
        if (!tag || !s.dmac->take_tag || !s.dmac->take_tag(ch, reinterpret_cast<const u32*>(tag))) return;
        s.last_tag = ch.tadr;
        s.cycles += 2;
        const u32 id = (ch.chcr >> 28) & 7;
        s.done = s.dmac->follow_tag && s.dmac->follow_tag(ch, id);
        if (id == 4 && ((s.dmac->dmac_ctrl >> 6) & 3) == 2) LogDev("GIF MFIFO DMA Stall not implemented");
        // The data of these tags follows them in the ring.
        if ((id == 1 || id == 2 || id == 5 || id == 6 || id == 7) && !in_ring(ch.madr)) ch.madr = fold(ch.madr);
        ch.tadr = fold(ch.tadr);
        // With TIE on, a tag whose IRQ bit is set becomes the last one, though its own data is
        // still sent.
        if ((ch.chcr & kTie) && (ch.chcr >> 31)) s.done = true;
        if (ch.qwc == 0) {
            schedule_mfifo(4);
            return;
        }
    }
    if (in_ring(ch.madr)) {
        const u32 avail = ring_available(ch.madr);
        if (avail < 16) {
            s.mfifo_empty = true;
            s.cycles += 4;
        } else {
            // Only whole quadwords already written are sent, however many the tag asks for. With
            // 20 to send, the ring's end 12 away, IMT clear and PATH3 taking everything, the
            // passes move 4, 8 and 8.
            u32 left = std::min(ch.qwc, avail / 16);
            while (left) {
                // Up to the ring's end, then on from its start.
                const u32 to_end = (s.dmac->rbor + ring_size() - ch.madr) / 16;
                const u8* src = s.dmac->address_to_host ? s.dmac->address_to_host(ch.madr) : nullptr;
                if (!src) break;
                const u32 taken = IncGifAddr(src, std::min(left, to_end));
                // IncGifAddr advances MADR in a straight line; unfolded at the ring's end, it
                // would make the next to_end 0.
                ch.madr = fold(ch.madr);
                ch.tadr = fold(ch.tadr);
                s.cycles += 2 * taken;
                // Nothing was accepted, for instance because the GIF FIFO is full, so staying in
                // the loop would never end.
                if (taken == 0) break;
                left -= taken;
            }
        }
    } else {
        // Data outside the ring, as a reference tag may name, is read in place with no check
        // against the producer.
        const u8* src = s.dmac->address_to_host ? s.dmac->address_to_host(ch.madr) : nullptr;
        if (!src) {
            LogError("Hackfix - NULL GIFchain (%u bytes at 0x%08x)", ch.qwc * 16, ch.madr);
            ch.madr += 16 * ch.qwc;
            ch.qwc = 0;
        } else {
            s.cycles += 2 * IncGifAddr(src, ch.qwc);
        }
    }
    schedule_mfifo(std::max(s.cycles, 4u));
}

bool masked_or_taken() {
    const Gif::GifUnit& u = *st().unit;
    const u32 ap = u.APath();
    return (u.Stat() & (Gif::M3R | Gif::M3P)) || (ap != 0 && ap != 3);
}

// The part of both events before the transfer: a queued SIGNAL holds the channel, and the GIF FIFO goes to
// PATH3 first. True when the event ends there.
bool event_waits_on_fifo(void (*again)(u32), void (*hold)(bool)) {
    Gif::GifUnit& u = *st().unit;
    // A queued SIGNAL books a retry, but ends the event here only when the FIFO is full.
    if (u.Signal().queued) {
        again(128);
        hold(true);
        if (u.FifoCount() == 16) return true;
    }
    const u32 before = u.FifoCount();
    u.ReadFIFO();
    const u32 moved = before - u.FifoCount();
    if (!moved) return false;
    again(2 * moved);
    hold(masked_or_taken());
    return true;
}


// PATH3 may run now; otherwise the event comes back in 128 cycles.
bool path3_ready() {
    if (st().unit->CanDoPath3()) return true;
    schedule(128);
    return false;
}

void release_path3() {
    Gif::GifUnit& u = *st().unit;
    if (u.Path(2).state == Gif::kWait) u.Path(2).state = Gif::kIdle;
    // PATH3 gives up the bus between steps, so data waiting on PATH1 or PATH2 gets its turn before
    // the channel sends more.
    if (u.APath() == 3) {
        u.SetStat(u.Stat() & ~(Gif::APATH_MASK | Gif::OPH));
        if (u.Path(0).HasData() || u.Path(1).HasData()) u.Execute(false);
    }
}

void transfer() {
    State& s = st();
    Channel& ch = *s.ch;
    const bool mod_chain = ((ch.chcr >> 2) & 3) == 1;
    // Bounds the passes of one call, since a chain of empty tags that loops on itself would
    // otherwise never return.
    u32 empty_tags = 0;
    while (ch.qwc != 0 || !s.done) {
        if (++empty_tags > 256) { // a chain of empty tags goes on in the next step
            schedule(4);
            return;
        }
        if (s.dmac->gif_ctrl & 8) {
            LogDev("Gif dma paused by PSE bit.");
            schedule(16);
            busy(true);
            return;
        }
        const bool stall = ((s.dmac->dmac_ctrl >> 6) & 3) == 2;
        // Pending data must end at or below STADR: four quadwords at 0x1000 wait while STADR is
        // 0x1030 and go at 0x1040.
        if (stall && ch.madr + 16 * ch.qwc > s.dmac->stadr) {
            schedule(4);
            busy(true);
            return;
        }
        if (mod_chain && ch.qwc == 0 && !s.done) {
            const u8* tag = s.dmac->address_to_host ? s.dmac->address_to_host(ch.tadr) : nullptr;
            if (!tag || !s.dmac->take_tag || !s.dmac->take_tag(ch, reinterpret_cast<const u32*>(tag))) return;
            s.cycles += 2;
            const u32 id = (ch.chcr >> 28) & 7;
            s.done = s.dmac->follow_tag && s.dmac->follow_tag(ch, id);
            if ((ch.chcr & kTie) && (ch.chcr >> 31)) s.done = true;
        }
        if (ch.qwc == 0) continue;
        const u8* src = s.dmac->address_to_host ? s.dmac->address_to_host(ch.madr) : nullptr;
        if (!src) {
            LogError("Hackfix - NULL GIFchain (%u bytes at 0x%08x)", ch.qwc * 16, ch.madr);
            // The block is skipped as if sent, so that the chain can reach its next tag.
            ch.madr += 16 * ch.qwc;
            ch.qwc = 0;
            continue;
        }
        empty_tags = 0;
        const u32 taken = IncGifAddr(src, ch.qwc);
        // Two cycles per quadword plus the tags read on the way: two quadwords taken after two
        // tags cost 8.
        schedule(taken * 2 + s.cycles);
        s.cycles = 0;
        busy(masked_or_taken());
        return;
    }
    schedule(16); // the end of the transfer
}

} // namespace

void SetMachine(Gif::GifUnit* unit, Dmac* dmac, Channel* channel) {
    // The pointers are kept, not copied, so all three objects must outlive their use here.
    st().unit = unit;
    st().dmac = dmac;
    st().ch = channel;
}

void Reset() {
    st().done = true;
    st().cycles = 0;
    st().last_tag = 0;
    st().mfifo_empty = false;
}

bool Done() { return st().done; }

u32 IncGifAddr(const u8* data, u32 qwc) {
    State& s = st();
    Gif::GifUnit& u = *s.unit;
    u32 slice = qwc;
    // With IMT set, 100 quadwords are cut to 50 and 64 to 8. With it clear, all but the last 8 go
    // first: 100 becomes 92, then 8.
    if (u.Stat() & Gif::IMT) slice = qwc < 65 ? std::min(qwc, 8u) : qwc / 2;
    else if (qwc > 8) slice = qwc - 8;
    u32 taken;
    if (!u.CanDoPath3()) {
        // A full FIFO takes nothing: the data stays in memory for the next step.
        taken = 0;
        while (taken < slice && u.FifoCount() < 16) {
            u.WriteFIFO(data + 16 * taken);
            ++taken;
        }
    } else {
        const u32 bytes = u.TransferPacketData(Gif::kPath3Dma, data, slice * 16);
        taken = bytes / 16;
    }
    Channel& ch = *s.ch;
    // The channel moves on by what was really taken, so a partly accepted slice resumes at its
    // first leftover quadword.
    if (ch.chcr & kStr) {
        ch.madr += 16 * taken;
        ch.qwc -= taken;
    } else {
        LogError("incGifAddr() Error!");
    }
    return taken;
}

void Start() {
    State& s = st();
    Channel& ch = *s.ch;
    const u32 mod = (ch.chcr >> 2) & 3;
    const u32 id = (ch.chcr >> 28) & 7;
    // No tag will be read in normal mode, when QWC is already loaded under a last tag (ID 0 or 7),
    // or when CHCR holds a tag interrupt with TIE on.
    s.done = mod == 0 || (mod == 1 && ch.qwc != 0 && (id == 0 || id == 7)) || ((ch.chcr & kTie) && (ch.chcr >> 31));
    busy(false);
    release_path3();
    if (mfifo_drains()) {
        mfifo_transfer();
        return;
    }
    if (s.unit->Signal().queued) {
        schedule(128);
        busy(true);
        return;
    }
    s.unit->ReadFIFO();
    if (!path3_ready()) {
        busy(true);
        return;
    }
    transfer();
}

void Interrupt() {
    State& s = st();
    Channel& ch = *s.ch;
    release_path3();
    if (mfifo_drains()) {
        MfifoInterrupt();
        return;
    }
    // This precedes the STR test because the FIFO can still hold quadwords after the channel has
    // stopped.
    if (event_waits_on_fifo(schedule, busy)) return;
    if (!(ch.chcr & kStr)) return;
    // Completion waits for the event after the last data, so the interrupt is raised only once
    // that data's cycles have passed.
    if (ch.qwc == 0 && s.done) {
        s.cycles = 0;
        ch.chcr &= ~kStr;
        if (s.dmac->raise_irq) s.dmac->raise_irq(2);
        if (s.unit->FifoCount()) schedule(16);
        return;
    }
    if (!(s.dmac->dmac_ctrl & 1)) {
        LogDev("gs dma masked, re-scheduling...");
        schedule(64);
        busy(true);
        return;
    }
    if (!path3_ready()) {
        busy(true);
        return;
    }
    transfer();
}

bool MfifoEmpty() { return st().mfifo_empty; }

void MfifoRefilled() {
    if (!st().mfifo_empty) return;
    st().mfifo_empty = false;
    mfifo_mask(false);
    schedule_mfifo(4);
}

void MfifoInterrupt() {
    State& s = st();
    Channel& ch = *s.ch;
    // Both handlers test the same field in opposite ways, so the hand-over cannot bounce back.
    if (!mfifo_drains()) {
        LogDev("GIF Leaving MFIFO");
        Interrupt();
        return;
    }
    release_path3();
    if (event_waits_on_fifo(schedule_mfifo, mfifo_mask)) return;
    if (!(ch.chcr & kStr)) return;
    const u32 producer = s.dmac->mfifo_producer ? s.dmac->mfifo_producer() : ch.tadr;
    if ((ch.qwc == 0 && fold(ch.tadr) == producer) || s.mfifo_empty) {
        s.mfifo_empty = true;
        if (s.dmac->raise_mfifo_empty) s.dmac->raise_mfifo_empty();
    }
    if (ch.qwc != 0 || !s.done) {
        // No event is booked for an empty ring; MfifoRefilled books it.
        if (s.mfifo_empty) mfifo_mask(true);
        else mfifo_transfer();
        return;
    }
    ch.chcr &= ~kStr;
    s.mfifo_empty = false;
    s.cycles = 0;
    if (s.dmac->raise_irq) s.dmac->raise_irq(2);
    mfifo_mask(false);
    if (s.unit->FifoCount()) schedule_mfifo(16);
}

void Freeze(u8* out) {
    const State& s = st();
    std::memset(out, 0, kFreezeSize);
    out[0] = s.done ? 1 : 0;
    out[1] = s.mfifo_empty ? 1 : 0;
    std::memcpy(out + 4, &s.cycles, 4);
    std::memcpy(out + 8, &s.last_tag, 4);
    s.unit->FreezeFifo(out + 28);
}

bool Defrost(const u8* in, size_t size) {
    if (size != kFreezeSize || in[0] > 1 || in[1] > 1) return false;
    // Checked before any field is assigned, so a refused FIFO record leaves this state as it was.
    if (!st().unit->DefrostFifo(in + 28)) return false;
    State& s = st();
    s.done = in[0] != 0;
    s.mfifo_empty = in[1] != 0;
    std::memcpy(&s.cycles, in + 4, 4);
    std::memcpy(&s.last_tag, in + 8, 4);
    return true;
}

} // namespace GifDma
