// A group's byte and halfword stores merged into word stores where they make whole words.
#pragma once

#include "tools/kiro_recomp/lane_walk.h"

namespace kiro::lane_walk {

// Where a base's stores of a pass are bytes and halfwords alone, in every lane, that store every byte of one to
// four consecutive words once (lanes at least as far apart as those words span) and no other base stores in the
// group: the words made of their lanes' low bits, each one store (which the commit may take four lanes at once).
void merge_narrow_stores(Walk& w);

} // namespace kiro::lane_walk
