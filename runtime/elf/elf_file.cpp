/*
 * Computes a file's CRC-32 with zlib in 16 KiB blocks, and sets the result only on success.
 */
#include "runtime/elf/elf_file.h"

#include <fstream>
#include <vector>
#include <zlib.h>

bool elf_crc32(const std::string& path, uint32_t& crc) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> buffer(16 * 1024);
    uLong c = crc32_z(0, Z_NULL, 0);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // A short last block sets the eof and fail bits but not bad, and its bytes still count.
        const std::streamsize n = in.gcount();
        if (in.bad()) return false;
        c = crc32_z(c, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<z_size_t>(n));
        if (n == 0) break;
    }
    crc = static_cast<uint32_t>(c);
    return true;
}
