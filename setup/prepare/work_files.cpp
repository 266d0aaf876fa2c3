/*
 * Small helpers that read and write whole files in binary mode, so line ends stay as they are.
 */
#include "setup/prepare/work_files.h"

#include <fstream>
#include <sstream>

namespace qor_setup {
namespace fs = std::filesystem;

// When the file cannot be opened, text keeps its old value.
bool read_file_if_present(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool read_file_if_present(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    bytes.clear();
    std::error_code ec;
    // The size only saves reallocations; the loop takes whatever the file really holds.
    if (const auto size = fs::file_size(path, ec); !ec) bytes.reserve(size);
    char chunk[1 << 16];
    // The last read comes up short and fails but still delivers bytes: 70000 bytes arrive as 65536
    // and 4464.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    return true;
}

// A missing file and an empty one look the same to the caller.
std::string read_whole_file(const fs::path& path) {
    std::string text;
    read_file_if_present(path, text);
    return text;
}

bool write_whole_file(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed so that the result covers the write itself.
    out.flush();
    return bool(out);
}

} // namespace qor_setup
