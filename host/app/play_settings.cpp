/*
 * Merges the command line with remembered settings into one PlaySettings. Both remembered sources
 * are first reduced to StartSettings, so a single function holds the precedence and range rules.
 * The textures folder is chosen separately by textures_folder, and the resolvers leave that field
 * empty.
 */
#include "host/app/play_settings.h"

#include "host/app/host_options.h"
#include "net/settings/net_ini.h"
#include "net/start_records/start_screen_records.h"

namespace qor_host {

StartSettings start_settings_from_net_ini(const qor_net::NetIniSettings& n) {
    StartSettings s;
    s.players = n.local_players;
    s.renderer = n.renderer;
    s.fullscreen = n.fullscreen;
    s.upscale = n.upscale;
    s.rumble = n.vibration;
    s.textures = n.textures;
    s.widescreen = n.widescreen;
    s.textures_folder = n.textures_dir;
    return s;
}

StartSettings start_settings_from_result(const qor_net::StartScreenResult& r) {
    return start_settings_from_net_ini(qor_net::settings_from_start_result(r, std::string()));
}

PlaySettings resolve_play_settings(const QorHostOptions& o, const StartSettings& s) {
    PlaySettings p;
    // Only the remembered value is checked here: a stored 3 or 4 is kept, and anything else, such
    // as 7, becomes 2.
    p.players = o.players_given ? o.players : (s.players == 3 || s.players == 4 ? 4u : 2u);
    p.renderer =
        o.renderer_given ? o.renderer : (s.renderer == 0 || s.renderer == 1 ? unsigned(s.renderer) : 0u);
    // Fullscreen has no "given" flag, so the command line can turn it on but can't turn off a
    // remembered true.
    p.fullscreen = o.fullscreen || s.fullscreen;
    // A stored 8 is kept, while 0 or 9 falls back to 1.
    p.upscale = o.upscale_given ? o.upscale : (s.upscale >= 1 && s.upscale <= 8 ? unsigned(s.upscale) : 1u);
    p.rumble = o.rumble_given ? o.rumble : s.rumble;
    p.textures = o.textures_given ? o.textures : s.textures;
    p.widescreen = o.widescreen_given ? o.widescreen : s.widescreen;
    p.online = o.online();
    return p;
}

PlaySettings options_play_settings(const QorHostOptions& o) {
    // The "given" flags don't matter here, since an option that wasn't set still holds its
    // default.
    PlaySettings p;
    p.players = o.players;
    p.renderer = o.renderer;
    p.fullscreen = o.fullscreen;
    p.upscale = o.upscale;
    p.rumble = o.rumble;
    p.textures = o.textures;
    p.widescreen = o.widescreen;
    p.online = o.online();
    return p;
}

std::string textures_folder(const QorHostOptions& o, const std::string& remembered,
                            const std::string& user_textures) {
    if (!o.textures_dir.empty()) return o.textures_dir;
    if (!remembered.empty()) return remembered;
    return user_textures;
}

} // namespace qor_host
