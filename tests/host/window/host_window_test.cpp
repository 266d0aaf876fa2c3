/*
 * Checks how a window reports its size, its fullscreen state and its native handles, first through
 * HostWindow and then through gs_window_handles_from alone. The HostWindow tests cover an object
 * that was never opened and one opened on SDL's dummy driver, so neither needs a display. The
 * table test passes hand-made facts straight to the conversion, which lets one machine cover the
 * X11, Wayland and Win32 branches.
 */
#include "host/window/host_window.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qor_host;

namespace {

TEST(HostWindow, WithoutAWindow) {
    HostWindow none;
    GsWindowHandles handles;
    std::string error;
    EXPECT_FALSE(none.gs_window(handles, error));
    EXPECT_EQ(error, "no window");
    // Start away from zero, so the checks below prove that size_in_pixels writes both values even
    // with no window.
    int w = 7, h = 7;
    none.size_in_pixels(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    none.toggle_fullscreen(); // no effect, no crash
}

TEST(HostWindow, DummyDriverWindow) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The driver variable is set before open, since SDL reads it when its video subsystem starts.
    HostWindow window;
    std::string error;
    ASSERT_TRUE(window.open("Ombrelune", 1280, 896, error)) << error;
    int w = 0, h = 0;
    window.size_in_pixels(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 896);
    EXPECT_FALSE(window.flags().fullscreen);
    // Two toggles must cancel out; the state between them is not checked.
    window.toggle_fullscreen();
    window.toggle_fullscreen();
    EXPECT_FALSE(window.flags().fullscreen);
    GsWindowHandles handles;
    EXPECT_FALSE(window.gs_window(handles, error));
    EXPECT_EQ(error,
              "the GS cannot draw into a window of the SDL video driver 'dummy' (supported: x11, wayland, "
              "windows)");
}

} // namespace

namespace {

// Only the addresses matter: they give distinct non-null pointers that the test compares and never
// reads through.
int display_token, surface_token, hwnd_token;

TEST(GsWindowHandles, ByVideoDriver) {
    struct Row {
        NativeWindowFacts facts;
        // Expected window_system: 1 for X11, 2 for Wayland, 3 for Win32, and 0 where the row
        // fails.
        uint32_t system;
        void* display;
        // The X11 window id, or the Wayland surface or Win32 handle pointer as an integer.
        uint64_t window;
        // Empty means the conversion must succeed.
        const char* error;
    };
    const auto facts = [](const char* driver, bool props, void* xd, uint64_t xw, void* wd, void* ws, void* hwnd) {
        NativeWindowFacts f;
        f.driver = driver;
        f.have_properties = props;
        f.x11_display = xd;
        f.x11_window = xw;
        f.wayland_display = wd;
        f.wayland_surface = ws;
        f.win32_window = hwnd;
        return f;
    };
    void* const d = &display_token;
    void* const s = &surface_token;
    void* const h = &hwnd_token;
    // The failing rows also fix the rules: driver names are case-sensitive ("X11" is refused), and
    // missing properties fail even when the display and window are filled in.
    const Row rows[] = {
        {facts("x11", true, d, 0x400007, nullptr, nullptr, nullptr), 1, d, 0x400007, ""},
        {facts("x11", true, d, 0, nullptr, nullptr, nullptr), 0, nullptr, 0, "SDL gave no X11 display or window"},
        {facts("x11", true, nullptr, 5, nullptr, nullptr, nullptr), 0, nullptr, 0,
         "SDL gave no X11 display or window"},
        {facts("X11", true, d, 5, nullptr, nullptr, nullptr), 0, nullptr, 0,
         "the GS cannot draw into a window of the SDL video driver 'X11' (supported: x11, wayland, windows)"},
        {facts("wayland", true, nullptr, 0, d, s, nullptr), 2, d, reinterpret_cast<uintptr_t>(s), ""},
        {facts("wayland", true, nullptr, 0, d, nullptr, nullptr), 0, nullptr, 0,
         "SDL gave no Wayland display or surface"},
        {facts("windows", true, nullptr, 0, nullptr, nullptr, h), 3, nullptr, reinterpret_cast<uintptr_t>(h), ""},
        {facts("windows", true, nullptr, 0, nullptr, nullptr, nullptr), 0, nullptr, 0,
         "SDL gave no Win32 window handle"},
        {facts("x11", false, d, 5, nullptr, nullptr, nullptr), 0, nullptr, 0, "SDL gave no window properties"},
        {facts(nullptr, true, d, 5, nullptr, nullptr, nullptr), 0, nullptr, 0, "SDL gave no window properties"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.facts.driver ? r.facts.driver : "(none)");
        // A failure leaves the record as it was; Win32 clears an earlier display.
        GsWindowHandles handles;
        handles.display = r.error[0] ? nullptr : &surface_token;
        std::string error = "stale";
        EXPECT_EQ(gs_window_handles_from(r.facts, handles, error), r.error[0] == 0);
        if (r.error[0]) {
            EXPECT_EQ(error, r.error);
        }
        EXPECT_EQ(handles.window_system, r.system);
        if (r.error[0] == 0) EXPECT_EQ(handles.display, r.display);
        EXPECT_EQ(handles.window, r.window);
    }
}

} // namespace
