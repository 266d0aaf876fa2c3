#pragma once
// The vector instruction level the GS builds are chosen by, with the processor-feature overrides.

#include "common/Types.h"

enum class GSVectorISA : u32 { SSE4 = 0, AVX = 1, AVX2 = 2, AVX512F = 3 };

struct GSProcessorFeatures {
    GSVectorISA isa = GSVectorISA::SSE4;
    bool fma = false, bmi2 = false, slow_gather = false;
    // The software renderer's 8-pixel routines: AVX2 found on the processor, not chosen by the override.
    bool eight_pixels = false;
};

// Runs once: detection, then the OVERRIDE_VECTOR_ISA, OVERRIDE_FMA, OVERRIDE_BMI2 and OVERRIDE_SLOW_GATHER choices.
const GSProcessorFeatures& GSDetectProcessorFeatures();
// Reads the features afresh from the processor and the environment (for tests of the overrides).
GSProcessorFeatures GSReadProcessorFeatures();
