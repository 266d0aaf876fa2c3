// How the game is played: the command line first, then the start screen or net.ini, then defaults.
#pragma once

#include <string>

namespace qor_net {
struct NetIniSettings;
struct StartScreenResult;
}

namespace qor_host {

struct QorHostOptions;

// The start-screen settings that the resolution reads (from net.ini or the screen's result).
struct StartSettings {
    int players = 2;
    int renderer = 0;
    bool fullscreen = false;
    int upscale = 1;
    bool rumble = true;
    bool textures = false;
    bool widescreen = false;
    std::string textures_folder;
};

struct PlaySettings {
    unsigned players = 2;
    unsigned renderer = 0;
    bool fullscreen = false;
    unsigned upscale = 1;
    bool rumble = true;
    bool textures = false;
    bool widescreen = false;
    std::string textures_folder;
    bool online = false;
};

// What net.ini remembers, as the resolution reads it.
StartSettings start_settings_from_net_ini(const qor_net::NetIniSettings& settings);
// What the start screen's choice leaves, read the same way.
StartSettings start_settings_from_result(const qor_net::StartScreenResult& result);

PlaySettings resolve_play_settings(const QorHostOptions& options, const StartSettings& source);
// Screenless runs take the options' values.
PlaySettings options_play_settings(const QorHostOptions& options);

// --textures-dir, else the remembered folder, else the textures folder of the user folder.
std::string textures_folder(const QorHostOptions& options, const std::string& remembered,
                            const std::string& user_textures);

} // namespace qor_host
