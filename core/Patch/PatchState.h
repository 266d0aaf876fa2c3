#pragma once
// The patch engine's process-wide state, shared by its activation, passes and sources.

#include "core/Patch/Patch.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Patch {

struct EngineState {
    PatchList gamedb_patches, game_patches, cheat_patches;
    std::vector<DynamicPatch> gamedb_dynamic_patches;
    // Pointers into the three lists; null marks the start of a group.
    std::vector<const PatchCommand*> active_patches;
    std::vector<DynamicPatch> active_dynamic_patches;
    std::vector<std::string> enabled_patches, enabled_cheats, newly_enabled_patches, newly_enabled_cheats;
    std::optional<float> override_aspect_ratio;
    std::optional<u8> override_interlace_mode;
    u32 gamedb_count = 0, game_count = 0, cheat_count = 0;
    u32 loaded_crc = 0;
    // Commands already reported for reaching outside memory, so that a continuous one is reported once.
    std::unordered_set<const PatchCommand*> refusals_reported;
};

EngineState& State();

} // namespace Patch
