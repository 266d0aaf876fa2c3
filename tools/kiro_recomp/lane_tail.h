// A rotated pass's last group: where fewer than four passes but the last follow the current one, the lanes of
// those passes run and the others are masked off (their loads made only inside RDRAM, their stores, ticks,
// flags and ways out not taken), so that only the loop's last pass runs in the copy.
#pragma once

#include "tools/kiro_recomp/lane_walk.h"

#include <string>

namespace kiro::lane_walk {

// Whether the walk's groups may end so: a pass of few blocks, nothing a masked lane would add into (sums, chains,
// ACC, HI/LO) and no access at an address a lane computes (a masked lane's could lie anywhere).
bool lane_tail_takes(const LaneLoop& loop, const Walk& w);

// The last group's lines inside the helper's function (after its groups, with their ticks passed), and its
// commit, each as group_lines takes them. test: what the groups' own test adds to the counter's (the ranges
// apart, the registers entering); rest: the groups' commit past their stores (written for lane 3 as the last);
// least: the fewest live lanes worth a group.
struct LaneTail {
    std::string when; // the passes the last group takes (lane_n), and the test of their count before it
    std::string inner, commit;
};
LaneTail lane_tail_text(const LaneLoop& loop, const Walk& w, const std::string& opening, const std::string& test,
                        const std::string& rest, int least);

} // namespace kiro::lane_walk
