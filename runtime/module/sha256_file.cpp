#include "runtime/module/module_manifest.h"

#include "common/Sha256Digest.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <memory>

std::string sha256_file_hex(const std::string& path) {
    std::error_code ec;
    // A named pipe would block the read for good; a folder has no bytes to digest.
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Sha256Digest digest;
    std::unique_ptr<char[]> buf(new char[65536]);
    while (in.read(buf.get(), 65536) || in.gcount() > 0)
        digest.Update(buf.get(), static_cast<size_t>(in.gcount()));
    if (in.bad()) return {};
    return digest.FinalHex();
}
