#pragma once
// A base settings layer in memory for the pages' tests, installed once for the program.
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"

namespace fullscreen_ui_test {

inline MemorySettingsInterface& base_settings() {
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    return base;
}

} // namespace fullscreen_ui_test
