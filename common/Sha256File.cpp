/*
 * Hashes a regular file in chunks, so memory use does not grow with its size.
 */
#include "common/Sha256Digest.h"

#include <fstream>
#include <memory>
#include <system_error>

std::string Sha256Digest::FileHex(const std::filesystem::path& path) {
    constexpr size_t kChunk = 65536;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return {};
    Sha256Digest digest;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        in.read(buffer.get(), std::streamsize(kChunk));
        const std::streamsize got = in.gcount();
        // The last read is short and fails, yet its bytes count: 70000 bytes come as 65536 and
        // 4464.
        if (got > 0) digest.Update(buffer.get(), size_t(got));
        if (in.bad()) return {};
        if (!in) break;
    }
    if (!in.eof()) return {};
    return digest.FinalHex();
}
