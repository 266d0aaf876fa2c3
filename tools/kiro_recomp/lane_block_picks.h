// A side block's writes of one register: only the last one chooses by the block's mask.
#pragma once

#include "tools/kiro_recomp/rotated_loop.h"

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace kiro {

// Each write of a block's result keeps the lanes outside its mask (a choice on the result's chain). Where the
// block writes a register again under the same mask, the writes before the last need no choice: their values
// take a name of their own, which the block reads up to the next write, and the last write chooses over the
// register as the block found it. Nothing outside the block's mask reads the named values: every form the
// block runs is masked by it (the walk's rule that lets a group skip a block no lane takes).
// The block's text is body from `from` on; names counts the walk's names (a new one is lv<n>); last_at (ends of
// registers' last writes in body) follows the text's moves.
void keep_last_picks(std::string& body, size_t from, const std::string& mask, int& names,
                     std::array<size_t, 64>& last_at);

// A block's text in the group's body (from its own instructions to its slot's, where the slot runs under the
// block's mask) and that mask.
struct BlockSpan {
    size_t begin = 0, end = 0;
    std::string mask;
};
// Per block of a rotated pass, the FPU registers whose values no lane outside the block reads again: the lanes
// that skip it go on to later blocks (or the pass's end) that write each before they read it. live_end: the
// registers the group's end or the next pass reads (given back, carried, summed). The block's own writes of
// those need not keep the other lanes. sunk: the shared last instructions run at their blocks' starts (first).
std::vector<uint32_t> dead_beside(const ProgramAnalysis& analysis, const RotatedPass& pass,
                                  const std::set<uint32_t>& sunk, const std::vector<uint32_t>& first,
                                  uint32_t live_end);
// In each block's span, its writes `ld<r> = lane_pick(mask, <value>, ld<r>);` of registers dead beside it
// become `ld<r> = <value>;`. Spans in the body's order; last_at follows the text.
void drop_dead_picks(std::string& body, const std::vector<BlockSpan>& spans, const std::vector<uint32_t>& dead,
                     std::array<size_t, 64>& last_at);

} // namespace kiro
