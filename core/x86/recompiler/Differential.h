#pragma once
// Runs guest code block by block on both EE providers from the same state and stops at the first block
// whose registers, FPU record or stored memory differ between them.

#include "common/Types.h"

#include <string>

struct EeDifferentialResult {
    bool differs = false;
    std::string difference; // the first difference, in words
    u64 blocks_checked = 0;
    u64 blocks_unchecked = 0; // blocks with side effects outside RAM, run on the recompiler alone
};

// The recompiler must have been selected with step_blocks set. Runs until an exit request or a difference.
EeDifferentialResult EeRunDifferential();
