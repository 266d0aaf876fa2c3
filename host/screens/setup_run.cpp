/*
 * Runs the setup screens in a window until the user plays or quits. setup_run finds the user
 * folder, takes the setup lock, creates the back end and the window, and then leaves the work to
 * run_screens. There each pass feeds events to the model, updates the controller, builds a view
 * from the model and draws it unless nothing has changed. The name that setup_frame_name gives a
 * frame paces the script, the trace and the screenshots. Environment variables switch these on.
 */
#include "host/screens/setup_run.h"

#include "host/app/stop_signal.h"
#include "host/app/user_folder.h"
#include "host/screens/setup_screen.h"
#include "host/screens/setup_window.h"
#include "host/screens/window_signals.h"
#include "setup/browser/disc_browser.h"
#include "setup/driver/real_backend.h"
#include "setup/prepare/setup_lock.h"
#include "setup/records/prepared_lookup.h"

#include <imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace qor_host {
namespace fs = std::filesystem;
using namespace qor_setup;
namespace {

constexpr uint32_t kFrameSleepMs = 16;
// Quiet frames (no input, nothing running, no script step due) before the loop waits for input.
constexpr int kQuietFramesBeforeWaiting = 3;
// Bounds the wait so that the controller, the stop signal and the elapsed seconds are still looked
// at about twice a second when no input comes.
constexpr int kIdleWaitMs = 500;

// Reads the leading number, so "12abc" gives 12. An unset or empty variable, or text with no
// number at its start, gives the fallback.
int env_int(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text ? int(value) : fallback;
}

// An empty shots folder means no screenshots, frames is how long a screen must hold before a
// script step, and a negative quit_at turns the timed quit off.
struct RunSettings {
    fs::path shots;
    int frames = 180;
    std::vector<ScriptStep> script;
    bool trace = false;
    int quit_at = -1;
};

RunSettings read_settings() {
    RunSettings s;
    if (const char* shots = std::getenv("QOR_SETUP_SHOTS"); shots != nullptr && *shots != '\0') {
        s.shots = shots;
        std::error_code ec;
        // A folder that cannot be made does not stop the run; write_shot reports the pictures that
        // then fail.
        fs::create_directories(s.shots, ec);
    }
    s.frames = std::max(env_int("QOR_SETUP_FRAMES", 180), 1);
    s.script = parse_setup_script(std::getenv("QOR_SETUP_SCRIPT"));
    s.trace = std::getenv("QOR_TRACE_SETUP") != nullptr;
    s.quit_at = env_int("QOR_SETUP_QUIT_AT", -1);
    return s;
}

// Number 3 and screen "welcome-offer" give "03-welcome-offer.png". A failure is printed and the
// run goes on.
void write_shot(SetupWindow& shell, const fs::path& folder, int number, const std::string& screen) {
    char name[96];
    std::snprintf(name, sizeof name, "%02d-%s.png", number, screen.c_str());
    std::string error;
    if (!save_renderer_png(shell.renderer, folder / name, shell.width, shell.height, error))
        std::fprintf(stderr, "[qor] setup: cannot write %s\n", name);
}

// The frame loop until an end is asked; a prepare still running is stopped (its markers stay for the next
// start). was_busy tells whether it was.
SetupEnd run_screens(SetupWindow& shell, RealBackend& backend, SetupModel& model, bool& was_busy) {
    const RunSettings settings = read_settings();
    SetupController controller(&model, &backend, [&model](const ActionRequest& action) {
        return setup_screen_handle_action(model, action);
    });
    controller.start();

    size_t next_step = 0;
    int unchanged = 0, shot = 0, quiet = 0;
    std::string last_traced, last_screen;
    View last_view;
    int32_t end = kSetupGoesOn;
    while (end == kSetupGoesOn) {
        const bool script_waits = next_step < settings.script.size();
        // Nothing changes while the user does nothing: wait for input instead of drawing the same frame.
        if (quiet >= kQuietFramesBeforeWaiting && !script_waits) SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
        bool input = false;
        SDL_Event event;
        // The wait above was given no event to fill, so whatever woke it is still in the queue and
        // is handled here.
        while (SDL_PollEvent(&event)) {
            input = true;
            ImGui_ImplSDL2_ProcessEvent(&event);
            setup_screen_handle_event(model, event);
        }
        // An end asked by the controller wins: the checks below turn the answer into a quit only
        // while it still says to go on.
        int32_t asked = controller.update();
        // A signal closes the window as QUIT does (a prepare still running stops below); so does --seconds
        // while the window waits for a user, but a setup script leads to PLAY, where the game's seconds
        // count.
        if (const ScreenStop stop = screen_stop();
            asked == kSetupGoesOn &&
            (stop == ScreenStop::signal || (stop == ScreenStop::seconds && settings.script.empty()))) {
            if (stop == ScreenStop::seconds) std::printf("[qor] setup: --seconds elapsed\n");
            asked = kSetupQuit;
        }
        // quit_at is a percentage: 40 quits on the first pass that sees a running prepare at
        // fraction 0.4 or more. Other jobs do not count.
        if (settings.quit_at >= 0 && asked == kSetupGoesOn) {
            const PrepareStatus status = backend.job.snapshot();
            if (status.busy && status.mode == kModePrepare && status.progress.fraction * 100 >= settings.quit_at)
                asked = kSetupQuit;
        }
        const View view = build_setup_view(model);
        const bool browser_open = disc_browser().open();
        const std::string screen = setup_frame_name(view, browser_open);
        // Counts passes with the same frame name, so progress moving within one screen does not
        // reset it. With the default of 180 frames and 16 ms of sleep a step waits about three
        // seconds.
        unchanged = screen == last_screen ? unchanged + 1 : 0;
        if (next_step < settings.script.size() && unchanged >= settings.frames &&
            (settings.script[next_step].now || !controller.busy)) {
            // The view was built before this step, so its effect shows on the next pass. Resetting
            // the count gives the following step its full wait again.
            apply_script_step(model, settings.script[next_step]);
            ++next_step;
            unchanged = 0;
        }
        // A wait that brought nothing new draws nothing: the window keeps the frame it shows.
        const bool idle = quiet >= kQuietFramesBeforeWaiting && !script_waits && !input && !controller.busy &&
                          model.requests.empty() && view == last_view && screen == last_screen;
        if (idle) {
            // The end must be stored before continue: a stop signal brings no input, so the loop
            // can be idle when it is asked to quit. quiet keeps its value, so the next pass waits
            // again.
            set_window_title(shell.window, view);
            end = asked;
            continue;
        }
        shell.begin_frame(!settings.script.empty());
        setup_screen_draw(model, view);
        set_window_title(shell.window, view);
        shell.render();

        // The card id is added so that two errors on the same screen are traced apart; screenshots
        // go by the screen name alone.
        const std::string traced = view.card_open ? screen + " " + view.card.id : screen;
        if (traced != last_traced) {
            last_traced = traced;
            if (settings.trace) std::printf("[qor] setup screen: %s\n", traced.c_str());
        }
        const bool changed = screen != last_screen || view != last_view;
        last_view = view;
        if (screen != last_screen) {
            last_screen = screen;
            // Taken before SDL_RenderPresent, after which SDL does not promise that the drawn
            // pixels can still be read.
            if (!settings.shots.empty()) write_shot(shell, settings.shots, ++shot, screen);
        }
        SDL_RenderPresent(shell.renderer);
        SDL_Delay(kFrameSleepMs);
        // Any input, change, running job or open request starts the count again, so the loop waits
        // only after three drawn frames in a row without them.
        quiet = input || changed || controller.busy || !model.requests.empty() ? 0 : quiet + 1;
        end = asked;
    }

    // Read before stop(), which would otherwise hide that a prepare was running; setup_run uses it
    // for its closing message.
    was_busy = backend.job.snapshot().busy;
    if (was_busy) backend.job.stop();
    disc_browser().close_browser();
    return SetupEnd(end);
}

} // namespace

// The suffixes keep this order, as in "welcome-offer-browser". The offer is recognised by the
// label of the first row, so a new wording there must be changed here too.
std::string setup_frame_name(const View& view, bool browser_open) {
    const char* base = setup_screen_name(SetupScreen(view.screen));
    std::string name = *base != '\0' ? base : "screen";
    if (view.card_open) name += "-error";
    if (!view.rows.empty() && view.rows.front().label == "USE THIS DISC") name += "-offer";
    if (browser_open) name += "-browser";
    return name;
}

// Sends a script step down the same path as real input: a drop becomes an SDL event, and a command
// is offered to the browser before the model. The event borrows the path text, which has to live
// only through the call.
void apply_script_step(SetupModel& model, const ScriptStep& step) {
    if (step.kind == kStepDrop) {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = const_cast<char*>(step.path.c_str());
        setup_screen_handle_event(model, event);
        return;
    }
    if (!disc_browser().take_command(model, step.action, false)) model.navigate(step.action);
}

SetupEnd setup_run(const InstallLayout& layout, const SetupRunOptions& options, bool* could_not_start) {
    // Set first so that each early return below reports a failed start; it is cleared just before
    // the screens run.
    if (could_not_start) *could_not_start = true;
    uint16_t error = 0;
    const UserFolders folders = user_folder_paths(user_data_dir(), &error);
    if (error != 0) {
        std::fprintf(stderr, "[qor] the user folder is not usable (error %d)\n", int(error));
        return kSetupQuit;
    }
    SetupLockRefusal refusal;
    // Held in a local until this function returns, so it covers the back end and the window. A
    // refusal is either another holder or a folder problem described in its text.
    std::optional<SetupLock> lock = acquire_setup_lock(folders.prepare_root, &refusal);
    if (!lock && refusal.held) {
        std::fprintf(stderr, "[qor] another copy of the program is preparing the game\n");
        return kSetupQuit;
    }
    if (!lock) {
        std::fprintf(stderr, "[qor] the user folder is not usable: %s\n", refusal.text.c_str());
        return kSetupQuit;
    }
    // Declared before the window so that the window closes first and the back end's jobs end after it.
    RealBackend backend({layout, folders.prepare_root, options.program_version}, options.has_avx2);
    SetupModel model;
    bool was_busy = false;
    SetupEnd end = kSetupQuit;
    {
        SetupWindow shell("setup", true);
        if (!shell.ok()) return kSetupQuit;
        // Only a scripted run may go on where nobody sees the window: a user would wait for good.
        if (SetupWindow::unseen() && std::getenv("QOR_SETUP_SCRIPT") == nullptr) {
            std::fprintf(stderr,
                         "[qor] setup: the setup window needs a display, and there is none (DISPLAY or "
                         "WAYLAND_DISPLAY is not set): prepare the game with  qor --prepare <your disc "
                         "image>  instead\n");
            return kSetupQuit;
        }
        if (could_not_start) *could_not_start = false;
        end = run_screens(shell, backend, model, was_busy);
    }
    // The window is gone by now. A run that ends in PLAY, or that quits with no job running,
    // prints nothing.
    if (end == kSetupQuit && was_busy) {
        std::printf("[qor] setup: closed while preparing; the next start continues\n");
        std::fflush(stdout);
    }
    return end;
}

} // namespace qor_host
