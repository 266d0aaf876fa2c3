#pragma once
// SHA-1 (FIPS 180-4), the digest that tells the game's data variants apart.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qor_setup {

struct Sha1 {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint8_t block[64] = {};
    uint32_t waiting = 0;
    uint64_t total = 0;
};

void sha1_transform(uint32_t state[5], const uint8_t block[64]);
void sha1_update(Sha1& state, const void* data, size_t length);
std::string sha1_final_hex(Sha1& state);

} // namespace qor_setup
