#pragma once
// The byte ranges of micro memory a cached program was compiled from, with a copy of their words, so
// that the program is found again only while micro memory still holds them.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Opens a range at `address` (a block starts there) or closes the front range there (the block's code
// ends before it). Addresses are bytes of micro memory.
void setupProgramRange(VuRecState& s, s32 address, bool open);

}  // namespace qor::vu::rec
