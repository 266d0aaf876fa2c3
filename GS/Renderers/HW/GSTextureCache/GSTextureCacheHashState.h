#pragma once
// A streaming XXH3 64-bit state (seed 0) on the stack, for the texture levels the hash cache hashes. The
// hashing itself is the system library's, on the processor's widest vector unit it chooses at run time.

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
// Updates go to the library's run-time choice of vector unit.
#include <xxh_x86dispatch.h>

#include "common/Types.h"

class GSTextureCacheHashState {
public:
    GSTextureCacheHashState() { XXH3_64bits_reset(&m_state); }
    XXH3_state_t* get() { return &m_state; }
    u64 Digest() { return XXH3_64bits_digest(&m_state); }

private:
    XXH3_state_t m_state;
};
