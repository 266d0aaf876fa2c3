/*
 * Builds a table of named states, each a function that brings a SetupModel to one setup screen by
 * calling its methods with fixed numbers. Many states choose the demo disc, apply a finished check
 * and then report progress; the helpers above the table hold those shared openings. The fake
 * engine carries the system figures, which a state may change before it gives them to the model.
 * The browser states work on the shared disc_browser(), which is not part of the model, so what
 * they open stays open until something closes it.
 */
#include "host/screens/setup_demo.h"

#include "host/screens/setup_screen.h"
#include "host/screens/window_signals.h"
#include "setup/browser/disc_browser.h"
#include "setup/view/setup_view.h"

namespace qor_host {
using namespace qor_setup;

// Has external linkage so that code elsewhere can set it. It is null until then, and
// ready-after-preparing passes it to set_window_title as it stands.
SDL_Window* demo_window = nullptr;

namespace {

constexpr const char* kDemoDisc = "/home/demo/Downloads/ombrelune.iso";
constexpr const char* kFoundDescription = "English, Japanese voices (Lune patch, 2023-09-07)";
constexpr const char* kCheckedVariant = "English, Japanese voices (Lune patch, 2023-09-03)";
// 3 x 1024^3 bytes, well below the 12 GiB that the fake engine gives as needed.
constexpr uint64_t kThreeGiB = 3221225472ULL;

void choose_demo_disc(SetupModel& m) {
    m.choose_image(kDemoDisc);
}

// Ends the check with ok set whatever the code is: the states pass 0 for a plain disc and 17 for
// decision-modified. The requests the model has queued are taken and dropped, since no back end
// runs here to carry them out.
void apply_demo_check(SetupModel& m, uint16_t code) {
    ImageCheck check;
    check.ok = true;
    check.image_key = "demo";
    check.variant = kCheckedVariant;
    check.code = code;
    m.apply_check_result(check);
    m.take_requests();
}

// With through_model the model raises its own requests; without it the queue is emptied first and
// the browse request goes straight to the screen code. The loop then does a controller's work and
// hands over whatever the model has queued.
void open_demo_browser(SetupModel& m, bool through_model) {
    if (through_model) {
        m.open_browser();
    } else {
        m.take_requests();
        setup_screen_handle_action(m, {kActionBrowseDiscs, ""});
    }
    for (const ActionRequest& r : m.take_requests()) setup_screen_handle_action(m, r);
}

// Repeats the whole list, so {down, activate} twice means down, activate, down, activate. The
// commands go straight to the browser, past the model's own navigation.
void press_browser_keys(const std::vector<NavCommand>& commands, int times) {
    for (int i = 0; i < times; ++i)
        for (NavCommand c : commands) disc_browser().command(c);
}

// The decision states for space, battery and memory make these same two calls but set the system
// info first; here the model keeps the info it has.
void preparing_start(SetupModel& m, FakePrepareEngine&) {
    choose_demo_disc(m);
    apply_demo_check(m, 0);
}

void preparing_build(SetupModel& m, FakePrepareEngine& e) {
    preparing_start(m, e);
    // At fraction 0.6 the time left is (1 - 0.6) x 600 = 240 seconds. The stop-confirm and
    // disk-full states build on this point.
    e.report(m, 2, 0.6, 1876, 3000);
}

} // namespace

FakePrepareEngine::FakePrepareEngine() {
    // 48 GiB free against 12 GiB needed. The constructor touches no model: a state that wants
    // these figures shown must call set_system_info itself.
    info.free_bytes = 51539607552ULL;
    info.needed_bytes = 12884901888ULL;
    info.location = "/home";
    info.threads = 8;
    info.estimate_seconds = 600.0;
    info.estimate_spread = 0.1;
}

void FakePrepareEngine::report(SetupModel& model, int32_t step, double fraction, uint32_t done, uint32_t total) {
    Progress p;
    p.step = step;
    p.fraction = fraction;
    p.done_count = done;
    p.total_count = total;
    // Falls in a straight line with the fraction: 0.95 leaves 30 seconds and 1.0 leaves none.
    p.seconds_left = (1 - fraction) * info.estimate_seconds;
    model.apply_progress(p);
}

std::vector<Demo> demo_states(bool on_battery) {
    using M = SetupModel;
    using E = FakePrepareEngine;
    return {
        {"welcome", [](M&, E&) {}},
        {"welcome-found", [](M& m, E&) { m.set_found_discs({{kDemoDisc, kFoundDescription}}); }},
        {"welcome-offer-checking", [](M& m, E&) { m.set_search_status(kDemoDisc, 0.4); }},
        {"welcome-low-space",
         [](M& m, E& e) {
             // The change stays in the engine passed in, so a caller that reuses one engine
             // carries the 3 GiB into the next state.
             e.info.free_bytes = kThreeGiB;
             m.set_system_info(e.info);
         }},
        {"checking-start", [](M& m, E&) { choose_demo_disc(m); }},
        {"checking-half",
         [](M& m, E&) {
             choose_demo_disc(m);
             m.set_check_progress(0.5, 2.0);
         }},
        {"decision-modified",
         [](M& m, E&) {
             choose_demo_disc(m);
             apply_demo_check(m, 17);
         }},
        {"decision-space",
         [](M& m, E& e) {
             e.info.free_bytes = kThreeGiB;
             m.set_system_info(e.info);
             choose_demo_disc(m);
             apply_demo_check(m, 0);
         }},
        {"decision-battery",
         [on_battery](M& m, E& e) {
             // on_battery is captured by value because this function has returned by the time the
             // state runs.
             e.info.on_battery = on_battery;
             m.set_system_info(e.info);
             choose_demo_disc(m);
             apply_demo_check(m, 0);
         }},
        {"decision-low-memory",
         [](M& m, E& e) {
             e.info.low_memory = true;
             m.set_system_info(e.info);
             choose_demo_disc(m);
             apply_demo_check(m, 0);
         }},
        {"preparing-start", preparing_start},
        {"preparing-copy",
         [](M& m, E& e) {
             preparing_start(m, e);
             e.report(m, 0, 0.05, 0, 0);
         }},
        {"preparing-translate",
         [](M& m, E& e) {
             preparing_start(m, e);
             e.report(m, 1, 0.2, 0, 0);
         }},
        {"preparing-build", preparing_build},
        {"preparing-verify",
         [](M& m, E& e) {
             preparing_start(m, e);
             e.report(m, 3, 0.95, 0, 0);
         }},
        {"preparing-stop-confirm",
         [](M& m, E& e) {
             preparing_build(m, e);
             m.request_close();
         }},
        {"ready-after-preparing",
         [](M& m, E& e) {
             preparing_start(m, e);
             for (int i = 0; i < 4; ++i) {
                 // Reports 0, 750, 1500 and 2250 of 3000 at fractions 0 to 0.75, and sets the
                 // title after each one, so the title goes through the whole run before the last
                 // report ends it.
                 e.report(m, 2, 0.25 * i, 750u * uint32_t(i), 3000);
                 set_window_title(demo_window, build_setup_view(m));
             }
             e.report(m, 4, 1.0, 0, 0);
         }},
        {"resume", [](M& m, E&) { m.show_resume(37, 380.0); }},
        {"error-e08-incomplete-disc",
         [](M& m, E&) {
             choose_demo_disc(m);
             m.show_error(8, {{"have", "3.1"}, {"total", "4.2"}});
         }},
        {"error-e31-disk-full",
         [](M& m, E& e) {
             preparing_build(m, e);
             m.show_error(31, {{"gb", "1.5"}});
         }},
        {"error-e50-program-files",
         [](M& m, E& e) {
             preparing_start(m, e);
             m.show_error(50, {});
         }},
        {"browser-places", [](M& m, E&) { open_demo_browser(m, false); }},
        {"browser-iso-focused",
         [](M& m, E&) {
             open_demo_browser(m, false);
             press_browser_keys({kNavActivate}, 1);
             press_browser_keys({kNavDown}, 4);
         }},
        {"browser-scrolled",
         [](M& m, E&) {
             open_demo_browser(m, false);
             press_browser_keys({kNavActivate}, 1);
             press_browser_keys({kNavDown}, 14);
         }},
        {"browser-e02-fallback",
         [](M& m, E&) {
             open_demo_browser(m, true);
             press_browser_keys({kNavDown, kNavActivate}, 1);
             press_browser_keys({kNavDown}, 1);
         }},
    };
}

} // namespace qor_host
