#pragma once
// A dynamic patch: words that, found at an address the EE recompiler is about to compile, are replaced.
// The game database and the patch files' "dpatch" lines both build it.

#include "common/Types.h"

#include <vector>

namespace Patch {

struct DynamicPatchWord {
    u32 offset = 0;
    u32 value = 0;
    bool operator==(const DynamicPatchWord&) const = default;
};

struct DynamicPatch {
    std::vector<DynamicPatchWord> pattern;
    std::vector<DynamicPatchWord> replacement;
    bool operator==(const DynamicPatch&) const = default;
};

} // namespace Patch
