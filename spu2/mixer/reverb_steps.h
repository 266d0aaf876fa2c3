// Eight reverb steps of one channel at once. While its taps move one word per step, a tap's words over eight
// steps lie side by side, so each tap is one row; the steps are taken together when no step of the eight
// could read a word that another of them (of either channel) writes, but for the two filters that read
// the word their own last step wrote, which run one step after another.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// True when this processor runs the eight-step build (AVX2).
bool spu2ReverbStepsHaveAvx2();

// True when eight steps of each channel may be taken a channel at a time, all of the first's then all of
// the second's, instead of one by one in turn: `first` and `second` are the two channels' 14 tap addresses
// at their first steps, the first's step taken before the second's. With effects off nothing is written.
bool spu2ReverbStepsApart(const uint32_t* first, const uint32_t* second, bool fxEnable);

// Eight steps of channel `ch`: `taps[i]` is tap i's word at the first step, `x` the downsampled inputs and
// `y` takes the outputs before the upsampler; `v` holds the coefficients as ints. AVX2 only: the caller
// checks the processor first.
void spu2ReverbEightStepsAvx2(const int32_t* v, int16_t* const* taps, uint32_t ch, bool fxEnable, const int16_t* x,
                              int16_t* y);

} // namespace qor_spu2
