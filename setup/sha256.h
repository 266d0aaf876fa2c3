#pragma once
// SHA-256 (FIPS 180-4) over a context that its caller fills block by block.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qor_setup {

struct Sha256Context {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64] = {};
    uint32_t waiting = 0; // bytes in block, 0-63
    uint64_t total = 0;   // bytes fed so far
};

void sha256_transform(uint32_t state[8], const uint8_t block[64]);
void sha256_update(Sha256Context& context, const void* data, size_t length);
// Pads, runs the last block and gives 64 lower-case hex digits; the context is used up.
std::string sha256_final_hex(Sha256Context& context);
std::string sha256_hex(const void* data, size_t size);

} // namespace qor_setup
