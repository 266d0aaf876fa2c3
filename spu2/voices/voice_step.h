// One sample of one voice: header and loop flags, block decoding into the voice's sample ring, pitch with
// Gaussian interpolation or noise, the envelope and the two volumes; and key-on and key-off.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// The voice's enveloped sample of this step, 0 while it is silent; its left and right are this sample
// times the voice's two volume levels (`spu2VoiceSide`).
int32_t spu2StepVoice(Spu2Instance& s, Spu2Core& core, int voice);

// Where voices 1 and 3 leave their samples, one word per sample at `outPos`.
uint32_t spu2VoiceMemoryArea(const Spu2Core& core, int voice);

inline int32_t spu2VoiceSide(int32_t sample, int32_t volume) {
    return static_cast<int32_t>((int64_t{sample} * volume) >> 15);
}

// The decoded samples of the block at `address` as the voice enters it, from the cache when they were
// decoded from the same history. In a batched run (`b` set) a decode that another voice could see is refused
// (null), and the entry it replaces is kept for putting back.
const BlockCacheEntry* spu2EnterBlock(Spu2Instance& s, Spu2Core& core, Spu2Voice& v, int voice, uint32_t address,
                                      VoiceBatch* b);

// Bits 0-23 of the mask select voices.
void spu2KeyOnVoices(Spu2Core& core, uint32_t mask);
void spu2KeyOffVoices(Spu2Core& core, uint32_t mask);

} // namespace qor_spu2
