// Apart from the configuration's own files: the shown names go through the host's translation, which only
// the programs with a host link.
#include "common/ConfigSyncMode.h"

#include "common/Host.h"

#include <iterator>

namespace {

constexpr const char* kNames[] = {"Disabled", "TimeStretch"};
constexpr const char* kDisplayNames[] = {"Disabled (Noisy)", "TimeStretch (Recommended)"};

} // namespace

std::optional<u8> ParseSyncMode(std::string_view name) {
    for (u8 i = 0; i < std::size(kNames); i++)
        if (name == kNames[i]) return i;
    return std::nullopt;
}

const char* GetSyncModeDisplayName(u8 mode) {
    return mode < std::size(kDisplayNames) ? Host::TranslateCStr("ZamrixConfig", kDisplayNames[mode]) : "";
}
