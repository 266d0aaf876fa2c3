// SIF2: IOP data to the EE for the PS1 graphics path; the IOP side moves whole blocks of its channel 2,
// the EE side drains the FIFO through channel 7 or word by word through the SIF2 data register.

#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/sif/SifFifo.h"
#include "core/ee/state/EeEvents.h"

#include <algorithm>

using namespace sif_detail;

namespace {
constexpr u32 kActive = 1u << 15, kLoopBits = kActive | (1u << 7);
constexpr u8 kFifoEmpty = 1u << 2;
constexpr u32 kDataRegister = 0x1000F3E0;
constexpr EeDrain kDrain{7, EeEventSif2, true};

bool iop_end() {
    return iop_finish(sif2, IopEnd{kIopEventSif2, "SIF2 IOP: cycles = 0", false, false});
}

bool iop_step() {
    SifIopSide& iop = sif2.iop;
    SifFifo& f = sif2.fifo;
    SifIopDmaRegs& dma = sifIop.dma2;
    if (f.size >= kSifFifoWords) return iop.end && iop.counter == 0 ? iop_end() : false;
    if (iop.counter >= 1) {
        iop.cycles += iop_fill(sif2, dma) / 4;
        if (iop.counter == 0) dma.madr = iop.data.data & 0xFFFFFF;
        if (f.size > 0) sifIop.sif2Status &= static_cast<u8>(~kFifoEmpty);
        return true;
    }
    if (iop.end) return iop_end();
    if (dma.chcr & (1u << 10)) LogDev("First bit %x", iop.data.data);
    iop.data.words = iop.data.data >> 24;
    iop.counter = static_cast<s32>((dma.bcr & 0xFFFF) * (dma.bcr >> 16));
    iop.end = 1;
    LogDev("SIF2 IOP Tag: madr=%lx, counter=%lx (%08X_%08X)", static_cast<unsigned long>(dma.madr),
           static_cast<unsigned long>(iop.counter), iop.data.words, iop.data.data);
    return true;
}

void loop() {
    sif2.ee.cycles = 0;
    sif2.iop.cycles = 0;
    bool progress;
    do {
        progress = false;
        if (sif2.iop.busy && iop_step()) progress = true;
        if (sif2.ee.busy && ee_drain_step(sif2, kDrain)) progress = true;
    } while (progress);
    sbus_clear(kLoopBits);
}
} // namespace

void SifDma2FromEe() {
    LogDev("SIF2 EE CHCR %x", DmacChannel(7).chcr);
    sbus_set(kActive);
    sif2.ee.busy = 1;
    loop();
}

void SifDma2IopEvent() {
    if (sif2.iop.end && sif2.iop.counter < 1) {
        sifIop.dma2.chcr &= ~kSifIopDmaBusy;
        if (sifIop.dma_done) sifIop.dma_done(2, 2);
        return;
    }
    loop();
}

bool Sif2PopWord() {
    SifFifo& f = sif2.fifo;
    // An empty FIFO has no word to give; the register keeps its last one.
    if (f.size == 0) return true;
    const s32 held = f.size;
    fifo_read(f, &DmacHw32(kDataRegister), 1);
    if (f.size == 0) sifIop.sif2Status |= kFifoEmpty;
    if (held <= 9 && sif2.iop.busy) loop();
    return true;
}
