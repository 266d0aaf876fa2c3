#include "setup/records/sha256.h"

#include "common/Sha256Digest.h"

#include <fstream>
#include <memory>

namespace qor_setup {
namespace {

constexpr size_t kFileChunk = 65536;

} // namespace

std::string sha256_buffer_hex(const std::string& bytes) {
    return Sha256Digest::Hex(bytes.data(), bytes.size());
}

std::string sha256_file_hex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return {};
    Sha256Digest digest;
    const auto buffer = std::make_unique<char[]>(kFileChunk);
    for (;;) {
        in.read(buffer.get(), std::streamsize(kFileChunk));
        const std::streamsize got = in.gcount();
        if (got > 0) digest.Update(buffer.get(), size_t(got));
        if (in.bad()) return {};
        if (!in) break;
    }
    // A folder opens on this platform but reads nothing: no digest for it.
    if (!in.eof()) return {};
    return digest.FinalHex();
}

} // namespace qor_setup
