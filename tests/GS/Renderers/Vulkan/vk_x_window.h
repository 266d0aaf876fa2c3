#pragma once
// A mapped X window of the test's own on the current display, and its description as the host's render
// window, for the device tests that present.

#include "common/RenderWindow.h"

#include <X11/Xlib.h>

class VkTestXWindow {
public:
    VkTestXWindow(unsigned w, unsigned h) : display(XOpenDisplay(nullptr)) {
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, w, h, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~VkTestXWindow() {
        if (window) XDestroyWindow(display, window);
        if (display) XCloseDisplay(display);
    }
    VkTestXWindow(const VkTestXWindow&) = delete;
    VkTestXWindow& operator=(const VkTestXWindow&) = delete;

    RenderWindowInfo Info(unsigned w, unsigned h) const {
        RenderWindowInfo wi;
        wi.type = RenderWindowInfo::Type::X11;
        wi.display_connection = display;
        wi.window_handle = reinterpret_cast<void*>(window);
        wi.surface_width = w;
        wi.surface_height = h;
        return wi;
    }

    Display* const display;
    Window window = 0;
};
