// The inner loop of a steady voice run, eight samples at a time with AVX2: a build that only a processor
// with AVX2 may run, chosen at run time; the portable loop stays beside it.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// The best build this processor runs (never Best).
VoiceLoopBuild spu2BestVoiceLoop();

struct SteadyLoop {
    const int16_t* row = nullptr; // the run's decoded samples in a row
    uint32_t position = 0;        // pitch counter of the first sample, row positions in its top bits
    uint32_t pitch = 0;
    const int32_t* levels = nullptr; // the envelope level per sample, or null for `level` throughout
    int32_t level = 0;
    const uint32_t* noise = nullptr; // the noise output per sample for a noise voice
    int32_t volLeft = 0, volRight = 0; // both within 16 bits
    uint32_t* sides[2] = {};           // the row each side adds to (left, right); null where its gates are shut
    int32_t* lastOuts = nullptr;       // each sample's output, where wanted
    int32_t* memory = nullptr;
};

// Samples [0, count) in steps of eight (count a multiple of 8, at least 8); returns the last one's output.
int32_t spu2SteadyLoopAvx2(const SteadyLoop& l, uint32_t count);

} // namespace qor_spu2
