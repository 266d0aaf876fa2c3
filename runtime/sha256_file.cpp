/*
 * Hashes a file in 64 KiB chunks and returns the hex digest, or an empty string when opening or
 * reading fails.
 */
#include "module_manifest.h"

#include "common/Sha256Digest.h"

#include <fstream>
#include <memory>

std::string sha256_file_hex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Sha256Digest digest;
    std::unique_ptr<char[]> buf(new char[65536]);
    // A short last read fails the stream, but gcount still holds its bytes, which must be hashed
    // too.
    while (in.read(buf.get(), 65536) || in.gcount() > 0)
        digest.Update(buf.get(), static_cast<size_t>(in.gcount()));
    if (in.bad()) return {};
    return digest.FinalHex();
}
