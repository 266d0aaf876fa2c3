#include "core/GifDma/GifDma.h"

#include "common/Console.h"

namespace GifDma {
namespace {

constexpr u32 kStr = 1u << 8, kTie = 1u << 7;

struct State {
    Gif::GifUnit* unit = nullptr;
    Dmac* dmac = nullptr;
    Channel* ch = nullptr;
    bool done = true;
    u32 cycles = 0;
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

bool masked_or_taken() {
    const Gif::GifUnit& u = *st().unit;
    const u32 ap = u.APath();
    return (u.Stat() & (Gif::M3R | Gif::M3P)) || (ap != 0 && ap != 3);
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
    if (u.APath() == 3) {
        u.SetStat(u.Stat() & ~(Gif::APATH_MASK | Gif::OPH));
        if (u.Path(0).HasData() || u.Path(1).HasData()) u.Execute(false);
    }
}

void transfer() {
    State& s = st();
    Channel& ch = *s.ch;
    const bool mod_chain = ((ch.chcr >> 2) & 3) == 1;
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
            ch.madr += 16 * ch.qwc;
            ch.qwc = 0;
            continue;
        }
        empty_tags = 0;
        const u32 taken = IncGifAddr(src, ch.qwc);
        schedule(taken * 2 + s.cycles);
        s.cycles = 0;
        busy(masked_or_taken());
        return;
    }
    schedule(16); // the end of the transfer
}

} // namespace

void SetMachine(Gif::GifUnit* unit, Dmac* dmac, Channel* channel) {
    st().unit = unit;
    st().dmac = dmac;
    st().ch = channel;
}

void Reset() {
    st().done = true;
    st().cycles = 0;
}

bool Done() { return st().done; }

u32 IncGifAddr(const u8* data, u32 qwc) {
    State& s = st();
    Gif::GifUnit& u = *s.unit;
    u32 slice = qwc;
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
    s.done = mod == 0 || (mod == 1 && ch.qwc != 0 && (id == 0 || id == 7)) || ((ch.chcr & kTie) && (ch.chcr >> 31));
    busy(false);
    release_path3();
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
    if (s.unit->Signal().queued) {
        schedule(128);
        busy(true);
        if (s.unit->FifoCount() == 16) return;
    }
    const u32 before = s.unit->FifoCount();
    s.unit->ReadFIFO();
    const u32 moved = before - s.unit->FifoCount();
    if (moved) {
        schedule(2 * moved);
        busy(masked_or_taken());
        return;
    }
    if (!(ch.chcr & kStr)) return;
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

} // namespace GifDma
