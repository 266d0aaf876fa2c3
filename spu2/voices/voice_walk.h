// A voice's way through sound memory during a run whose memory does not change under it: fetches counted
// from its steady pitch instead of stepped one sample at a time, and walked a block at a time.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// With at least kLeastSteadyGap samples buffered, a fetch in every sample that needs one keeps at least
// 13 buffered, since the read position gains at most four per sample: the fetches follow from the read
// position alone.
inline constexpr uint32_t kLeastSteadyGap = 9;
inline constexpr uint32_t kMostSteadyGap = 16;

// Fetches in the first `samples` samples of a voice that starts `gap` samples ahead, at `pitchCounter`,
// stepping `pitch` (already limited to 0x3FFF) per sample.
inline uint32_t spu2FetchesWithin(uint32_t gap, uint32_t pitchCounter, uint32_t pitch, uint32_t samples) {
    if (samples == 0) return 0;
    const auto advanced = static_cast<int32_t>((pitchCounter + (samples - 1) * pitch) >> 12);
    const int32_t short_ = advanced + 13 - static_cast<int32_t>(gap);
    return short_ > 0 ? static_cast<uint32_t>(short_ + 3) / 4 : 0;
}

// The sample in which fetch `j` (from 0) happens, under the same conditions.
inline uint32_t spu2FetchSample(uint32_t gap, uint32_t pitchCounter, uint32_t pitch, uint32_t j) {
    const int64_t due = (int64_t{gap} + 4 * int64_t{j} - 12) * 4096 - pitchCounter;
    if (due <= 0) return 0;
    return static_cast<uint32_t>((due + pitch - 1) / pitch);
}

struct VoiceWalk {
    uint32_t nextAddr = 0, loopAddr = 0;
    uint8_t loopFlags = 0;
    bool fixedLoop = false;
    bool endedLoop = false;   // passed a loop end: its ENDX bit is set
    bool stopped = false;     // passed a loop end without repeat
    bool leftBlock = false;   // passed a block end
};

// What each sample does first: the header of the voice's block sets the loop flags and maybe the loop.
inline void spu2ReadBlockHeader(const int16_t* ram, VoiceWalk& w) {
    const uint32_t header = w.nextAddr & 0xFFFF8;
    const auto h = static_cast<uint16_t>(ram[header]);
    w.loopFlags = static_cast<uint8_t>(h >> 8);
    if ((h & 0x400) && !w.fixedLoop) w.loopAddr = header;
}

// Takes `fetches` data words from the block the voice is in (at most up to its end), as the samples that
// fetch them would; returns how many were taken.
inline uint32_t spu2FetchInBlock(VoiceWalk& w, uint32_t fetches) {
    const uint32_t left = 8 - (w.nextAddr & 7);
    if (fetches < left) {
        w.nextAddr = (w.nextAddr + fetches) & kAddressMask;
        return fetches;
    }
    const uint32_t last = (w.nextAddr & 0xFFFF8) | 7;
    w.nextAddr = (last + 1) & kAddressMask;
    if (w.loopFlags & 1) {
        w.endedLoop = true;
        w.nextAddr = w.loopAddr;
        if (!(w.loopFlags & 2)) w.stopped = true;
    }
    w.nextAddr = (w.nextAddr + 1) & kAddressMask;
    w.leftBlock = true;
    return left;
}

// `fetches` fetches of a silent voice, the header read before each block; a loop that comes round to where
// it was is passed over whole.
void spu2WalkSilent(const int16_t* ram, VoiceWalk& w, uint32_t fetches);

} // namespace qor_spu2
