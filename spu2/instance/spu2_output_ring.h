// The output ring: 0x40000 stereo float frames, one producer (the mixer) and one consumer (the audio thread).
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// Clamps, scales to -1..1 and high-passes one frame, then stores it unless the ring is full.
void spu2EmitFrame(Spu2Instance& s, int32_t left, int32_t right);

// The same for `count` frames in a row.
void spu2EmitFrames(Spu2Instance& s, const int32_t (*frames)[2], uint32_t count);

// Copies up to `frames` interleaved frames out of the ring; the count copied.
uint64_t spu2PullFrames(Spu2Instance& s, float* destination, uint32_t frames);

} // namespace qor_spu2
