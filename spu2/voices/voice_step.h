// One sample of one voice: header and loop flags, block decoding into the voice's sample ring, pitch with
// Gaussian interpolation or noise, the envelope and the two volumes; and key-on and key-off.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

struct VoiceOutput {
    int32_t left;
    int32_t right;
};

VoiceOutput spu2StepVoice(Spu2Instance& s, Spu2Core& core, int voice);

// Bits 0-23 of the mask select voices.
void spu2KeyOnVoices(Spu2Core& core, uint32_t mask);
void spu2KeyOffVoices(Spu2Core& core, uint32_t mask);

} // namespace qor_spu2
