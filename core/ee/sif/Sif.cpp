/*
 * Owns the state of the three channels, connects them to the EE's DMA controller and event slots,
 * and saves and restores SIF0 and SIF1. A restore goes through local copies that are checked
 * first, because the transfer loops index the rings with the loaded positions.
 */
#include "core/ee/sif/Sif.h"

#include "core/ee/dmac/Dmac.h"
#include "core/ee/state/EeEvents.h"

#include <cstring>

SifChannel sif0, sif1, sif2;
SifIopNeighbours sifIop;

void SifReset() {
    std::memset(&sif0, 0, sizeof sif0);
    std::memset(&sif1, 0, sizeof sif1);
    std::memset(&sif2, 0, sizeof sif2);
    // This also drops the IOP's callbacks, so they have to be filled in after a reset.
    sifIop = SifIopNeighbours{};
    DmacSetChannelStart(5, SifDma0FromEe);
    DmacSetChannelStart(6, SifDma1FromEe);
    DmacSetChannelStart(7, SifDma2FromEe);
    eeEventNeighbours.slot_handler[EeEventSif0] = SifDma0EeEvent;
    eeEventNeighbours.slot_handler[EeEventSif1] = SifDma1EeEvent;
}

void SifFreeze(u8* out) {
    std::memcpy(out, &sif0, kSifSavedBytes);
    std::memcpy(out + kSifSavedBytes, &sif1, kSifSavedBytes);
}

namespace {
// Ring positions and counts that the loops index with.
bool plausible(const SifChannel& c) {
    const SifFifo& f = c.fifo;
    // A position of 128 would index past the ring, while a size of 128 is simply a full one.
    return f.readPos >= 0 && f.readPos < kSifFifoWords && f.writePos >= 0 && f.writePos < kSifFifoWords &&
           f.size >= 0 && f.size <= kSifFifoWords && c.iop.writeSize >= 0 && c.iop.writeSize < 4 &&
           c.iop.counter >= 0;
}
} // namespace

bool SifDefrost(const u8* in, size_t size) {
    if (size < kSifFreezeSize) return false;
    SifChannel a{}, b{};
    std::memcpy(&a, in, kSifSavedBytes);
    std::memcpy(&b, in + kSifSavedBytes, kSifSavedBytes);
    // Both channels are checked before either is copied, so a bad second half cannot leave SIF0
    // replaced.
    if (!plausible(a) || !plausible(b)) return false;
    std::memcpy(&sif0, &a, kSifSavedBytes);
    std::memcpy(&sif1, &b, kSifSavedBytes);
    return true;
}
