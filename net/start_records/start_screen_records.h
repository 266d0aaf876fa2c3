#pragma once
// The start screen's records: what run passes in, what comes back, how input and pages are numbered.
#include "net/settings/net_ini.h"

#include <cstdint>
#include <string>

namespace qor_net {

struct StartScreenConfig {
    std::string name;
    std::string address;
    int port = 7877;
    int players = 2;
    int local_players = 1;
    bool fullscreen = false;
    int renderer = 0;
    int upscale = 1;
    bool textures = false;
    bool widescreen = false;
    bool vibration = true;
    int net_delay = 0;
    std::string default_name;
    std::string build_id;
    bool firewall_hint = false;
    std::string screenshot_dir;
};

enum StartScreenMode : int { start_local = 0, start_quit = 1, start_online = 2 };

struct StartScreenResult {
    int mode = start_local;
    bool hosting = false;
    int online_players = 2;
    uint16_t port = 7877;
    std::string name;
    std::string address;
    int players = 2;
    int local_players = 1;
    bool fullscreen = false;
    int renderer = 0;
    int upscale = 1;
    bool textures = false;
    bool widescreen = false;
    bool vibration = true;
    int net_delay = 0;
};

enum class StartScreenAction : int { up = 0, down = 1, left = 2, right = 3, accept = 4, back = 5, erase = 6, quit = 7 };

enum class StartScreenPage : int {
    menu = 0,
    host_lobby = 4,
    join_setup = 5,
    connecting = 6,
    client_lobby = 7,
    settings = 8,
    error = 9,
    finished = 10,
};

// "menu", "host-lobby", ...: the names of the page screenshots; empty for a number that names no page.
const char* start_page_name(StartScreenPage page);

// run's config from net.ini, with the default name and the build id; the firewall hint on.
StartScreenConfig start_config_from_settings(const NetIniSettings& settings, std::string default_name,
                                             std::string build_id);
// The record written back: everything from the result but the texture folder, which no row edits.
NetIniSettings settings_from_start_result(const StartScreenResult& result, const std::string& textures_dir);

} // namespace qor_net
