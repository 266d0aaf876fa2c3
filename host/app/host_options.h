// Command line of the host program.
#pragma once

#include <cstdint>
#include <string>

namespace qor_host {

// Defaults here are the only initialisation; the parser fills the record and run reads it.
struct QorHostOptions {
    std::string elf_path;
    std::string program_dir;
    std::string iso_path;
    std::string game_module;
    std::string prepare_iso;
    bool setup_demo = false;
    std::string screenshot_dir;
    std::string setup_auto_pick;
    std::string mc_dir;
    bool headless = false;
    double seconds = 0;
    std::string shots_dir;
    uint32_t shot_every = 0;
    uint32_t players = 2;
    bool players_given = false;
    std::string input_script;
    uint32_t renderer = 0; // 0 Vulkan, 1 software
    bool renderer_given = false;
    uint32_t upscale = 1;
    bool upscale_given = false;
    bool textures = false;
    bool textures_given = false;
    std::string textures_dir;
    bool dump_textures = false;
    bool widescreen = false;
    bool widescreen_given = false;
    bool fullscreen = false;
    std::string gs_dir;
    std::string vu_dir;
    bool sound = true;
    bool sound_given = false;
    bool rumble = true;
    bool rumble_given = false;
    std::string wav_path;
    std::string spu2_dir;
    uint32_t net_host_port = 0;
    std::string net_join;
    uint32_t net_players = 0;
    uint32_t net_delay = 0;
    std::string net_name;
    bool mute = false;

    bool online() const { return net_host_port != 0 || !net_join.empty(); }
};

// 0 parsed and valid, 1 the usage text was written, 2 an error was reported.
int parse_command_line(int argc, char** argv, bool elf_required, QorHostOptions& options);

// "[qor] " + message + "\n[qor] try --help\n" on stderr.
void report_argument_error(const char* format, const char* argument);

// Decimal digits only, no sign, no overflow, at most max.
bool parse_unsigned(const char* text, uint32_t& value, uint32_t max);

// The whole text must be a number in [0, 1e9].
bool parse_seconds(const char* text, double& value);

} // namespace qor_host
