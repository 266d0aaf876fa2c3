// Cutting very long functions into pieces that the build compiles apart.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <vector>

namespace kiro {

// The functions with each translated one of more than `limit` instructions cut into pieces of at most that
// many; the first piece keeps the function's name. A piece goes on into the next as into another function
// (the entries of the pieces are found afterwards like those of any function). A cut never falls on or right
// after a delay slot, and where a piece allows it, outside the function's loops; a stretch with no such
// place stays whole.
std::vector<GuestFunction> cut_long_functions(const ProgramAnalysis& analysis, uint32_t limit);

} // namespace kiro
