/*
 * Computes a file's CRC-32 one byte at a time from a 256-entry table, reading in 16 KiB blocks.
 * The table is built once, on the first call.
 */
#include "runtime/elf_file.h"

#include <array>
#include <fstream>
#include <vector>

namespace {
std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // One step per bit of the index: 0x80 shifts down to 1 in seven steps, and the eighth
        // yields 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
} // namespace

bool elf_crc32(const std::string& path, uint32_t& crc) {
    static const std::array<uint32_t, 256> table = make_crc_table();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> buffer(16 * 1024);
    uint32_t c = 0xFFFFFFFFu;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (in.bad()) return false;
        for (std::streamsize i = 0; i < n; ++i)
            c = table[(c ^ static_cast<uint8_t>(buffer[i])) & 0xFF] ^ (c >> 8);
        if (n == 0) break;
    }
    // Undoes the all-ones start value, so an empty file gives 0.
    crc = c ^ 0xFFFFFFFFu;
    return true;
}
