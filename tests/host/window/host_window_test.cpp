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
    int w = 7, h = 7;
    none.size_in_pixels(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    none.toggle_fullscreen(); // no effect, no crash
}

TEST(HostWindow, DummyDriverWindow) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    HostWindow window;
    std::string error;
    ASSERT_TRUE(window.open("Ombrelune", 1280, 896, error)) << error;
    int w = 0, h = 0;
    window.size_in_pixels(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 896);
    EXPECT_FALSE(window.flags().fullscreen);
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
