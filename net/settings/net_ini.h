#pragma once
// net.ini: the start screen's values between runs, one key=value line each.
#include <filesystem>
#include <string>
#include <string_view>

namespace qor_net {

struct NetIniSettings {
    std::string name;
    std::string address;
    int players = 2;
    int port = 7877;
    int local_players = 1;
    bool fullscreen = false;
    int renderer = 0;
    bool vibration = true;
    int net_delay = 0;
    int upscale = 1;
    bool textures = false;
    std::string textures_dir;
    bool widescreen = false;
    bool operator==(const NetIniSettings&) const = default;
};

// Trailing space, tab, CR and LF off, then leading space and tab.
std::string trim_line(std::string_view text);

// A missing file is no failure; a field changes only for a valid value.
bool read_net_ini(const std::filesystem::path& path, NetIniSettings& settings, std::string& error);
// Through "<path>.tmp" and one rename, so a complete old or new file stays whatever happens.
bool write_net_ini(const std::filesystem::path& path, const NetIniSettings& settings, std::string& error);

// USER, LOGNAME, USERNAME: the first set and not empty, trimmed.
std::string default_player_name();

} // namespace qor_net
