#pragma once

#include "common/Types.h"

// The message digest of RFC 1321, computed incrementally.
class MD5Digest {
public:
    MD5Digest();

    void Reset();
    void Update(const void* data, u32 length);
    // Writes the digest; the object is not reset.
    void Final(u8 digest[16]);

private:
    void Transform(const u8 block[64]);

    u32 m_state[4];
    u32 m_bits[2];
    u8 m_block[64];
};
