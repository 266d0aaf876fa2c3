// What the tool's host hooks ask of the tool itself; installed by main for the run.
#pragma once

#include <functional>

namespace qor_fsui {

struct HostServices {
    std::function<void()> save_settings;
    std::function<void()> rescan_games;
    std::function<bool()> is_fullscreen;
    std::function<void(bool)> set_fullscreen;
    std::function<void()> quit;
};

// Null removes them; the hooks then do nothing.
void InstallHostServices(HostServices* services);

} // namespace qor_fsui
