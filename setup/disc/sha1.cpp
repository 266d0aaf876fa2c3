/*
 * Computes SHA-1 over data fed in pieces. A default Sha1 is ready for use: sha1_update takes the
 * bytes in order, then sha1_final_hex pads the rest and gives the digest as text. It changes the
 * state, so a new digest needs a new Sha1.
 */
#include "setup/disc/sha1.h"

#include "setup/disc/digest_text.h"

namespace qor_setup {
namespace {
// n must be 1 to 31, since a shift by 32 is undefined; the calls use 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
} // namespace

void sha1_transform(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    // Words are big-endian whatever the host: bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; i++)
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f;
        uint32_t k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    // Adding to the old state chains the blocks, so their order matters.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1_update(Sha1& state, const void* data, size_t length) {
    feed_blocks(state.block, state.waiting, state.total, data, length,
                [&](const uint8_t* block) { sha1_transform(state.h, block); });
}

std::string sha1_final_hex(Sha1& state) {
    finish_blocks(state.block, state.waiting, state.total,
                  [&](const uint8_t* block) { sha1_transform(state.h, block); });
    return words_hex(state.h, 5);
}

} // namespace qor_setup
