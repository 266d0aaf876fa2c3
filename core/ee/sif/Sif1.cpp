// SIF1: EE data to the IOP, the EE's channel 6 filling the FIFO (with the stall control of D_CTRL.STD)
// and the IOP's channel 10 draining it into IOP memory.

#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/sif/SifFifo.h"
#include "core/ee/state/EeEvents.h"

#include <algorithm>
#include <cstring>

using namespace sif_detail;

namespace {
constexpr u32 kActive = 1u << 14, kLoopBits = kActive | (1u << 6);
constexpr u32 kStdSif1 = 3; // SIF1 is the stall drain
constexpr u32 kStallInterrupt = 13;

DMACh& ch6() {
    return DmacChannel(6);
}

// MADR past the quadwords the FIFO can take now.
u32 transfer_end(DMACh& ch) {
    // With 6 words free and QWC 10 only one whole quadword fits, so the end is MADR + 16.
    return ch.madr + 16 * std::min(static_cast<u32>(fifo_free(sif1.fifo) / 4), ch.qwc);
}

u32 stall_address() {
    return DmacHw32(DmacReg::D_STADR) & 0x7FFFFFFF;
}

void ee_finish() {
    // The completion interrupt comes from the scheduled event, not from here. Ten quadwords moved
    // give a delay of 20 cycles, and none moved still gives 2.
    sif1.ee.busy = sif1.ee.end = 0;
    EeSetEventMaskBit(EeEventSif1, false);
    EeScheduleEvent(EeEventSif1, 2 * std::max(sif1.ee.cycles, 1));
}

bool ee_take_tag(DMACh& ch) {
    // The room for the two tag words is tested before the tag is fetched, so returning false
    // leaves the channel untouched and the same tag is taken on a later pass.
    const bool tte = (ch.chcr & 0x40) != 0;
    // The tag's own words, sent with TTE, must fit beside what the FIFO holds.
    if (tte && fifo_free(sif1.fifo) < 2) return false;
    const DmaTag* tag = DmaChannelFetchTag(ch, ch.tadr, 6);
    if (!tag) {
        LogDevWarning("Sif1 ProcessEETag: ptag = NULL");
        return true;
    }
    if (tte) {
        LogDev("SIF1 TTE");
        u32 words[2];
        std::memcpy(words, reinterpret_cast<const u8*>(tag) + 8, sizeof words);
        fifo_write(sif1.fifo, words, 2);
    }
    ch.madr = tag->addr;
    const bool tie = (ch.chcr & 0x80) != 0;
    const bool end = DmaChannelFollowTagNoStack(ch, tag->id());
    // The end flag does not stop the channel at once: ee_step first moves the tag's quadwords and
    // finishes when QWC is 0.
    sif1.ee.end = (end || (tie && tag->irq())) ? 1 : 0;
    return true;
}

bool ee_step() {
    DMACh& ch = ch6();
    // Room is a whole quadword.
    const bool room = fifo_free(sif1.fifo) >= 4;
    // A full FIFO blocks data and tags, but not the finish of a transfer that has nothing left to
    // send.
    if (!room && !(sif1.ee.end && ch.qwc == 0)) return false;
    // A channel whose start bit was cleared goes idle without scheduling its completion event.
    if (!ch.str()) {
        sif1.ee.busy = sif1.ee.end = 0;
        return true;
    }
    if (ch.qwc != 0) {
        // The whole batch is tested before any of it moves. With MADR 0x1000, QWC 8 and an empty
        // FIFO the end is 0x1080, so a stall address of 0x1040 stalls the channel with nothing
        // sent.
        if (ch.mod() == 0 && ((dmac_stall_control() >> 2) & 3) == kStdSif1 && stall_address() < transfer_end(ch)) {
            DmacRaiseIrq(kStallInterrupt);
            sif1.eeStalled = 1;
            EeSetEventMaskBit(EeEventSif1, true);
            // This counts as progress so that the IOP side gets another pass; the loop skips the
            // EE side while eeStalled is set.
            return true;
        }
        const u32 n = std::min(static_cast<u32>(fifo_free(sif1.fifo) / 4), ch.qwc);
        for (u32 i = 0; i < n; i++) {
            const u8* from = dmaGetAddr(ch, ch.madr, 6, false);
            if (!from) {
                LogDevWarning("Write EE to Fifo: ptag == NULL");
                return true;
            }
            u32 qw[4];
            std::memcpy(qw, from, sizeof qw);
            fifo_write(sif1.fifo, qw, 4);
            ch.madr += 16;
            ch.qwc--;
            sif1.ee.cycles++;
        }
        DmaChannelSyncTadr(ch);
        return true;
    }
    // Chain mode takes tags until one sets the end flag; other modes finish as soon as QWC reaches
    // 0.
    if (ch.mod() == 1 && !sif1.ee.end) return ee_take_tag(ch);
    ee_finish();
    return true;
}

bool iop_end() {
    return iop_finish(sif1, IopEnd{kIopEventSif1, "SIF1 IOP: cycles = 0", true, false});
}

bool iop_step() {
    SifIopSide& iop = sif1.iop;
    SifFifo& f = sif1.fifo;
    SifIopDmaRegs& dma = sifIop.dma10;
    // Tested before the FIFO level, since the last block usually leaves the FIFO too empty to pass
    // the next test.
    if (iop.counter == 0 && iop.end) return iop_end();
    if (f.size < 4) return false;
    if (iop.counter > 0) {
        const s32 n = std::min(f.size, iop.counter);
        const u32 start = dma.madr;
        for (s32 i = 0; i < n; i++) {
            u32 w;
            fifo_read(f, &w, 1);
            iop_write32(dma.madr, w);
            dma.madr += 4;
        }
        // Reported once for the whole run, after the words are in IOP memory.
        if (sifIop.memory_written) sifIop.memory_written(start, static_cast<u32>(n) * 4);
        iop.cycles += n / 4;
        iop.counter -= n;
        return true;
    }
    u32 tag[4];
    fifo_read(f, tag, 4);
    iop.data = SifIopTag{tag[0], tag[1], {tag[2], tag[3]}};
    dma.madr = iop.data.data & 0xFFFFFF;
    if (iop.data.words > 0xFFFFC) LogDevWarning("SIF1 Overrun %x", iop.data.words);
    // The count is cut to whole quadwords: 0x13 words become 0x10.
    iop.counter = static_cast<s32>(iop.data.words & 0xFFFFC);
    // True when bit 30 or bit 31 is set, so an interrupt tag ends the transfer as an end tag does.
    if (iop.data.data >= 0x40000000) iop.end = 1;
    return true;
}

void loop() {
    sif1.ee.cycles = 0;
    sif1.iop.cycles = 0;
    bool progress;
    // Each side can unblock the other, the EE by filling the FIFO and the IOP by emptying it, so
    // the loop stops only after a pass in which neither moved.
    do {
        progress = false;
        if (sif1.ee.busy && !sif1.eeStalled && ee_step()) progress = true;
        if (sif1.iop.busy && iop_step()) progress = true;
    } while (progress);
    sbus_clear(kLoopBits);
}

void enter() {
    // A stalled channel stays stalled until the stall address has reached the end of its next
    // batch. The busy flag set by the caller persists, so a later start from either side tries
    // again.
    if (sif1.eeStalled && transfer_end(ch6()) > stall_address()) return;
    sif1.eeStalled = 0;
    loop();
}
} // namespace

void SifDma1FromEe() {
    sbus_set(kActive);
    sif1.ee.busy = 1;
    EeSetEventMaskBit(EeEventSif1, false);
    sif1.ee.end = 0;
    DMACh& ch = ch6();
    // A chain started with QWC left first sends that block, whose tag is described by the upper
    // bits of CHCR. If that tag is a last one (id 0 or 7, or an interrupt with TIE), no further
    // tag may be fetched after it.
    if (ch.mod() == 1 && ch.qwc != 0) {
        const u32 id = ch.tag_id();
        const bool irq = (ch.chcr & 0x80000000u) != 0, tie = (ch.chcr & 0x80) != 0;
        if (id == 0 || id == 7 || (irq && tie)) sif1.ee.end = 1;
    }
    enter();
}

void SifDma1FromIop() {
    sif1.iop.busy = 1;
    enter();
}

void SifDma1EeEvent() {
    DmacRaiseIrq(6);
    // The start bit drops only when the event fires, so the guest sees the channel busy for the
    // scheduled cycles although the data has already moved.
    ch6().chcr &= ~0x100u;
}

void SifDma1IopEvent() {
    sifIop.dma10.chcr &= ~kSifIopDmaBusy;
    if (sifIop.dma_done) sifIop.dma_done(2, 3);
}
