/*
 * Builds one run of the game in dependency order, then hands it to the main loop and the
 * shut-down. Settings come from the command line, net.ini or the start screen and end up in one
 * PlaySettings value, from which the widescreen flag, the GS options, the pads, the sound and the
 * memory cards are set up. RunObjects owns what is created, while RunState carries flags, raw
 * pointers and the exit code into the loop. Hooks, pads and cards must be in place before
 * start_execution, because the game thread starts there. A failure on the way returns through
 * RunObjects::fail, which releases whatever exists so far.
 */
#include "host/app/run.h"

#include "host/game/audio_pacing.h"
#include "host/game/blank_input.h"
#include "host/diag/crash_handler.h"
#include "host/game/data_identity.h"
#include "host/app/device_links.h"
#include "host/app/exit_codes.h"
#include "host/game/game_flags.h"
#include "host/base/host_env.h"
#include "host/game/host_game.h"
#include "host/app/host_helpers.h"
#include "host/app/host_options.h"
#include "host/app/online_session.h"
#include "host/app/stop_signal.h"
#include "host/window/host_window.h"
#include "host/devices/input/gamepad_manager.h"
#include "host/diag/log_file.h"
#include "host/diag/log_format.h"
#include "host/app/play_settings.h"
#include "host/app/run_loop.h"
#include "host/app/runtime_link.h"
#include "host/app/setup_link.h"
#include "host/app/start_screen_net_layer.h"
#include "host/window/sdl_layer.h"
#include "host/diag/system_info.h"
#include "host/app/user_folder.h"
#include "host/game/warmup.h"
#include "net/settings/net_ini.h"
#include "net/start_records/start_screen_records.h"
#include "net/upnp/upnp_port.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qor_host {
namespace fs = std::filesystem;

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 896;

// Only 1 reads as software; every other number is reported as vulkan.
const char* renderer_name(unsigned renderer) {
    return renderer == 1 ? "software" : "vulkan";
}
// The pointer may point into s, so the string must outlive the use of the result; in
// write_system_lines the local info does.
const char* or_unknown(const std::string& s) {
    return s.empty() ? "unknown" : s.c_str();
}

void write_system_lines() {
    const SystemInfo info = read_system_info();
    log_printf(stderr, "[qor] build %s\n", build_id());
    log_printf(stderr, "[qor] os %s\n", info.os.c_str());
    log_printf(stderr, "[qor] cpu %s (%d logical cores)\n", info.cpu.c_str(), int(info.logical_cpus));
    log_printf(stderr, "[qor] ram %llu MiB\n", static_cast<unsigned long long>(info.ram_mib));
    log_printf(stderr, "[qor] timer %s\n", or_unknown(info.timer));
    log_printf(stderr, "[qor] power %s (%s)\n", or_unknown(info.power_plan), or_unknown(info.power_source));
}

// The hosting flag counts only for an online result; a mode that is neither quit nor online reads
// as local.
const char* start_choice(const qor_net::StartScreenResult& r) {
    if (r.mode == qor_net::start_quit) return "quit";
    if (r.mode == qor_net::start_online) return r.hosting ? "host" : "join";
    return "local";
}

// The start screen with net.ini around it; false when the user quit. An online game leaves its session in
// `session`.
bool run_start_screen_step(const QorHostOptions& o, qor_net::StartScreenResult& result,
                           std::unique_ptr<qor_net::Netplay>& session, qor_net::StartInfo& start) {
    // A net.ini that cannot be read costs one log line, not the run: the screen then starts from
    // whatever this object holds.
    qor_net::NetIniSettings remembered;
    std::string error;
    if (!qor_net::read_net_ini(net_ini_path(), remembered, error))
        log_printf(stderr, "[qor] net.ini: %s\n", error.c_str());
    const qor_net::StartScreenConfig config =
        qor_net::start_config_from_settings(remembered, qor_net::default_player_name(), build_id());
    // The layer makes the online session while the screen is up and dies with this function, so
    // the session has to be taken out of it below.
    StartScreenNetLayer layer(build_id(), o.elf_path, int(o.net_delay));
    result = start_screen(config, &layer);
    if (result.mode == qor_net::start_online)
        log_printf(stderr, "[qor] start %s (%d players, port %u, delay %d)\n", start_choice(result),
                   result.online_players, unsigned(result.port), result.net_delay);
    else if (result.mode == qor_net::start_local)
        log_printf(stderr, "[qor] start local (%d player(s))\n", result.local_players);
    else
        log_printf(stderr, "[qor] start quit\n");
    // Written before the quit test, so the choices are stored even when the user leaves. The
    // texture folder is handed through from the settings read above because it is passed apart
    // from the result.
    if (!qor_net::write_net_ini(net_ini_path(), qor_net::settings_from_start_result(result, remembered.textures_dir),
                                error))
        log_printf(stderr, "[qor] net.ini: %s\n", error.c_str());
    if (result.mode == qor_net::start_quit) {
        if (env_switch_on("QOR_HOST_LOG")) log_printf(stderr, "[qor] the start screen: quit\n");
        return false;
    }
    if (result.mode == qor_net::start_online) {
        // Ownership moves to the caller here; a local game leaves both session and start as they
        // came in.
        session = layer.take_session();
        start = layer.start_info();
        if (env_switch_on("QOR_HOST_LOG"))
            log_printf(stderr, "[qor] the start screen: %s with %d players on UDP %u\n",
                       start.local_player != 0 ? "joined" : "hosting", start.players, unsigned(result.port));
    }
    return true;
}

} // namespace

namespace {

// A folder of this run's own (an online game's memory cards), removed with everything in it at the end.
struct RunFolder {
    // An empty path means there is nothing to delete, which is how it stays in a local game.
    fs::path path;
    RunFolder() = default;
    // With two copies, the first to be destroyed would delete the folder under the other.
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() {
        // The error_code overload keeps a failed removal from throwing out of a destructor; what
        // cannot be removed is left behind silently.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// What run owns until it returns; released in reverse order of creation on every path.
struct RunObjects {
    // First, so that it goes last: the runtime keeps its cards open until it is gone.
    RunFolder own_folder;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<GameRuntime> runtime;
    InputScript script;
    std::unique_ptr<InputScriptPlayer> script_player;
    std::unique_ptr<GamepadManager> gamepads;
    PadSlotTable host_pads;
    PadSlotTable game_pads;
    std::unique_ptr<BlankInputHook> blank_hook;
    // An online game: the session and how it started; a port mapping made for it is closed with it.
    std::unique_ptr<qor_net::Netplay> session;
    qor_net::StartInfo start;
    RunObjects() = default;
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;
    ~RunObjects() { release(); }
    // Runs twice after a failure, once from fail and once from the destructor, so it tests or
    // resets each pointer and the second pass finds them empty. After a normal run the runtime has
    // already been moved into shut_down and its branch is skipped.
    void release() {
        // Stops rumble and closes SDL's gamepad subsystem.
        if (gamepads) gamepads->close();
        gamepads.reset();
        if (runtime) {
            // The hooks reach the pads, the script player and the session through raw pointers, so
            // they are detached while all of these still exist.
            runtime->set_host_hooks(nullptr);
            runtime->set_no_host_blank_hook({});
        }
        device_links().stop_vu(runtime.get(), false);
        device_links().release_gs_host();
        runtime.reset();
        // The window goes after the GS host, which was given its native handles to draw into.
        window.reset();
        // The session outlives the runtime because the blank hook works with a raw pointer to it.
        if (session) session->leave(0);
        session.reset();
        qor_net::close_upnp_port();
    }
    // A start-up failure: everything made so far goes, then the code.
    int fail(int code) {
        // shut_down is not reached on this path, so the timer period begun in run has to be ended
        // here. Quitting on the start screen comes this way too, with code 0.
        release();
        end_timer_period();
        return code;
    }
};

} // namespace

// Start-up failures return 2 for a rejected input script or sound that does not start, 3 for a GS
// or SPU2 library asked for but not bound or a window that fails, and 4 for the runtime, the ELF
// or the game setup. Interruption and a failed online start have their own constants.
int run(const QorHostOptions& o, const QorHostGame& game) {
    // Declared before objects so that it is destroyed after them: the blank hook keeps the address
    // of rs.net_error.
    RunState rs;
    RunObjects objects;
    // These are references, not copies: moving runtime out at the end also empties
    // objects.runtime, and the destructor then leaves it alone.
    std::unique_ptr<HostWindow>& window = objects.window;
    std::unique_ptr<GameRuntime>& runtime = objects.runtime;
    rs.verbose = env_switch_on("QOR_HOST_LOG");
    begin_timer_period();
    // Zero point of every t= value in the log and of the run time in the exit line.
    rs.start = std::chrono::steady_clock::now();
    write_system_lines();

    const fs::path user = user_data_dir();
    log_printf(stderr, "[qor] user %s\n", user.string().c_str());
    // With the user folder set by the environment, old data is not moved into it.
    if (!env_has_value("QOR_USER_DIR")) migrate_old_user_data(user);
    set_default_gs_data_dir(user);

    DeviceLinks& links = device_links();
    // Remembered for the rest of start-up: it decides whether native window handles are fetched,
    // which GS path starts and what the renderer line says.
    bool gs_bound = false;
    {
        std::string gs_path, error;
        gs_bound = links.bind_gs(o.gs_dir, gs_path, error);
        if (!gs_bound) {
            log_printf(stderr, "[qor] %s\n", error.c_str());
            // A library asked for by name must be there; otherwise the runtime's own CPU GS back end draws.
            if (!o.gs_dir.empty() || env_has_value("QOR_GS_DIR")) {
                return objects.fail(3);
            }
            log_printf(stderr,
                       "[qor] no GS library: the runtime's own GS back end draws, nothing is shown, and "
                       "--seconds counts from the start of the game thread\n");
        } else if (rs.verbose) {
            log_printf(stderr, "[qor] GS library: %s\n", gs_path.c_str());
        }
    }
    const std::string base = sdl_base_path();
    if (!base.empty()) log_printf(stderr, "[qor] program %s\n", base.c_str());
    if (game.needs_elf)
        log_printf(stderr, "[qor] data %s\n", fs::path(o.elf_path).parent_path().string().c_str());
    report_gs_data_dir(user);

    // net.ini is read at every start for the texture folder; after PLAY in setup also for the settings.
    qor_net::NetIniSettings remembered;
    {
        std::string error;
        qor_net::read_net_ini(net_ini_path(), remembered, error);
    }
    // These runs skip the screen and play with the command line's settings: an online game asked
    // for there, a headless run or a scripted one.
    const bool screenless = o.online() || o.headless || !o.input_script.empty();
    PlaySettings play = options_play_settings(o);
    // Setup has already let the user choose, so its saved settings are combined with the command
    // line and the screen is not shown again.
    if (!screenless && game.setup_played) {
        qor_net::NetIniSettings settings;
        std::string error;
        if (!qor_net::read_net_ini(net_ini_path(), settings, error))
            log_printf(stderr, "[qor] net.ini: %s\n", error.c_str());
        play = resolve_play_settings(o, start_settings_from_net_ini(settings));
        log_printf(stderr, "[qor] the start screen: skipped, setup ended with PLAY\n");
    } else if (!screenless && start_screen_built()) {
        qor_net::StartScreenResult chosen;
        if (!run_start_screen_step(o, chosen, objects.session, objects.start)) {
            // A false return does not say why the screen ended. A signal gives the interrupted
            // code, while elapsed --seconds and an ordinary quit both end with 0.
            const ScreenStop stop = screen_stop();
            if (stop == ScreenStop::signal) {
                log_printf(stderr, "[qor] signal %d: leaving\n", stop_signal().load());
                return objects.fail(kExitInterrupted);
            }
            if (stop == ScreenStop::seconds)
                log_printf(stderr, "[qor] --seconds elapsed on the start screen\n");
            return objects.fail(0);
        }
        play = resolve_play_settings(o, start_settings_from_result(chosen));
        // Set by hand from the chosen mode; the widescreen test, the sound and the card folder
        // below depend on it.
        play.online = chosen.mode == qor_net::start_online;
    } else if (!screenless) {
        log_printf(stderr, "[qor] no start screen in this program: playing locally with the command line's "
                           "settings\n");
    }
    // Without a GS library neither renderer of it draws: the host's CPU back end does.
    log_printf(stderr, "[qor] renderer %s (asked) / %s (used)\n", renderer_name(o.renderer),
               gs_bound ? renderer_name(play.renderer) : "the host's CPU back end, no GS library");
    if (o.online()) log_printf(stderr, "[qor] start %s (command line)\n", o.net_host_port ? "host" : "join");
    if (game.needs_elf)
        log_printf(stderr, "[qor] data identity %016llx\n",
                   static_cast<unsigned long long>(start_data_identity(o.elf_path)));

    // Cleared before both the flag and gs.widescreen are set, so the game and the GS get the same
    // answer.
    if (play.widescreen && play.online) {
        log_printf(stderr, "[qor] widescreen: off in online play\n");
        play.widescreen = false;
    } else if (play.widescreen) {
        log_printf(stderr, "[qor] widescreen on\n");
    }
    set_widescreen_flag(play.widescreen);
    // Bit 0 loads textures and bit 1 dumps them: loading alone gives 1, dumping alone 2, both
    // together 3. With 0 no folder is worked out.
    const int textures_mode = (o.dump_textures ? 2 : 0) + (play.textures ? 1 : 0);
    if (textures_mode != 0) {
        play.textures_folder = textures_folder(o, remembered.textures_dir, textures_folder_path().string());
        log_printf(stderr, "[qor] textures %s%s%s in %s%s\n", play.textures ? "load" : "",
                   play.textures && o.dump_textures ? " + " : "", o.dump_textures ? "dump" : "",
                   play.textures_folder.c_str(), play.renderer == 1 ? " (ignored: software renderer)" : "");
    }
    // Only the exact text 1 turns vsync on; an unset variable or any other value leaves it off.
    rs.host_vsync = env_text("QOR_HOST_VSYNC") == "1";
    rs.upscale = int(play.upscale);
    HostGsOptions gs;
    gs.renderer = play.renderer;
    gs.upscale = play.upscale;
    gs.vsync = rs.host_vsync;
    gs.texture_flags = unsigned(textures_mode);
    gs.texture_folder = play.textures_folder;
    gs.widescreen = play.widescreen;

    // A headless run keeps window null, and the main loop then sleeps instead of waiting for
    // events.
    if (!o.headless) {
        window = std::make_unique<HostWindow>();
        std::string error;
        if (!window->open(game.title, kWindowWidth, kWindowHeight, error)) {
            log_printf(stderr, "[qor] %s\n", error.c_str());
            return objects.fail(3);
        }
        if (play.fullscreen) window->set_fullscreen(true);
        if (gs_bound) {
            // The GS host gets these handles when it starts further down, so the window has to be
            // open first. Without a GS library they are not needed.
            GsWindowHandles handles;
            if (!window->gs_window(handles, error)) {
                log_printf(stderr, "[qor] %s\n", error.c_str());
                return objects.fail(3);
            }
            gs.native_display = handles.display;
            // The handle arrives as an integer and is widened to pointer size before the cast.
            gs.native_window = reinterpret_cast<void*>(static_cast<uintptr_t>(handles.window));
            gs.window_type = handles.window_system;
            gs.width = handles.width;
            gs.height = handles.height;
        }
        // Asked again after opening, since the size in pixels can differ from the one requested,
        // for example in fullscreen or on a scaled display.
        int w = 0, h = 0;
        window->size_in_pixels(w, h);
        const DisplayMode mode = window->display_mode();
        log_printf(stderr, "[qor] display %dx%d @ %.2f Hz, %s (window %dx%d)\n", mode.width, mode.height,
                   mode.refresh_hz, window->flags().fullscreen ? "fullscreen" : "windowed", w, h);
    }

    // A session from the start screen is already in objects and is kept. A failure caused by a
    // stop signal is reported as an interruption, not as a network error.
    if (o.online() && !objects.session &&
        !start_command_line_session(o, game.needs_elf, objects.session, objects.start))
        return objects.fail(stop_signal().load() != 0 ? kExitInterrupted : kExitOnlineFailed);
    // From here on an existing session means online play, whichever way it was started.
    if (objects.session) play.online = true;

    runtime = make_game_runtime();
    // Told before initialize, so that the runtime knows during its own set-up that the window
    // belongs to the host.
    if (runtime) runtime->set_host_owns_window(true);
    if (!runtime || !runtime->initialize(game.title)) {
        log_printf(stderr, "[qor] the runtime could not be initialised\n");
        return objects.fail(4);
    }

    if (objects.session) {
        // The epoch comes from the session's start information and must be set before the game
        // thread runs.
        runtime->set_session_epoch(objects.start.epoch);
        report_online_start(*objects.session, objects.start);
    }

    if (!o.iso_path.empty()) {
        ::setenv("QOR_ISO", o.iso_path.c_str(), 1);
        runtime->set_disc_image(o.iso_path);
    }
    // With a library the GS host draws using the options gathered above; otherwise only a view of
    // the runtime's own GS is started.
    if (gs_bound) {
        links.start_gs_host(gs, o.shots_dir, o.shot_every, *runtime);
        // A stack overflow of the game thread is still reported.
        links.set_thread_hooks([] { install_crash_signal_stack(); }, [] {});
    } else {
        links.start_own_gs_view(o.shots_dir, o.shot_every, *runtime);
    }
    rs.audio_latency = env_switch_on("QOR_AUDIO_LATENCY");
    // All the errors of a script are listed before giving up, so that they can be corrected in one
    // go.
    if (!o.input_script.empty()) {
        objects.script = load_input_script(o.input_script);
        if (!objects.script.ok) {
            for (const auto& e : objects.script.errors)
                log_printf(stderr, "[qor] %s: %s\n", o.input_script.c_str(),
                           format_input_script_error(e).c_str());
            log_printf(stderr, "[qor] %zu error(s) in the input script: nothing was started\n",
                       objects.script.errors.size());
            return objects.fail(2);
        }
        // The player keeps the address of objects.script, which is declared earlier in RunObjects
        // and so is destroyed later.
        objects.script_player = std::make_unique<InputScriptPlayer>(&objects.script);
        // Dumps wanted from the start are requested now, before the first frame can pass. One that
        // cannot be recorded is logged and the run goes on.
        for (const InputScriptCommand* c : input_script_dumps_at_start(objects.script))
            if (!links.write_gs_dump(c->name, c->frames))
                log_printf(stderr, "[qor] GS dump '%s': not recorded (needs the GS library and --shots)\n",
                           c->name.c_str());
        if (rs.verbose)
            log_printf(stderr, "[qor] input script %s: %zu command(s), last frame %llu\n",
                       o.input_script.c_str(), objects.script.commands.size(),
                       static_cast<unsigned long long>(input_script_last_frame(objects.script)));
    }

    if (!o.headless) {
        objects.gamepads = std::make_unique<GamepadManager>();
        // Playing without input devices is allowed: the pointer goes back to null and the later
        // code checks for it or passes it on. The SDL error is read before the reset can change
        // it.
        if (!open_gamepads(*objects.gamepads)) {
            log_printf(stderr, "[qor] no gamepads or keyboard (SDL): %s\n", SDL_GetError());
            objects.gamepads.reset();
        }
    }
    // In an online game the session's start information decides, not the local player setting, so
    // that the pad layout follows what the session started with.
    const bool multitap = objects.session ? objects.start.multitap == 1 : play.players >= 4;
    // Pads 3 and 4 exist only on a multitap: their lines would be dropped without a word.
    if (objects.script_player && !multitap && (objects.script.players_mask & 0x0C) != 0) {
        log_printf(stderr,
                   "[qor] %s: lines for P3: or P4: need four players (--players 4): nothing was started\n",
                   o.input_script.c_str());
        return objects.fail(2);
    }
    set_multitap_flag(multitap);
    const int multitap_mode = multitap ? 1 : 0;
    // Two tables of the same shape: host_pads holds what the local devices report, game_pads what
    // the game is given to read. The main loop publishes into the first; the blank hook receives
    // both.
    pad_slots_init(objects.host_pads, 2, multitap ? 4 : 1);
    pad_slots_init(objects.game_pads, 2, multitap ? 4 : 1);
    publish_local_pads(objects.host_pads, objects.gamepads.get(), multitap_mode);
    const PadPortSlot first = pad_port_slot(0, multitap_mode);
    // The first pad gets a starting state before the provider is installed, so the game does not
    // begin with an unpublished slot.
    pad_slot_publish(objects.game_pads, first.port, first.slot, pad_state_init(1));
    runtime->set_pad_input_provider(&objects.game_pads.interface());

    BlankInputHook::Setup blank;
    // Being set is enough to switch the skip on. Text that does not start with a number parses as
    // 0.
    blank.skip_enabled = env_has_value("QOR_MOVIE_SKIP_AFTER");
    if (blank.skip_enabled)
        blank.skip_after = std::strtoull(env_text("QOR_MOVIE_SKIP_AFTER").c_str(), nullptr, 10);
    blank.trace_vibration = env_switch_on("QOR_TRACE_PAD_ACT");
    blank.multitap_mode = multitap_mode;
    blank.game_pads = &objects.game_pads;
    blank.host_pads = &objects.host_pads;
    blank.script = objects.script_player.get();
    // The lambdas capture the plain pointer because the unique_ptr is moved into shut_down later;
    // the object itself stays where it is.
    GameRuntime* rt_for_hook = runtime.get();
    blank.request_stop = [rt_for_hook] { rt_for_hook->request_stop(); };
    blank.host_log = rs.verbose;
    // Without a session these fields keep their defaults. A network error found by the hook lands
    // in rs.net_error, from which shut_down makes its message.
    if (objects.session) {
        blank.session = objects.session.get();
        blank.players = objects.start.players;
        blank.hash_interval = 120;
        blank.rdram = [rt_for_hook] { return rt_for_hook->rdram(); };
        blank.stop = [] { return stop_signal().load() != 0; };
        blank.net_error = &rs.net_error;
    }
    blank.write_shot = [&links](const std::string& name) { return links.write_shot(name); };
    blank.write_gs_dump = [&links](const std::string& name, uint32_t frames) {
        return links.write_gs_dump(name, frames);
    };
    blank.write_capture = [&links](const std::string& name, uint32_t frames) {
        return links.write_capture(name, frames);
    };
    blank.show_message = [&links](const std::string& key, const std::string& text, float seconds) {
        return links.show_message(key, text, seconds);
    };
    // blank is moved from here, so everything the hook needs must be set above.
    objects.blank_hook = std::make_unique<BlankInputHook>(std::move(blank));
    BlankInputHook* hook = objects.blank_hook.get();
    // The links call through a raw pointer into objects, which therefore has to live as long as
    // blanks can arrive.
    links.set_per_blank_hook([hook](uint64_t n) { (*hook)(n); });

    // An online game binds the sound library even when sound is switched off. Failing to bind it
    // ends the run only if the sound option was given explicitly.
    if (o.sound || play.online) {
        std::string path, error;
        if (!links.bind_spu2(o.spu2_dir, path, error)) {
            log_printf(stderr, "%s\n", error.c_str());
            if (o.sound_given) {
                return objects.fail(3);
            }
            log_printf(stderr, "[qor] no SPU2 library: running without sound (--sound off silences this)\n");
            // The WAV would be the library's output: without it no file is made, and the user should know.
            if (!o.wav_path.empty())
                log_printf(stderr, "[qor] --wav %s: no WAV is written without the SPU2 library\n",
                           o.wav_path.c_str());
        } else {
            if (rs.verbose) log_printf(stderr, "[qor] SPU2 library: %s\n", path.c_str());
            SoundSettings sound;
            sound.wav_path = o.wav_path;
            // A headless run opens no audio device unless QOR_AUDIO_DEVICE is 1, though it can
            // still be given a WAV path.
            sound.device = !o.headless || env_text("QOR_AUDIO_DEVICE") == "1";
            sound.prebuffer_frames = audio_prebuffer_frames(audio_target_ms());
            sound.iop_thread = env_text("QOR_IOP_THREAD") == "1";
            // Unlike a library that cannot be bound, one that is bound but does not start always
            // ends the run.
            if (!links.start_sound(sound, error)) {
                log_printf(stderr, "[qor] %s\n", error.c_str());
                return objects.fail(2);
            }
        }
    }

    const int vu_engine = read_vu1_engine_setting();
    // Engine 0 means the runtime's own interpreter was chosen, so no library is looked for and no
    // warning appears.
    if (vu_engine != 0) {
        std::string path, error;
        if (!links.bind_vu(o.vu_dir, path, error)) {
            log_printf(stderr,
                       "%s\n[qor-vu] warning: no VU1 library; the runtime's own VU1 interpreter runs instead (it "
                       "gives up on the menus; QOR_VU1=runtime silences this)\n",
                       error.c_str());
        } else {
            links.start_vu(vu_engine, *runtime);
            if (rs.verbose)
                log_printf(stderr, "[qor] VU1 library: %s (%s)\n", path.c_str(), vu1_engine_name(vu_engine));
        }
    }

    if (game.needs_elf) {
        start_warmup(o.elf_path);
        if (!runtime->load_elf(o)) {
            log_printf(stderr, "[qor] cannot load the ELF %s\n", o.elf_path.c_str());
            return objects.fail(4);
        }
    }
    // An optional step of the game's own. It sees the ELF loaded but runs before the game thread
    // exists, so it can still change the runtime undisturbed.
    if (game.after_load && !game.after_load(*runtime, o, game.after_load_context)) {
        log_printf(stderr, "[qor] the game setup failed\n");
        return objects.fail(4);
    }

    const std::string cards = memory_card_folder(o, user, play.online);
    // Setting the path arms the deletion in ~RunFolder. It must stay limited to online play, or a
    // local player's saves would be removed at exit.
    if (play.online) objects.own_folder.path = cards;
    // Only a warning: the game still starts, but without working cards.
    if (const std::string problem = memory_card_folder_problem(cards); !problem.empty())
        log_printf(stderr,
                   "[qor] memory cards: the folder %s %s: the game can neither load nor save; give --mc-dir a "
                   "folder you can write to\n",
                   cards.c_str(), problem.c_str());
    runtime->set_memory_card((fs::path(cards) / "mc0").string());
    if (rs.verbose) log_printf(stderr, "[qor] memory cards in %s\n", cards.c_str());

    // From here the game thread runs beside this one, so the set-up above must be complete.
    if (!runtime->start_execution()) {
        log_printf(stderr, "[qor] the game thread could not be started\n");
        return objects.fail(4);
    }
    rs.headless = o.headless;
    rs.rumble = play.rumble;
    rs.multitap_mode = multitap_mode;
    // Borrowed pointers: objects stays in scope through the loop and the shut-down.
    rs.gamepads = objects.gamepads.get();
    rs.host_pads = &objects.host_pads;
    rs.game_pads = &objects.game_pads;
    rs.seconds = o.seconds;
    // Tells the loop whether to wait for the GS to open before it counts --seconds.
    rs.gs_link = links.has_gs_host();
    if (objects.session) {
        rs.online_names = online_player_names(*objects.session, objects.start);
        rs.online = true;
    }
    // Taken before the move below. It stays valid inside shut_down until the owner passed along
    // with it is reset, and must not be used afterwards.
    GameRuntime& rt = *runtime;
    run_main_loop(rs, rt, links, window.get());
    return shut_down(rs, rt, links, std::move(runtime));
}

} // namespace qor_host
