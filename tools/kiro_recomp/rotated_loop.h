// A loop copy's pass as gcc's rotated loops run it: from the place where the counter's test lets a pass go on
// (the common path's entry, mid-body), through the body, the branch back to the head and the side blocks
// that come back forward, until it is there again. Its blocks in an order in which every way goes forward, so
// that passes may run side by side with a mask of the lanes that run each block.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace kiro {

struct RotatedWay {
    // Into a later block; back at the entry (the pass ends); out of the copy; out of the loop through the
    // counter's test.
    enum Kind : uint8_t { Block, End, Leave, Exit };
    Kind kind = Leave;
    int to = -1;        // the block, for Block
    bool taken = false; // the closing branch's taken side (else the way it falls)
    bool tick = false;  // a branch back: the copy counts down its passes there
};

struct RotatedBlock {
    uint32_t start = 0, end = 0; // [start, end), past the closing branch's slot where one closes it
    uint32_t branch = 0;         // the closing branch; 0: the block falls into end
    std::vector<RotatedWay> ways;
    bool every = false;   // every pass that comes back to the entry runs it
    uint64_t through = 0; // the ways back to the entry through it
};

struct RotatedPass {
    uint32_t entry = 0;
    std::vector<RotatedBlock> blocks;     // blocks[0] starts at the entry; every Block way goes to a later one
    std::map<uint32_t, uint32_t> stepped; // per instruction of the pass: the registers stepped before it
    std::array<int32_t, 32> step{};       // per register that steps once a pass: its step
    std::vector<uint32_t> step_sites;     // the ADDIUs that step them (on each way through the pass, one each)
    // The test that ends the loop: it leaves where the counter's value there equals the bound's (a register
    // the pass never writes, or r0), the counter at tested[i] from its value at the entry.
    int counter = 0, bound = 0;
    std::vector<int32_t> tested;
    uint64_t ways = 0; // the ways from the entry back to it
    // The registers (general ones in the low bits, FPU ones in the high) that some way writes but a way out of
    // the copy or the loop does not write before it: a scalar pass that goes on after four side by side finds
    // in them what the group left, so the groups must give each back as the last lane that wrote it left it.
    uint64_t unwritten = 0;
    bool is_step_site(uint32_t a) const;
    // Whether every way back to the entry runs exactly one of the blocks; at least one of them.
    bool once(const std::vector<int>& blocks) const;
    bool covers(const std::vector<int>& blocks) const;
    // Whether every way from the entry back to it ticks exactly once: then passes side by side tick as many
    // times as there are passes, whichever ways they take.
    bool ticks_once() const;
};

// The copy: its body [head, end), the block past it that goes on a pass [end, tail_end) (0: none), and its
// detours. A branch in it goes on in the copy where its target lies in the body or a detour; the body falls
// into that block, and each block into what follows it where the copy holds that. False where no such pass
// exists: no counter's test of BEQ/BNE against a register the pass never writes with one way out of the copy
// and one on, ways through the pass that step a register at different places or a different number of times,
// a way that comes round to a block of the pass again (a cycle), or anything but plain instructions and
// branches with plain slots. A way out of the copy before the pass wrote every register it writes on its other
// ways is noted in `unwritten` (a scalar pass that goes on after four side by side must find what the fourth
// left).
struct RotatedCopy {
    uint32_t head = 0, end = 0, tail_end = 0;
    std::vector<std::pair<uint32_t, uint32_t>> detours;
};
bool plan_rotated_pass(const ProgramAnalysis& analysis, const RotatedCopy& copy, RotatedPass& pass);

} // namespace kiro
