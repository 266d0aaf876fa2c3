#pragma once
// The process's base settings layer for the core's tests: installed once, before anything reads it.

#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"

namespace core_test {

inline MemorySettingsInterface& base_settings() {
    static MemorySettingsInterface b;
    static const bool installed = [] {
        if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&b);
        return true;
    }();
    (void)installed;
    return b;
}

} // namespace core_test
