/*
 * Copies settings field by field from the net.ini record into the start screen's config and from
 * its result back into such a record, and gives pages their names. A new setting needs a line in
 * both copying functions, or it silently keeps its default in one direction.
 */
#include "net/start_records/start_screen_records.h"

#include <utility>

namespace qor_net {

const char* start_page_name(StartScreenPage page) {
    switch (page) {
    case StartScreenPage::menu: return "menu";
    case StartScreenPage::host_lobby: return "host-lobby";
    case StartScreenPage::join_setup: return "join-setup";
    case StartScreenPage::connecting: return "connecting";
    case StartScreenPage::client_lobby: return "client-lobby";
    case StartScreenPage::settings: return "settings";
    case StartScreenPage::error: return "error";
    case StartScreenPage::finished: return "finished";
    }
    // Reached by a number cast to the enum that matches no page, such as 1.
    return "";
}

// The settings' texture folder is not carried over, and screenshot_dir keeps its empty default.
StartScreenConfig start_config_from_settings(const NetIniSettings& s, std::string default_name, std::string build_id) {
    StartScreenConfig c;
    c.name = s.name;
    c.address = s.address;
    c.port = s.port;
    c.players = s.players;
    c.local_players = s.local_players;
    c.fullscreen = s.fullscreen;
    c.renderer = s.renderer;
    c.upscale = s.upscale;
    c.textures = s.textures;
    c.widescreen = s.widescreen;
    c.vibration = s.vibration;
    c.net_delay = s.net_delay;
    c.default_name = std::move(default_name);
    c.build_id = std::move(build_id);
    c.firewall_hint = true;
    return c;
}

NetIniSettings settings_from_start_result(const StartScreenResult& r, const std::string& textures_dir) {
    // Starts from defaults, not from the record read earlier, so a field without a line here loses
    // its old value. The result's mode, hosting and online_players are not kept.
    NetIniSettings s;
    s.name = r.name;
    s.address = r.address;
    s.players = r.players;
    s.port = r.port;
    s.local_players = r.local_players;
    s.fullscreen = r.fullscreen;
    s.renderer = r.renderer;
    s.vibration = r.vibration;
    s.net_delay = r.net_delay;
    s.upscale = r.upscale;
    s.textures = r.textures;
    s.textures_dir = textures_dir;
    s.widescreen = r.widescreen;
    return s;
}

} // namespace qor_net
