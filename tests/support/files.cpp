/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged; a file that cannot be
 * opened reads as an empty string.
 */
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

namespace qor_test {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // A bare file name has no folder to make.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace qor_test
