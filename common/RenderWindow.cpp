#include "common/RenderWindow.h"

namespace {

// Written by the open call and read by the device it creates, both on the thread that opens the library.
std::optional<RenderWindowInfo>& stored_window() {
    static std::optional<RenderWindowInfo> window;
    return window;
}

} // namespace

std::optional<RenderWindowInfo> Host::AcquireRenderWindow() {
    const auto& w = stored_window();
    return w ? *w : RenderWindowInfo{};
}

void Host::StoreRenderWindow(const std::optional<RenderWindowInfo>& window) { stored_window() = window; }
