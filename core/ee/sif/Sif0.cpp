// SIF0: IOP data to the EE, the IOP's channel 9 filling the FIFO and the EE's channel 5 draining it.

#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/sif/SifFifo.h"
#include "core/ee/state/EeEvents.h"

#include <algorithm>

using namespace sif_detail;

namespace {
constexpr u32 kActive = 1u << 13, kLoopBits = kActive | (1u << 5);
constexpr EeDrain kDrain{5, EeEventSif0, false};

// A block whose length is no whole quadword is followed by padding words taken from the ring.
void write_padding() {
    SifFifo& f = sif0.fifo;
    const s32 words = sif0.iop.writeSize;
    if (sif0.iop.counter != 0 || words == 0 || fifo_free(f) < words) return;
    for (s32 k = 0; k < 4; k++) f.junk[k] = f.data[(f.writePos + words - 8 + k) & (kSifFifoWords - 1)];
    const s32 n = std::min(words, kSifFifoWords - f.writePos);
    fifo_write(f, &f.junk[4 - n], n);
    if (words > n) fifo_write(f, &f.junk[n], words - n);
    sif0.iop.writeSize = 0;
}

bool iop_end() {
    return iop_finish(sif0, IopEnd{kIopEventSif0, "SIF0 IOP: cycles = 0", true, true});
}

bool iop_step() {
    SifIopSide& iop = sif0.iop;
    SifFifo& f = sif0.fifo;
    SifIopDmaRegs& dma = sifIop.dma9;
    if (f.size >= kSifFifoWords) return iop.end && iop.counter == 0 ? iop_end() : false;
    if (iop.counter >= 1) {
        iop.cycles += iop_fill(sif0, dma);
        return true;
    }
    if (iop.end) return iop_end();
    // The tag carries the EE's tag for the other side: its four words must fit, or the unread ring
    // words would be overwritten.
    if (fifo_free(f) < 4) {
        LogDevWarning("Not enough space in SIF0 FIFO!\n");
        return false;
    }
    u32 tag[4];
    for (u32 k = 0; k < 4; k++) tag[k] = iop_read32(dma.tadr + 4 * k);
    iop.data = SifIopTag{tag[0], tag[1], {tag[2], tag[3]}};
    u32 ee_tag[4];
    for (u32 k = 0; k < 4; k++) ee_tag[k] = iop_read32(dma.tadr + 8 + 4 * k);
    fifo_write(f, ee_tag, 4);
    dma.tadr += 16;
    dma.madr = iop.data.data & 0xFFFFFF;
    if (iop.data.words > 0xFFFFF) LogDevWarning("SIF0 Overrun %x", iop.data.words);
    iop.counter = static_cast<s32>(iop.data.words & 0xFFFFF);
    iop.writeSize = static_cast<s32>((0u - iop.data.words) & 3);
    if (iop.data.data > 0x3FFFFFFF) iop.end = 1;
    return true;
}

void loop() {
    sif0.ee.cycles = 0;
    sif0.iop.cycles = 0;
    bool progress;
    do {
        progress = false;
        write_padding();
        if (sif0.iop.busy && iop_step()) progress = true;
        if (sif0.ee.busy && ee_drain_step(sif0, kDrain)) progress = true;
    } while (progress);
    sbus_clear(kLoopBits);
}
} // namespace

void SifDma0FromEe() {
    sbus_set(kActive);
    sif0.ee.busy = 1;
    sif0.ee.end = 0;
    EeSetEventMaskBit(EeEventSif0, false);
    loop();
}

void SifDma0FromIop() {
    sif0.iop.busy = 1;
    loop();
}

void SifDma0EeEvent() {
    DmacRaiseIrq(5);
    DmacChannel(5).chcr &= ~0x100u;
}

void SifDma0IopEvent() {
    sifIop.dma9.chcr &= ~kSifIopDmaBusy;
    if (sifIop.dma_done) sifIop.dma_done(2, 2);
}
