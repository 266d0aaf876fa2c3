/*
 * Supplies the ring, IOP memory and register helpers of the SIF channels, the IOP-side fill and
 * finish, and the EE-side drain of SIF0 and SIF2. The ring functions do not check levels, so
 * callers compare against the free space or the size first. The step functions return true for
 * progress, which makes a channel's loop run another pass; finishing clears the busy flag, so that
 * side is not stepped again.
 */
#include "core/ee/sif/SifFifo.h"

#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"

#include <algorithm>
#include <cstring>

namespace sif_detail {

s32 fifo_free(const SifFifo& f) {
    return kSifFifoWords - f.size;
}

void fifo_write(SifFifo& f, const u32* from, s32 words) {
    // The copy splits at the ring's end: 4 words at position 126 go to 126 and 127, then to 0 and
    // 1, and writePos becomes 2. The caller must have made sure that the words fit.
    const s32 first = std::min(words, kSifFifoWords - f.writePos);
    std::memcpy(&f.data[f.writePos], from, static_cast<size_t>(first) * 4);
    if (words > first) std::memcpy(&f.data[0], from + first, static_cast<size_t>(words - first) * 4);
    f.writePos = (f.writePos + words) & (kSifFifoWords - 1);
    f.size += words;
}

void fifo_read(SifFifo& f, u32* to, s32 words) {
    // Splits like fifo_write; the caller must know that the ring holds this many words, or size
    // would go negative.
    const s32 first = std::min(words, kSifFifoWords - f.readPos);
    std::memcpy(to, &f.data[f.readPos], static_cast<size_t>(first) * 4);
    if (words > first) std::memcpy(to + first, &f.data[0], static_cast<size_t>(words - first) * 4);
    f.readPos = (f.readPos + words) & (kSifFifoWords - 1);
    f.size -= words;
}

// IOP addresses wrap at the IOP's RAM.
u32 iop_read32(u32 address) {
    u32 v;
    // The mask works as a wrap only for a power-of-two RAM size. The low two bits are dropped, so
    // 0x1006 reads the word at 0x1004.
    std::memcpy(&v, IopMemory() + (address & (iopRamSize - 1) & ~3u), sizeof v);
    return v;
}
void iop_write32(u32 address, u32 value) {
    std::memcpy(IopMemory() + (address & (iopRamSize - 1) & ~3u), &value, sizeof value);
}

void sbus_set(u32 bits) {
    DmacHw32(kSbusControl) |= bits;
}
void sbus_clear(u32 bits) {
    DmacHw32(kSbusControl) &= ~bits;
}

u32 dmac_stall_control() {
    return (DmacHw32(DmacReg::D_CTRL) >> 4) & 0xF;
}

void set_stall_address(u32 madr) {
    u32& stadr = DmacHw32(DmacReg::D_STADR);
    // Bit 31 of the register survives; only the address below it is replaced.
    stadr = (madr & 0x7FFFFFFF) | (stadr & 0x80000000u);
}

s32 iop_fill(SifChannel& c, SifIopDmaRegs& dma) {
    const s32 n = std::min(fifo_free(c.fifo), c.iop.counter);
    // One word at a time, because iop_read32 wraps each address at the end of IOP RAM and a block
    // copy would run past it.
    for (s32 i = 0; i < n; i++) {
        const u32 w = iop_read32(dma.madr);
        fifo_write(c.fifo, &w, 1);
        dma.madr += 4;
    }
    c.iop.counter -= n;
    return n;
}

bool iop_finish(SifChannel& c, const IopEnd& e) {
    c.iop.data.data = 0;
    c.iop.busy = 0;
    // SIF2 keeps its end flag, because SifDma2IopEvent reads it to tell a finished transfer from
    // one to continue.
    if (e.clears_end) c.iop.end = 0;
    u32 cycles = static_cast<u32>(c.iop.cycles);
    if (cycles == 0) {
        LogDevWarning("%s", e.zero_warning);
        cycles = 1;
    } else if (e.halves && cycles > 1000) {
        cycles >>= 1;
    }
    if (sifIop.schedule_event) sifIop.schedule_event(e.slot, static_cast<s32>(cycles));
    return true;
}

namespace {
constexpr u32 kStsSif0 = 1; // the stall source is SIF0

void ee_finish(SifChannel& c, const EeDrain& d) {
    c.ee.busy = c.ee.end = 0;
    if (!d.sif2) EeSetEventMaskBit(d.event_slot, false);
    EeScheduleEvent(d.event_slot, 2 * std::max(c.ee.cycles, 1));
}

void take_tag(SifChannel& c, DMACh& ch, const EeDrain& d) {
    // The caller has checked for four words. They are copied into the channel so that the tag is
    // contiguous even when it wraps in the ring.
    fifo_read(c.fifo, c.eeTag, 4);
    const auto* tag = reinterpret_cast<const DmaTag*>(c.eeTag);
    if (d.sif2) LogDev("SIF2 EE Chain?!");
    DmaChannelTakeTag(ch, tag);
    ch.madr = tag->addr;
    const bool tie = (ch.chcr & 0x80) != 0;
    if ((tie && tag->irq()) || tag->id() == 7)
        c.ee.end = 1;
    else if (!d.sif2 && tag->id() == 0 && (dmac_stall_control() & 3) == kStsSif0)
        set_stall_address(ch.madr);
}
} // namespace

bool ee_drain_step(SifChannel& c, const EeDrain& d) {
    DMACh& ch = DmacChannel(d.channel);
    // Less than a quadword allows no tag or data, but a finished transfer may still close.
    if (c.fifo.size < 4 && !(c.ee.end && ch.qwc == 0)) return false;
    if (!ch.str()) {
        c.ee.busy = c.ee.end = 0;
        return true;
    }
    if (ch.qwc == 0) {
        if (ch.mod() == 0 || c.ee.end) {
            ee_finish(c, d);
            return true;
        }
        // There is no return after the tag, so its first data can move in this same step if the
        // FIFO already holds it.
        if (c.fifo.size >= 4) take_tag(c, ch, d);
    }
    if (ch.qwc != 0 && c.fifo.size >= 4) {
        // A quadword at a time: a DMA address maps one quadword of host memory.
        const u32 n = std::min(static_cast<u32>(c.fifo.size / 4), ch.qwc);
        for (u32 i = 0; i < n; i++) {
            u8* to = dmaGetAddr(ch, ch.madr, d.channel, true);
            if (!to) {
                LogDevWarning("Write Fifo to EE: ptag == NULL");
                return true;
            }
            u32 qw[4];
            fifo_read(c.fifo, qw, 4);
            std::memcpy(to, qw, sizeof qw);
            ch.madr += 16;
            ch.qwc--;
            c.ee.cycles++;
        }
        // The stall address moves on only when the whole block is in memory, so a channel stalling
        // on it is not let into a half-written block.
        if (!d.sif2 && ch.qwc == 0 && (dmac_stall_control() & 3) == kStsSif0) set_stall_address(ch.madr);
    }
    return true;
}

} // namespace sif_detail
