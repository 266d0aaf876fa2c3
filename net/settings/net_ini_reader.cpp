/*
 * Reads key=value lines into a settings object that the caller has already filled. Each line is
 * trimmed, split at its first equals sign and handed to apply_entry, which picks the field and its
 * valid range by key. Unknown keys and invalid numbers or flags change nothing, so the caller's
 * earlier values remain for them. The function fails only for a path that is not a regular file or
 * for one that cannot be opened or read.
 */
#include "net/settings/net_ini.h"

#include <fstream>
#include <optional>
#include <system_error>

namespace qor_net {
namespace fs = std::filesystem;

namespace {

// Decimal digits only, at most 1000000.
std::optional<int> parse_number(const std::string& value) {
    if (value.empty()) return std::nullopt;
    long long n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        // Testing after each digit keeps n at 10,000,009 or less, so a long run of digits cannot
        // overflow it.
        if (n > 1000000) return std::nullopt;
    }
    return static_cast<int>(n);
}

void set_int(int& field, const std::string& value, int low, int high) {
    const auto n = parse_number(value);
    // Values out of range are ignored, not clamped: "players=5" leaves the old number.
    if (n && *n >= low && *n <= high) field = *n;
}

void set_bool(bool& field, const std::string& value) {
    // Only "0" and "1" count; a word such as "true" leaves the field alone.
    if (value == "0") field = false;
    if (value == "1") field = true;
}

void apply_entry(NetIniSettings& s, const std::string& key, const std::string& value) {
    if (key == "name") s.name = value;
    else if (key == "address") s.address = value;
    else if (key == "textures_dir") s.textures_dir = value;
    else if (key == "players") set_int(s.players, value, 2, 4);
    else if (key == "port") set_int(s.port, value, 1024, 65535);
    else if (key == "local_players") set_int(s.local_players, value, 1, 4);
    else if (key == "renderer") set_int(s.renderer, value, 0, 1);
    else if (key == "net_delay") set_int(s.net_delay, value, 0, 10);
    else if (key == "upscale") set_int(s.upscale, value, 1, 8);
    else if (key == "fullscreen") set_bool(s.fullscreen, value);
    else if (key == "vibration") set_bool(s.vibration, value);
    else if (key == "textures") set_bool(s.textures, value);
    else if (key == "widescreen") set_bool(s.widescreen, value);
}

} // namespace

bool read_net_ini(const fs::path& path, NetIniSettings& settings, std::string& error) {
    error.clear();
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // When the query reports an error, the settings stay as they came in.
    if (ec) return true;
    if (!fs::is_regular_file(st)) {
        error = path.string() + " is not a file";
        return false;
    }
    // Binary mode may leave a CR at the end of a line, which trim_line removes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = trim_line(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
        // Only the first equals sign splits, so "name=a=b" gives the value "a=b".
        const size_t eq = trimmed.find('=');
        if (eq == std::string::npos) continue;
        apply_entry(settings, trim_line(std::string_view(trimmed).substr(0, eq)),
                    trim_line(std::string_view(trimmed).substr(eq + 1)));
    }
    // getline stops at the end of the file and on a read error alike; bad() tells them apart.
    // Entries applied before the error stay in settings.
    if (in.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    return true;
}

} // namespace qor_net
