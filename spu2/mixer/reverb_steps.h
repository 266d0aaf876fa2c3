// Eight reverb steps of one channel at once. While its taps move one word per step, a tap's words over eight
// steps lie side by side, so each tap is one row; the steps are taken together when no step of the eight
// could read a word that another of them (of either channel) writes, but for the two filters that read
// the word their own last step wrote, which run one step after another.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// True when this processor runs the eight-step build (AVX2).
bool spu2ReverbStepsHaveAvx2();

// How eight steps of each channel may be taken, from the two channels' 14 tap addresses at their first
// steps (`first`'s step taken before `second`'s): one by one in turn; a channel at a time, all of the
// first's then all of the second's; or both channels side by side, when neither's steps touch a word that
// the other's write. With effects off nothing is written.
enum class ReverbSteps { OneByOne, ChannelInTurn, BothAtOnce };
ReverbSteps spu2ReverbStepsPlan(const uint32_t* first, const uint32_t* second, bool fxEnable);

// Eight steps of channel `ch`: `taps[i]` is tap i's word at the first step, `x` the downsampled inputs and
// `y` takes the outputs before the upsampler; `v` holds the coefficients as ints. AVX2 only: the caller
// checks the processor first.
void spu2ReverbEightStepsAvx2(const int32_t* v, int16_t* const* taps, uint32_t ch, bool fxEnable, const int16_t* x,
                              int16_t* y);

// Eight steps of each channel side by side, as spu2ReverbEightStepsAvx2 takes them one channel after the
// other; for channels whose steps are BothAtOnce.
void spu2ReverbBothChannelsAvx2(const int32_t* v, int16_t* const* const (&taps)[2], bool fxEnable,
                                const int16_t* const (&x)[2], int16_t* const (&y)[2]);

} // namespace qor_spu2
