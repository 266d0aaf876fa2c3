/*
 * Reads the cores' input areas one stereo sample at a time and keeps them supplied. Each area
 * works as a double buffer: while one half is read, spu2AutoDmaFill may refill the other, and
 * draining the backlog decides when a queued block counts as done.
 */
#include "spu2/dma/spu2_input.h"

#include "spu2/dma/spu2_dma.h"
#include "spu2/dma/spu2_interrupts.h"

#include <algorithm>

namespace qor_spu2 {
namespace {

// Each call takes up to 0x180, so the 0x400 of a left and right chunk is gone after three calls.
// The block completes only if nothing of it is still queued.
void drainBacklog(Spu2Instance& s, uint32_t core) {
    Spu2Core& c = s.cores[core];
    if (c.inputBacklog == 0) return;
    const uint32_t before = c.inputBacklog;
    c.inputBacklog -= std::min(before, 0x180u);
    if (before <= 0x180 && c.inputLeft == 0) spu2DmaDone(s, core);
}

// At each quarter of the input area the next chunks of a queued block are copied in, or the core starves.
void fillOrStarve(Spu2Instance& s, uint32_t core) {
    Spu2Core& c = s.cores[core];
    if (c.inputLeft >= 256) {
        spu2AutoDmaFill(s, core);
        c.admaInProgress = 1;
        if (c.inputLeft < 256) c.inputLeft = 0;
    } else if (c.ADMAS & (1u << core)) {
        c.ADMAS |= 0xFFFC;
    }
}

} // namespace

StereoSample spu2ReadInput(Spu2Instance& s, uint32_t core) {
    Spu2Core& c = s.cores[core];
    const uint32_t a = 0x2000 + 0x400 * core + s.outPos;
    for (uint32_t k = 0; k < 2; ++k) {
        const Spu2Core& other = s.cores[k];
        // Masking 0x200 lets one test cover both channels: at 0x2010, an IRQA of 0x2010 or 0x2210
        // matches.
        if (other.irqEnable && a == (other.IRQA & ~0x200u)) spu2RaiseIrq(s, k);
    }
    const bool core0Stopped = core == 0 && s.playMode == 2;
    StereoSample in;
    if (!core0Stopped) in = {s.soundRam[a], s.soundRam[a + 0x200]};
    drainBacklog(s, core);
    // When stopped, core 0 goes through its area at double speed, in 256 samples instead of 512.
    const uint32_t q = core0Stopped ? (s.outPos & 0xFFu) * 2 : s.outPos;
    if ((q & 0x7F) == 0 && q < 512) {
        // Reading enters the first half at 0, so the second opens for filling, and the reverse at
        // 256.
        if (q == 0) c.inputWritePos = 0x100;
        if (q == 256) c.inputWritePos = 0;
        fillOrStarve(s, core);
    }
    return in;
}

// When this holds, neither draining nor filling would do anything, which is what spu2ReadIdleInput
// relies on.
bool spu2InputIdle(const Spu2Core& c) { return c.inputBacklog == 0 && c.inputLeft < 256; }

StereoSample spu2ReadIdleInput(Spu2Instance& s, uint32_t core, uint32_t pos) {
    Spu2Core& c = s.cores[core];
    const uint32_t a = 0x2000 + 0x400 * core + pos;
    if ((pos & 0x7F) == 0) {
        if (pos == 0) c.inputWritePos = 0x100;
        if (pos == 256) c.inputWritePos = 0;
        // What starving leaves when nothing is queued.
        if (c.ADMAS & (1u << core)) c.ADMAS |= 0xFFFC;
    }
    return {s.soundRam[a], s.soundRam[a + 0x200]};
}

StereoSample spu2ReadInputHiFi(Spu2Instance& s) {
    Spu2Core& c = s.cores[1];
    // Two halfwords pass per sample and channel, and the second of each pair is returned.
    const uint32_t p = 2 * (s.outPos & 0xFFu);
    const StereoSample in{s.soundRam[0x2401 + p], s.soundRam[0x2601 + p]};
    drainBacklog(s, 1);
    const uint32_t q = s.outPos & 0xFFu;
    // q counts samples here, so 0x40 is a quarter of the area and 0x80 is half.
    if ((q & 0x3F) == 0) {
        if (q == 0) c.inputWritePos = 0x100;
        if (q == 0x80) c.inputWritePos = 0;
        fillOrStarve(s, 1);
    }
    return in;
}

} // namespace qor_spu2
