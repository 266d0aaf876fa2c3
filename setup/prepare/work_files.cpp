#include "setup/prepare/work_files.h"

#include <fstream>
#include <sstream>

namespace qor_setup {
namespace fs = std::filesystem;

fs::path generated_code_folder(const fs::path& user_folder) {
    return user_folder / "build" / "tmp" / "gen";
}

fs::path front_folder(const fs::path& user_folder) {
    return user_folder / "build" / "tmp" / "front";
}

bool read_file_if_present(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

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
    out.flush();
    return bool(out);
}

} // namespace qor_setup
