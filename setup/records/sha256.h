#pragma once
// The pipeline's own SHA-256 (FIPS 180-4) and its one text form: 64 lower-case hex digits.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_setup {

struct Sha256 {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64] = {};
    uint64_t fill = 0;
    uint64_t length = 0;
};

void sha256_transform(Sha256& state, const uint8_t* block);
void sha256_update(Sha256& state, const void* data, size_t size);
// Pads, runs the last blocks and writes the digest; the state is used up.
std::string sha256_final_hex(Sha256& state);

std::string sha256_buffer_hex(const std::string& bytes);
// Empty when the file cannot be opened or a read fails part way (a short digest would pass for the file's).
std::string sha256_file_hex(const std::filesystem::path& path);

} // namespace qor_setup
