#include "setup/records/prepared_record.h"

#include "setup/disc/path_text.h"
#include "setup/records/json_cursor.h"
#include "setup/records/user_folder_layout.h"

#include <array>
#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

// Names the Windows file layer turns into devices, whatever extension follows.
constexpr std::array<const char*, 22> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

bool is_device_name(const std::string& name) {
    const std::string stem = ascii_lower(name.substr(0, name.find('.')));
    for (const char* device : kDeviceNames)
        if (stem == device) return true;
    return false;
}

bool is_link(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

bool game_folder_is_link(const fs::path& root) {
    return has_symlinked_parent(root, prepared_record_file({})) || is_link(games_folder(root));
}

std::vector<std::string> tokens_of(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_c_space(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !is_c_space(line[i]))
            ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

bool write_entries(const fs::path& root, const std::vector<PreparedEntry>& entries) {
    const fs::path file = prepared_record_file(root);
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const PreparedEntry& e : entries)
            out << e.variant << ' ' << e.module_id << '\n';
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    return !ec;
}

bool holds_blank(const std::string& name) {
    return name.find_first_of(" \t\r\n") != std::string::npos;
}

} // namespace

bool is_safe_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) return false;
    return !is_device_name(name);
}

bool has_symlinked_parent(const fs::path& root, const fs::path& relative) {
    fs::path walk = root;
    auto it = relative.begin();
    if (it == relative.end()) return false;
    for (auto next = std::next(it); next != relative.end(); ++it, ++next) {
        walk /= *it;
        if (is_link(walk)) return true;
    }
    return false;
}

std::vector<PreparedEntry> read_prepared_entries(const fs::path& root) {
    std::vector<PreparedEntry> entries;
    if (has_symlinked_parent(root, prepared_record_file({}))) return entries;
    const fs::path file = prepared_record_file(root);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    // A named pipe there would hold the first start until some other program wrote to it.
    if (ec || !fs::is_regular_file(st)) return entries;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> t = tokens_of(line);
        if (t.size() == 2 && is_safe_name(t[0]) && is_safe_name(t[1])) entries.push_back({t[0], t[1]});
    }
    return entries;
}

bool record_prepared_module(const fs::path& root, const std::string& variant, const std::string& module_id) {
    if (!is_safe_name(variant) || !is_safe_name(module_id) || holds_blank(variant) || holds_blank(module_id))
        return false;
    if (game_folder_is_link(root)) return false;
    std::vector<PreparedEntry> entries;
    for (PreparedEntry& e : read_prepared_entries(root))
        if (e.variant != variant) entries.push_back(std::move(e));
    entries.push_back({variant, module_id});
    std::error_code ec;
    fs::create_directories(games_folder(root), ec);
    return write_entries(root, entries);
}

bool forget_prepared_variant(const fs::path& root, const std::string& variant) {
    if (!is_safe_name(variant)) return false;
    if (game_folder_is_link(root)) return false;
    const std::vector<PreparedEntry> all = read_prepared_entries(root);
    std::vector<PreparedEntry> kept;
    for (const PreparedEntry& e : all)
        if (e.variant != variant) kept.push_back(e);
    if (kept.size() == all.size()) return true;
    return write_entries(root, kept);
}

} // namespace qor_setup
