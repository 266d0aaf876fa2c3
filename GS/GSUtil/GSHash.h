#pragma once
// The 64-bit XXH3 hash routines of the build chosen for the processor's vector instruction level.

#include "GS/GSUtil/GSVectorISA.h"

#include <cstddef>

struct GSHashRoutines {
    u64 (*hash)(const void* data, size_t len);
    u64 (*hash_with_seed)(const void* data, size_t len, u64 seed);
    u64 (*hash_with_secret)(const void* data, size_t len, const void* secret, size_t secret_size);
};

// Only AVX and AVX2 have builds of their own; every other level takes the SSE4 one.
const GSHashRoutines& GSHashRoutinesFor(GSVectorISA isa);
// The routines of the detected level (detection runs on first use).
const GSHashRoutines& GSHash();
