#include "host/app/host_options.h"
#include "host/app/runtime_link.h"
#include "host/app/setup_link.h"
#include "host/app/stop_signal.h"
#include "host/diag/crash_phase.h"
#include "host/diag/log_format.h"
#include "host/game/host_game.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace qor_host {
namespace {

constexpr const char* kBootExecutable = "QRVX_318.04";
constexpr const char* kNotPrepared = "[qor] the game is not prepared: run  qor --prepare <your disc image>\n";

[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

// The last entry of the folder whose file name is the boot executable, letter case ignored.
std::string find_boot_executable(const std::string& folder) {
    namespace fs = std::filesystem;
    std::string found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return found;
    for (const fs::directory_iterator end; it != end;) {
        const std::string path = it->path().string();
        const std::size_t slash = path.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (strcasecmp(name.c_str(), kBootExecutable) == 0) found = path;
        it.increment(ec);
        if (ec) throw fs::filesystem_error("directory_iterator::operator++", ec);
    }
    return found;
}

} // namespace

bool check_module_bound(GameRuntime&, const QorHostOptions&, void*) {
    if (runtime_module_bound()) return runtime_write_crash_marker();
    log_printf(stderr,
               "[qor] the game module is not bound to the runtime: its bind did not run in loadELF\n");
    std::fflush(stderr);
    return false;
}

int qor_main(int argc, char** argv) {
    if (const int cpu = runtime_processor_check(); cpu != 0) return cpu;
    install_process_handlers();
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--setup-demo") != 0) continue;
        QorHostOptions demo;
        if (parse_command_line(argc, argv, false, demo) != 0) return 2;
        end_process(setup_demo(demo.screenshot_dir));
    }

    std::vector<char*> args(argv, argv + argc);
    QorHostOptions options;
    const int parsed = parse_command_line(argc, argv, false, options);
    if (parsed == 1) return 0;
    if (parsed == 2) return 2;
    set_screen_seconds(options.seconds);

    if (!options.prepare_iso.empty()) {
        set_crash_phase("preparing");
        diag_crash_point("prepare");
        end_process(setup_prepare(options.prepare_iso));
    }

    // From the first screen on (a prepare ends at the signal as it always has): SDL then leaves these signals
    // to us, and every screen polls them.
    install_stop_signal_handlers();
    std::string module_path = options.game_module;
    std::string boot_executable;
    bool setup_played = false;
    if (module_path.empty()) {
        PreparedGame state = setup_read_prepared_state();
        if (!state.ok) {
            if (state.other_version)
                log_printf(stderr, "[qor] the prepared game was built for another version of this program\n");
            if (options.headless && !std::getenv("QOR_SETUP_SCRIPT")) {
                std::fputs(kNotPrepared, stderr);
                return 2;
            }
            set_crash_phase("setup screens");
            diag_crash_point("setup");
            const SetupResult setup = setup_screens();
            if (const int sig = stop_signal().load(); sig != 0) {
                log_printf(stderr, "[qor] signal %d: leaving\n", sig);
                end_process(kExitInterrupted);
            }
            // Leaving the screens is a normal end; screens that could not run are a failure. The process ends
            // at once, as after a game: the window system's libraries keep what they allocated to the end.
            if (!setup.played) end_process(setup.failed ? 1 : 0);
            state = setup_read_prepared_state();
            if (!state.ok) {
                std::fputs(kNotPrepared, stderr);
                return 2;
            }
            setup_played = true;
        }
        module_path = state.module_path;
        log_printf(stderr, "[qor] using the prepared module %s (variant %s)\n", state.module_id.c_str(),
                   state.variant.c_str());
        if (options.elf_path.empty()) {
            boot_executable = find_boot_executable(state.game_folder);
            if (boot_executable.empty()) {
                log_printf(stderr,
                           "[qor] %s holds no QRVX_318.04: run  qor --prepare <your disc image>  again\n",
                           state.game_folder.c_str());
                return 2;
            }
            args.push_back(boot_executable.data());
        }
    }

    // Held to the end of the process: before the module's crash marker is read, so that a second play does
    // not take the first one's marker for a crash.
    std::string refusal, problem;
    const std::unique_ptr<PlayLock> play_lock = setup_lock_for_play(refusal, problem);
    if (!refusal.empty()) {
        log_printf(stderr, "[qor] %s\n", refusal.c_str());
        return 2;
    }
    if (!problem.empty()) log_printf(stderr, "[qor] playing without the user folder's lock: %s\n", problem.c_str());

    // The module's own code runs from here on (its constructors), and it is the game's.
    set_crash_phase("game");
    std::string error;
    if (!runtime_load_game_module(module_path, error)) {
        log_printf(stderr, "[qor] %s\n", error.c_str());
        return 2;
    }

    QorHostGame game;
    game.title = "Ombrelune";
    game.needs_elf = true;
    game.after_load = check_module_bound;
    game.after_load_context = nullptr;
    game.setup_played = setup_played;
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    set_crash_phase("game");
    diag_crash_point("game");
    const int code = host_main(count, args.data(), game);
    runtime_remove_crash_marker();
    end_process(code);
}

} // namespace qor_host
