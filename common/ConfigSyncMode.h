#pragma once
// The audio synchronisation mode's names beside the stored one (ZamrixConfig::SPU2Options::GetSyncModeName):
// the stored name read back, and the name shown to the user.

#include "common/Types.h"

#include <optional>
#include <string_view>

// "Disabled" 0, "TimeStretch" 1, compared exactly; nullopt for any other text.
std::optional<u8> ParseSyncMode(std::string_view name);
// "Disabled (Noisy)" or "TimeStretch (Recommended)", translated in the context "ZamrixConfig"; the empty text
// out of range.
const char* GetSyncModeDisplayName(u8 mode);
