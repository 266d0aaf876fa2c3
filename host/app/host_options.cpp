/*
 * Turns the command line into a QorHostOptions. parse_command_line walks the arguments once and
 * stores values and "given" flags, then checks combinations after the loop, so the order of the
 * options does not matter for them. Options with free text or on/off values are driven by tables
 * of member pointers, the others by a chain of tests. The result is 0 to go on, 1 after the help
 * text and 2 after a reported error; with 1 or 2 the options may be partly filled. A new option
 * needs its parsing, its name in kOptionNames and its help line.
 */
#include "host/app/host_options.h"

#include "host/diag/log_format.h"
#include "host/window/sdl_layer.h"
#include "setup/records/user_folder_layout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qor_host {
namespace {

// Looked for in the games folder when the game needs an ELF and none was given.
constexpr const char* kBootExecutable = "QRVX_318.04";
// Counted in bytes, as strlen does, so a letter that takes two bytes in UTF-8 uses up two of the
// 15.
constexpr std::size_t kMaxNetName = 15;

// Each element is printed as one line. Neighbouring literals without a comma between them join
// into one element, so a forgotten comma merges two lines of the help.
const char* const kUsageLines[] = {
    "",
    "  --iso <path>            disc image (same as the environment variable QOR_ISO)",
    "  --game-module <path>    prepared game module to load",
    "  --prepare <iso>         prepare the game from this disc image",
    "  --setup-demo            run the setup screen in demo mode",
    "  --screenshot-dir <dir>  folder for setup screenshots",
    "  --setup-auto-pick <iso> disc image the setup screen picks by itself",
    "  --mc-dir <folder>       folder that holds the memory cards mc0 and mc1 (same as QOR_MC_DIR;",
    "                          default: next to the executable file given)",
    "  --headless              no window; the GS opens without a surface",
    "  --seconds <n>           end after n seconds with exit code 0 (also on a screen before the game)",
    "  --shots <folder>        save PNG screenshots in this folder (created if missing)",
    "  --shot-every <frames>   one screenshot every n vertical blanks (default 60 with --shots)",
    "  --input-script <file>   scripted input: pad states, shots and quit at numbered frames "
    "(docs/INPUT_SCRIPTS.md)",
    "  --players 2|4           2 (default): one pad per port; 4: a multitap in port 0 with up to four pads",
    "                          (the keyboard is player 1, gamepads follow in the order they were connected)",
    "  --renderer vulkan|software   GS renderer (default vulkan)",
    "  --fullscreen             the game window opens fullscreen (F11 or Alt+Enter toggles it)",
    "  --upscale <n>           internal resolution multiplier 1..8 (hardware renderer only; default:",
    "                          the start screen's Upscale setting, else 1)",
    "  --widescreen on|off     16:9: 3D scenes show more at the sides, 2D screens stay 4:3 (Vulkan or",
    "                          software; off in online play; default: the start screen's setting)",
    "  --textures on|off       load the texture pack from <textures folder>/QRVX-31804/replacements",
    "                          (ZAMRIX's layout; hardware renderer only; default: the start screen's "
    "setting)",
    "  --textures-dir <folder> the textures folder (default <user folder>/textures)",
    "  --dump-textures         write the game's textures to <textures folder>/QRVX-31804/dumps, to make a "
    "pack",
    "  --gs-dir <folder>       folder with the GS library (else QOR_GS_DIR, else next to the executable)",
    "  --vu-dir <folder>       folder with the VU1 library (else QOR_VU_DIR, else next to the executable);",
    "                          QOR_VU1=recompiler|runtime|interp|zamrixinterp selects the VU1",
    "                          (default recompiler; runtime or interp = the runtime's own interpreter)",
    "  --sound on|off          sound through the SPU2 library (default on; off loads nothing of it)",
    "  --rumble on|off         the game's vibration on the gamepads (default on; the game's own setting",
    "                          Vibration ON/OFF in its key configuration still applies; the keyboard has "
    "none)",
    "  --spu2-dir <folder>     folder with the SPU2 library (else QOR_SPU2_DIR, else next to the executable)",
    "  --wav <file>            write the SPU2 output to this WAV (not with --sound off)",
    "  --net-host <port>       host an online session on this UDP port (1..65535; up to 4 players)",
    "  --net-join <host[:port]>  join a session at this address (default port 7877); nothing to install",
    "  --net-players <n>       host only: total players, 2..4 (default 2)",
    "  --net-delay <n>         host only: input delay in frames, 1..10 (not given = from the ping)",
    "  --net-name <name>       the name shown in the host's log (at most 15 characters)",
    "  --mute                  net mode: the sound is emulated, no audio device is opened",
    "  --help                  this text",
    "",
    "The ELF path (the game's main executable) may also be given alone, without any option. Without",
    "it, the game is looked for in <folder of the program>/game/QRVX_318.04 and the memory cards",
    "go in <folder of the program>/saves.",
    "",
    "exit codes: 0 normal end or end of --seconds; 2 argument error; 3 the GS (or the window), or the",
    "SPU2 library asked for with --sound on, could not be opened; 4 the runtime ended with an error;",
    "5 the online game could not start (the host was not reached or refused the join, or the prepared",
    "game lacks a file); 6 an output asked for (--shots, --wav) was not written;",
    "130 stopped by SIGINT (Ctrl+C) or SIGTERM (a second one ends qor at once)",
};

// The program name may be null, and "qor" then stands in. The ELF path is shown in square brackets
// when it is optional.
void write_usage(const char* program, bool elf_required) {
    log_printf(stderr, "usage: %s [options]%s\n", program ? program : "qor",
               elf_required ? " <ELF path>" : " [<ELF path>]");
    for (const char* line : kUsageLines)
        log_printf(stderr, "%s\n", line);
}

// Accepts exactly "on" and "off" in lower case; with other text value stays unchanged.
bool parse_on_off(const char* text, bool& value) {
    if (std::strcmp(text, "on") == 0) {
        value = true;
        return true;
    }
    if (std::strcmp(text, "off") == 0) {
        value = false;
        return true;
    }
    return false;
}

// Every option the parser knows, so that one taken as another's value is refused.
const char* const kOptionNames[] = {
    "--iso",          "--game-module", "--prepare",    "--setup-demo",    "--screenshot-dir", "--setup-auto-pick",
    "--mc-dir",       "--headless",    "--seconds",    "--shots",         "--shot-every",     "--input-script",
    "--players",      "--renderer",    "--fullscreen", "--upscale",       "--widescreen",     "--textures",
    "--textures-dir", "--dump-textures", "--gs-dir",   "--vu-dir",        "--sound",          "--rumble",
    "--spu2-dir",     "--wav",         "--net-host",   "--net-join",      "--net-players",    "--net-delay",
    "--net-name",     "--mute",        "--help",       "-h",
};

// Compares whole names. An option absent from the list would be accepted as the value of the
// option before it: "--iso --headless" is refused only because --headless is listed.
bool is_option_name(const char* text) {
    for (const char* name : kOptionNames)
        if (std::strcmp(text, name) == 0) return true;
    return false;
}

// A value that is missing, empty or another option's name is an argument error naming the option.
bool take_value(int argc, char** argv, int& i, const char*& value) {
    // Remembered for the messages. The index moves only on success, and the errors are reported
    // here, so a caller just returns 2.
    const char* option = argv[i];
    if (i + 1 >= argc) {
        report_argument_error("missing value for %s", option);
        return false;
    }
    value = argv[i + 1];
    if (!*value) {
        report_argument_error("empty value for %s: give it a value or leave the option out", option);
        return false;
    }
    // Only known names are refused, so a value that merely starts with a dash, such as a folder
    // called -x, still passes.
    if (is_option_name(value)) {
        // Written out here because report_argument_error fills in one argument and this message
        // needs two.
        std::fputs("[qor] ", stderr);
        log_printf(stderr, "missing value for %s: the next argument is the option %s", option, value);
        std::fputs("\n[qor] try --help\n", stderr);
        return false;
    }
    // Leaves i on the value; the ++i of the caller's loop then steps to the next argument.
    ++i;
    return true;
}

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

// The format may hold one %s and no other conversion. Messages with nothing to insert end in %s
// and are passed an empty text. Text from the user belongs in argument, not in format, where a
// percent sign in it would be read as a conversion.
void report_argument_error(const char* format, const char* argument) {
    std::fputs("[qor] ", stderr);
    log_printf(stderr, format, argument);
    std::fputs("\n[qor] try --help\n", stderr);
}

// Takes decimal digits alone: a sign, a space or a trailing letter fails. On failure value is left
// as it was, so callers can keep their default.
bool parse_unsigned(const char* text, uint32_t& value, uint32_t max) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so v stays below 2^32 before the next multiplication and the
        // 64-bit sum cannot wrap however long the text is. "4294967296" fails at its last digit.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (v > max) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parse_seconds(const char* text, double& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // The whole text must be a number: "10s" stops at the s and is refused, while "1.5" and "1e3"
    // pass.
    if (end == text || *end != '\0') return false;
    // Written as a negated range because comparisons with NaN are false: "nan" fails here, as do
    // "inf" and negative numbers.
    if (!(v >= 0.0 && v <= 1e9)) return false;
    value = v;
    return true;
}

int parse_command_line(int argc, char** argv, bool elf_required, QorHostOptions& o) {
    bool elf_given = false;
    // Needed after the loop, where --shot-every without --shots is an error.
    bool shot_every_given = false;
    const char* program = argc > 0 ? argv[0] : "qor";

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only says that another argument follows. The numeric options use it and leave it to
        // their parser to refuse an option name, which is no number.
        const bool has_value = i + 1 < argc;
        auto is = [arg](const char* name) { return std::strcmp(arg, name) == 0; };
        // Options whose value is any text.
        struct TextOption {
            const char* name;
            std::string QorHostOptions::*field;
        };
        // Built once and shared by all passes of the loop. Each row ties a name to the member that
        // receives the value through o.*(t.field).
        static const TextOption text_options[] = {
            {"--iso", &QorHostOptions::iso_path},
            {"--game-module", &QorHostOptions::game_module},
            {"--prepare", &QorHostOptions::prepare_iso},
            {"--screenshot-dir", &QorHostOptions::screenshot_dir},
            {"--setup-auto-pick", &QorHostOptions::setup_auto_pick},
            {"--mc-dir", &QorHostOptions::mc_dir},
            {"--shots", &QorHostOptions::shots_dir},
            {"--input-script", &QorHostOptions::input_script},
            {"--textures-dir", &QorHostOptions::textures_dir},
            {"--gs-dir", &QorHostOptions::gs_dir},
            {"--vu-dir", &QorHostOptions::vu_dir},
            {"--spu2-dir", &QorHostOptions::spu2_dir},
            {"--wav", &QorHostOptions::wav_path},
            {"--net-join", &QorHostOptions::net_join},
        };
        // A continue inside the inner loop would only go on to the next row, so the flag carries
        // the match out to the argument loop.
        bool matched = false;
        for (const auto& t : text_options) {
            if (!is(t.name)) continue;
            const char* value = nullptr;
            if (!take_value(argc, argv, i, value)) return 2;
            // An option given twice keeps its last value.
            o.*(t.field) = value;
            matched = true;
            break;
        }
        if (matched) continue;

        // on|off options.
        struct SwitchOption {
            const char* name;
            bool QorHostOptions::*field;
            // Set when the option appears, whichever value follows, so that an explicit choice can
            // be told from the default.
            bool QorHostOptions::*given;
            const char* error;
        };
        static const SwitchOption switch_options[] = {
            {"--widescreen", &QorHostOptions::widescreen, &QorHostOptions::widescreen_given,
             "--widescreen must be on or off, got '%s'"},
            {"--textures", &QorHostOptions::textures, &QorHostOptions::textures_given,
             "--textures must be on or off, got '%s'"},
            {"--sound", &QorHostOptions::sound, &QorHostOptions::sound_given,
             "--sound must be on or off, got '%s'"},
            {"--rumble", &QorHostOptions::rumble, &QorHostOptions::rumble_given,
             "--rumble must be on or off, got '%s'"},
        };
        for (const auto& s : switch_options) {
            if (!is(s.name)) continue;
            o.*(s.given) = true;
            const char* value = nullptr;
            if (!take_value(argc, argv, i, value)) return 2;
            // Writes straight into the option's field, which keeps its old value when the text is
            // neither on nor off.
            if (!parse_on_off(value, o.*(s.field))) {
                report_argument_error(s.error, value);
                return 2;
            }
            matched = true;
            break;
        }
        if (matched) continue;

        // Returns at once, so arguments after --help are not looked at, but an error before it
        // still wins.
        if (is("--help") || is("-h")) {
            write_usage(program, elf_required);
            return 1;
        } else if (is("--setup-demo")) {
            o.setup_demo = true;
        } else if (is("--headless")) {
            o.headless = true;
        } else if (is("--fullscreen")) {
            o.fullscreen = true;
        } else if (is("--dump-textures")) {
            o.dump_textures = true;
        } else if (is("--mute")) {
            o.mute = true;
        } else if (is("--seconds")) {
            if (!has_value || !parse_seconds(argv[i + 1], o.seconds)) {
                report_argument_error("--seconds needs a number of seconds >= 0%s", "");
                return 2;
            }
            ++i;
        } else if (is("--shot-every")) {
            shot_every_given = true;
            uint32_t v = 0;
            // Zero is refused so that a shot_every of 0 can mean "not given" in the default set
            // after the loop.
            if (!has_value || !parse_unsigned(argv[i + 1], v, 1000000) || v == 0) {
                report_argument_error("--shot-every needs a number of frames >= 1%s", "");
                return 2;
            }
            o.shot_every = v;
            ++i;
        } else if (is("--players")) {
            o.players_given = true;
            const char* value = nullptr;
            if (!take_value(argc, argv, i, value)) return 2;
            // Compared as text, so "02" or "+4" is refused.
            if (std::strcmp(value, "2") == 0) {
                o.players = 2;
            } else if (std::strcmp(value, "4") == 0) {
                o.players = 4;
            } else {
                report_argument_error("--players must be 2 or 4, got '%s'", value);
                return 2;
            }
        } else if (is("--renderer")) {
            o.renderer_given = true;
            const char* value = nullptr;
            if (!take_value(argc, argv, i, value)) return 2;
            if (std::strcmp(value, "vulkan") == 0) {
                // The same numbers as the renderer field of GSBridgeOptions: 0 Vulkan, 1 software.
                o.renderer = 0;
            } else if (std::strcmp(value, "software") == 0) {
                o.renderer = 1;
            } else {
                report_argument_error("--renderer must be vulkan or software, got '%s'", value);
                return 2;
            }
        } else if (is("--upscale")) {
            o.upscale_given = true;
            uint32_t v = 0;
            if (!has_value || !parse_unsigned(argv[i + 1], v, 8) || v == 0) {
                report_argument_error("--upscale needs a number from 1 to 8%s", "");
                return 2;
            }
            o.upscale = v;
            ++i;
        } else if (is("--net-host")) {
            // Tested apart from the number, so that a missing port and a bad one get different
            // messages.
            if (!has_value) {
                report_argument_error("missing value for %s", arg);
                return 2;
            }
            uint32_t v = 0;
            if (!parse_unsigned(argv[i + 1], v, 65535) || v == 0) {
                report_argument_error("--net-host needs a port from 1 to 65535%s", "");
                return 2;
            }
            o.net_host_port = v;
            ++i;
        } else if (is("--net-players") || is("--net-delay")) {
            const bool players = is("--net-players");
            uint32_t v = 0;
            // Both options share the wider limit of 10 here and get their own range below.
            // "--net-players 7" passes this test and fails the next, while "--net-delay 11"
            // already fails here with the joint message.
            if (!has_value || !parse_unsigned(argv[i + 1], v, 10)) {
                report_argument_error("--net-players needs 2..4, --net-delay needs 1..10%s", "");
                return 2;
            }
            if (players && (v < 2 || v > 4)) {
                report_argument_error("--net-players needs a number from 2 to 4%s", "");
                return 2;
            }
            // Zero has to be refused, because a net_delay of 0 means "not given" in the checks
            // after the loop.
            if (!players && v == 0) {
                report_argument_error("--net-delay needs a number from 1 to 10%s", "");
                return 2;
            }
            (players ? o.net_players : o.net_delay) = v;
            ++i;
        } else if (is("--net-name")) {
            const char* value = nullptr;
            if (!take_value(argc, argv, i, value)) return 2;
            // A name that is too long is refused rather than cut; 15 bytes still pass.
            if (std::strlen(value) > kMaxNetName) {
                report_argument_error("--net-name is at most 15 characters%s", "");
                return 2;
            }
            o.net_name = value;
        } else if (arg[0] == '-') {
            // An argument that starts with a dash and matched nothing ends up here, so an ELF file
            // whose name begins with one has to be given as ./-name.
            report_argument_error("unknown option %s", arg);
            return 2;
        } else {
            // A bare argument is the ELF path, and a second one is an error instead of replacing
            // the first. This also catches a path with spaces that was not quoted.
            if (elf_given) {
                report_argument_error("more than one ELF path: %s", arg);
                return 2;
            }
            elf_given = true;
            o.elf_path = arg;
        }
    }

    // Without an ELF path the default place is tried only if the game needs one; otherwise
    // elf_path stays as it was.
    if (elf_required && !elf_given) {
        const std::filesystem::path folder(program_folder());
        const std::filesystem::path candidate = qor_setup::games_folder(folder) / kBootExecutable;
        if (!names_regular_file(candidate)) {
            report_argument_error("the ELF path is required (no %s)", candidate.string().c_str());
            return 2;
        }
        o.elf_path = candidate.string();
        // Set only on this way, together with the default ELF, and not when a path was given.
        o.program_dir = folder.string();
        log_printf(stderr, "[qor] no ELF path: using %s\n", o.elf_path.c_str());
    }

    // Checked after the loop, so "--wav a.wav --sound off" is refused as well as the reverse
    // order.
    if (!o.sound && !o.wav_path.empty()) {
        report_argument_error("--wav needs sound (--sound off was given)%s", "");
        return 2;
    }
    if (shot_every_given && o.shots_dir.empty()) {
        report_argument_error("--shot-every needs --shots <folder>%s", "");
        return 2;
    }
    // "--shots out" alone gives 60, while "--shots out --shot-every 10" keeps 10. Without --shots
    // the value stays 0.
    if (!o.shots_dir.empty() && o.shot_every == 0) o.shot_every = 60;
    if (o.net_host_port != 0 && !o.net_join.empty()) {
        report_argument_error("--net-host and --net-join cannot be given together%s", "");
        return 2;
    }
    // No host port means playing offline or joining, so these two options are refused together
    // with --net-join too.
    if (o.net_host_port == 0) {
        if (o.net_players != 0) {
            report_argument_error("--net-players needs --net-host%s", "");
            return 2;
        }
        if (o.net_delay != 0) {
            report_argument_error("--net-delay needs --net-host%s", "");
            return 2;
        }
    }
    if (o.online()) {
        // Only an explicit --sound off is refused; a sound value that is false without the option
        // having been given passes.
        if (!o.sound && o.sound_given) {
            report_argument_error("--sound off cannot be used with --net-host or --net-join%s", "");
            return 2;
        }
        // Tests that the option was given and not its value, so even "--players 2", the default,
        // is refused online.
        if (o.players_given) {
            report_argument_error("--players cannot be used with --net-host or --net-join%s", "");
            return 2;
        }
    }
    return 0;
}

} // namespace qor_host
