#pragma once
// A streaming XXH3 64-bit state (seed 0) on the stack, for the texture levels the hash cache hashes.

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "common/Types.h"

class GSTextureCacheHashState {
public:
    GSTextureCacheHashState() { XXH3_64bits_reset(&m_state); }
    XXH3_state_t* get() { return &m_state; }
    u64 Digest() { return XXH3_64bits_digest(&m_state); }

private:
    XXH3_state_t m_state;
};
