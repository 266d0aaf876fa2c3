/*
 * Runs the start screen from SDL start-up to the result handed back to the caller. Each pass of
 * the loop feeds events to the model, ticks it, takes a view of it and draws that view, unless
 * nothing has changed for a few frames; then it sleeps until an event or a short timeout.
 * Screenshots of the pages, when a folder is set, are read from the finished frame before it is
 * presented. The window and gamepads live in an inner scope so that they are gone before the SDL
 * subsystems are released.
 */
#include "host/screens/start_screen.h"

#include "host/app/stop_signal.h"
#include "host/diag/log_format.h"
#include "net/settings/net_ini.h"
#include "net/start_view/start_screen_view.h"
#include "setup/ui/setup_ui_kit.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qor_host {
namespace {

namespace fs = std::filesystem;
using namespace qor_net;

// Used for both the start and the release. SDL counts subsystem starts, so every return after a
// successful start must release these flags once.
constexpr uint32_t kInitFlags = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER;
constexpr double kFadeSeconds = 0.15;
constexpr uint32_t kFrameMs = 16;
// Quiet frames (no input, the same picture) before the loop waits for events; the network's news and a signal
// are looked at after each wait.
constexpr int kQuietFramesBeforeWaiting = 3;
constexpr int kIdleWaitMs = 100;

// The gamepads opened while the screen runs, closed with it.
class Gamepads {
public:
    ~Gamepads() {
        for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    }
    void open_all() {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
    }
    void open(int index) {
        if (!SDL_IsGameController(index)) return;
        // A device index can change as pads come and go, so pads are compared by instance id. SDL
        // also announces pads that were present at start, which open_all has already opened;
        // without this check they would be held and counted twice.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        for (SDL_GameController* pad : pads_)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return;
        if (SDL_GameController* pad = SDL_GameControllerOpen(index)) pads_.push_back(pad);
    }
    // An unplugged pad stays in the list until the end, so only those still attached are counted.
    int connected() const {
        int n = 0;
        for (SDL_GameController* pad : pads_) n += SDL_GameControllerGetAttached(pad) ? 1 : 0;
        return n;
    }

private:
    std::vector<SDL_GameController*> pads_;
};

// Every new page once, as "NN-page.bmp".
class PageShots {
public:
    explicit PageShots(fs::path folder) : folder_(std::move(folder)) {}
    bool on() const { return !folder_.empty(); }
    void take(SDL_Renderer* renderer, const StartScreenView& view, int width, int height) {
        const char* page = start_page_name(StartScreenPage(view.page));
        // Identifies what is on screen; an error also includes its text, so two different errors
        // give two pictures. Only the last signature is kept: leaving a page and coming back to it
        // writes a new file with the next number.
        std::string signature = std::string(page) + "|" + view.title;
        if (view.page == int(StartScreenPage::error)) signature += "|" + view.hint;
        if (signature == last_) return;
        // Stored before the pixels are read, so a failure is logged once and not again on each
        // frame of the same page.
        last_ = signature;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface ||
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) != 0) {
            log_printf(stderr, "[qor] cannot read the screen's pixels: %s\n", SDL_GetError());
            if (surface) SDL_FreeSurface(surface);
            return;
        }
        std::error_code ec;
        // The error code is not looked at here; if the folder is missing, SDL_SaveBMP fails below
        // and that is logged.
        fs::create_directories(folder_, ec);
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s.bmp", ++count_, page);
        const fs::path path = folder_ / name;
        if (SDL_SaveBMP(surface, path.string().c_str()) != 0)
            log_printf(stderr, "[qor] cannot write %s: %s\n", path.string().c_str(), SDL_GetError());
        SDL_FreeSurface(surface);
    }

private:
    fs::path folder_;
    std::string last_;
    int count_ = 0;
};

// The configured folder wins over the environment variable. An empty path turns the screenshots
// off.
fs::path shots_folder(const StartScreenConfig& config) {
    if (!config.screenshot_dir.empty()) return config.screenshot_dir;
    const char* env = std::getenv("QOR_START_SCREEN_SHOT");
    return env ? fs::path(env) : fs::path();
}

WindowPlace place_on_first_display() {
    SDL_Rect usable;
    const bool known = SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0;
    // With no known display the null pointer leaves the centring to SDL.
    return start_window_place(known ? &usable : nullptr, std::getenv("QOR_START_SCREEN_SIZE"));
}

// Changes only the window. The Fullscreen setting in the model, which goes into the result, stays
// as it is.
void toggle_fullscreen(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Any outcome other than quit or online counts as local. hosting and online_players are filled
// only for an online start and otherwise keep their initial values.
void fill_result(const StartScreenModel& m, int local_players, StartScreenResult& r) {
    r.mode = m.outcome == outcome_quit ? start_quit : m.outcome == outcome_online ? start_online : start_local;
    if (r.mode == start_online) {
        r.hosting = m.hosting;
        r.online_players = m.players_at_start;
    }
    r.port = m.port;
    r.name = trim_line(m.name);
    r.address = m.address;
    r.players = m.online_players;
    r.fullscreen = m.fullscreen != 0;
    r.renderer = m.renderer;
    r.upscale = m.upscale;
    r.textures = m.texture_pack;
    r.widescreen = m.widescreen;
    r.vibration = m.vibration;
    r.net_delay = m.net_delay;
    // The keyboard player plus one per attached pad, at most four: two pads give 3, five pads give
    // 4.
    r.local_players = std::min(4, 1 + local_players);
}

} // namespace

StartScreenResult run_start_screen(const StartScreenConfig& config, StartScreenNet* net) {
    StartScreenResult result;
    auto model = std::make_unique<StartScreenModel>();
    init_start_screen_model(*model, net, config);
    PageShots shots(shots_folder(config));

    if (SDL_InitSubSystem(kInitFlags) != 0) {
        log_printf(stderr, "[qor] the start screen could not start SDL: %s\n", SDL_GetError());
        return result;
    }
    const WindowPlace place = place_on_first_display();
    StickLatch stick;
    {
        // No prefix is given, so the window does not log its failures itself; they are reported
        // just below in the start screen's own words.
        SetupWindow shell(nullptr, true, &place);
        if (!shell.ok()) {
            if (shell.failure == SetupWindowFailure::sdl)
                log_printf(stderr, "[qor] the start screen could not start SDL: %s\n", shell.error.c_str());
            else
                log_printf(stderr, "[qor] the start screen could not open a window: %s\n", shell.error.c_str());
            SDL_QuitSubSystem(kInitFlags);
            return result;
        }
        SDL_StartTextInput();
        Gamepads pads;
        pads.open_all();
        uint32_t previous = SDL_GetTicks();
        // Starts as a page that is not drawn, so that the first real page also counts as new and
        // fades in.
        int shown_page = int(StartScreenPage::finished);
        double page_start = 0;
        int quiet = 0;
        StartScreenView last_view;
        std::string last_edit;
        bool running = true;
        while (running) {
            // The null event leaves what arrived in the queue for the poll below. A timeout is no
            // error: the pass goes on so that the model is still ticked.
            if (quiet >= kQuietFramesBeforeWaiting) SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
            bool input = false;
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                input = true;
                ImGui_ImplSDL2_ProcessEvent(&e);
                const StartInput in = start_screen_input(e, stick);
                if (in.toggle_fullscreen) toggle_fullscreen(shell.window);
                if (in.add_gamepad) pads.open(e.cdevice.which);
                for (const int a : in.actions) start_screen_action(*model, a);
                if (!in.text.empty()) start_screen_text_input(*model, in.text);
            }
            // A signal or --seconds leaves as QUIT does; the caller tells them apart.
            if (screen_stop() != ScreenStop::none) model->outcome = outcome_quit;
            const uint32_t now = SDL_GetTicks();
            // Unsigned subtraction stays right even when the millisecond counter wraps to zero.
            const uint32_t elapsed = now - previous;
            previous = now;
            start_screen_tick(*model, int(elapsed));
            const StartScreenView view = start_screen_view(*model);
            if (view.page != shown_page) {
                shown_page = view.page;
                page_start = ImGui::GetTime();
            }
            const bool changed = view != last_view || model->edit != last_edit;
            const bool ends = model->outcome != outcome_running;
            // Nothing new to show, so the frame is skipped. quiet is left as it is, and the next
            // pass waits again. An ending pass is never skipped, so its last frame is drawn before
            // the loop stops.
            if (!input && !changed && !ends && quiet >= kQuietFramesBeforeWaiting) continue;
            last_view = view;
            last_edit = model->edit;
            SDL_GetWindowSize(shell.window, &shell.width, &shell.height);
            ImGui::GetIO().DeltaTime = elapsed > 0 ? float(elapsed) / 1000.0f : 0.001f;
            ImGui_ImplSDLRenderer_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            // Must come before the drawing, since the pages take their sizes and positions from
            // this viewport.
            qor_setup::set_ui_viewport_size(float(shell.width), float(shell.height));
            draw_start_screen(*model, view);
            const double t = ImGui::GetTime() - page_start;
            // No fade while screenshots are taken, or the first frame of a page would be saved
            // dimmed. At 0.05 s of the 0.15 s the dimming is about 0.67.
            const bool fading = !shots.on() && t < kFadeSeconds;
            if (fading) qor_setup::dim_screen(float(1.0 - t / kFadeSeconds));
            shell.render();
            if (shots.on() && view.page != int(StartScreenPage::finished)) {
                int w = 0, h = 0;
                // Pixels are read at the renderer's output size, which can be larger than the
                // window size on a high-DPI display. The read must come before SDL_RenderPresent,
                // after which the back buffer's content is no longer defined.
                SDL_GetRendererOutputSize(shell.renderer, &w, &h);
                shots.take(shell.renderer, view, w, h);
            }
            SDL_RenderPresent(shell.renderer);
            // A fade counts as activity even though the view stays the same; otherwise the loop
            // would start waiting in the middle of it.
            quiet = input || changed || fading ? 0 : quiet + 1;
            if (ends)
                running = false;
            else if (quiet < kQuietFramesBeforeWaiting)
                SDL_Delay(kFrameMs);
        }
        fill_result(*model, pads.connected(), result);
        SDL_StopTextInput();
    }
    SDL_QuitSubSystem(kInitFlags);
    return result;
}

} // namespace qor_host
