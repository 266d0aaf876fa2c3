#pragma once
// The body of one XXH3 build: included by one file per vector level, each compiled with its own flags.
// Everything stays file-local so that the builds never merge at link time.

#include "GS/GSUtil/GSHash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

const GSHashRoutines& gs_hash_build() {
    static const GSHashRoutines routines = {
        [](const void* d, size_t n) -> u64 { return XXH3_64bits(d, n); },
        [](const void* d, size_t n, u64 seed) -> u64 { return XXH3_64bits_withSeed(d, n, seed); },
        [](const void* d, size_t n, const void* s, size_t sn) -> u64 { return XXH3_64bits_withSecret(d, n, s, sn); },
    };
    return routines;
}

} // namespace
