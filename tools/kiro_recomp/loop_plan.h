// What a loop's checked copy rests on: its body, the test that bounds its passes and the reach of its
// accesses over all of them.
#pragma once

#include "tools/kiro_recomp/inner_unroll.h"
#include "tools/kiro_recomp/loop_leaf_calls.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace kiro {

// How a counted loop goes on: while the counter's value at its test compares so with the bound.
enum class LoopWhile { Ne, Eq, Lt, Le, Gt, Ge };

// The accesses off one base over every pass: the base steps by step each pass (0: never written), or is a
// register (by, with the registers plus) the loop never writes or of which one steps up by step each pass, plus
// an index of known range; lo and hi bound the bytes of one pass relative to the checked value at the pass's
// start (lo also the base's own word where it may go below it).
struct LoopSpan {
    int base = 0;
    int by = 0; // the register checked; -1: none, the index alone is the address
    int32_t lo = 0, hi = 0;
    uint32_t align = 1;
    bool store = false;
    int32_t step = 0;
    uint32_t plus = 0; // registers the loop never writes added to by: the value checked is their sum
    bool load = false; // some access of it loads
    // An indexed span whose index grows with one byte or halfword that the loop loads (index_at, in the span
    // index_span; index_size its bytes), times index_scale: where the largest such word over that span is m,
    // its bytes lie below hi - index_scale * (0xFF or 0xFFFF) + index_scale * m. index_span -1: none.
    uint32_t index_at = 0;
    int index_span = -1, index_size = 0;
    int32_t index_scale = 0;
    // A tally (a register some passes step up, once at most: a count of the items kept) shifted left by
    // shift, added to the value checked (tally 0: none); step is then its most per pass.
    int tally = 0;
    uint8_t shift = 0;
};

struct LoopPlan {
    uint32_t head = 0, end = 0; // end: past the back branch's delay slot
    // The pass count: the counter steps by step once a pass; its value at the test (after the step unless
    // late) compared with the bound register, or the immediate when bound is -1.
    bool counted = false;
    LoopWhile test = LoopWhile::Ne;
    bool is_unsigned = false;
    int counter = 0, bound = 0;
    int32_t bound_value = 0;
    int32_t step = 0;
    bool late = false;
    uint32_t test_at = 0; // the compare that tests the counter (the branch, or the SLT it reads)
    // The values the counter may take at the head (counter_reach), where known: the proof bounds what it
    // converts to floats, and the way in tests that the passes keep it there.
    bool reach_known = false;
    int32_t reach_lo = 0, reach_hi = 0;
    // Where each register that steps by a constant once a pass steps (0: none does).
    std::array<uint32_t, 32> step_at{};
    std::array<int32_t, 32> step_by{};
    // Registers that step at more than one place, once on every way through the pass (not in step_at).
    uint32_t paced = 0;
    // Every branch of the body stays in it or takes a detour: a pass leaves only by the back branch's test.
    bool stays = false;
    // The detours are the blocks past the body that the pass goes through (loop_region.h), with the plain
    // instructions before the head that their ways round run first (a detour that ends at the head): a pass
    // leaves the copy only out of the loop, and every way round tests the counter as the back branch does.
    bool region = false;
    // The back branch itself tests the counter, and the body has no other way out: the test's value at the
    // back branch says, pass by pass, how many passes are left.
    bool counted_at_back = false;
    uint32_t back = 0; // the back branch
    std::vector<LoopSpan> spans;
    std::map<uint32_t, size_t> span_of; // per access of the body and its detours: the span it lies in
    // Per such access: the bytes it reaches on every way through the pass, from the span's checked value at
    // the head ([first, second), as the span's lo and hi).
    std::map<uint32_t, std::pair<int32_t, int32_t>> access_bytes;
    uint32_t bases = 0;
    // Bases some of whose accesses lie in spans (in span_of) and others in none (a register gcc uses again for
    // another address): only the former are checked and direct; never in bases.
    uint32_t partial = 0;
    uint32_t tally_bases = 0; // bases with a span that moves with a tally

    // Registers that every pass leaves as a value in [lo, hi], a multiple of align, for the next pass to index
    // with: the way in checks the first pass's.
    struct Carried {
        int reg = 0;
        int32_t lo = 0, hi = 0;
        uint32_t align = 1;
    };
    std::vector<Carried> carried;
    // Straight blocks outside the body that only its branches reach, at their start, and that go back into the
    // body by an unconditional branch (gcc moves rare paths there): the checked copy holds its own copy of each.
    struct Detour {
        uint32_t from = 0, start = 0, end = 0; // end: past the closing branch's delay slot
    };
    std::vector<Detour> detours;
    // Inner loops of a few passes that the checked copy runs as copies of their bodies (inner_unroll.h): the
    // pass goes through each body that many times, so the body is straight to the checks and proofs.
    std::vector<UnrolledLoop> unrolled;
    // Calls of leaves that the pass runs in place (loop_leaf_calls.h): their bodies are the pass's too.
    std::vector<LoopLeafCall> calls;
    // Where a body is planned but for inner loops that no copy runs: their back branches (the plan fails).
    std::vector<uint32_t> inner_loops;
    // General registers holding float constants that MTC1 brings back (parked_constants.h), which the way in
    // finds holding these bits.
    uint32_t parked = 0;
    std::array<uint32_t, 32> parked_bits{};
    // A pass that leaves by the tail for a side way comes back into the body through the way in, which then
    // scans again words its last scan covered.
    bool returns = false;
};

// A loop at head whose body runs forward to the one branch back to head: plain instructions and forward
// branches inside the body or out of it (no calls, no other way back but the inner loops it may run as copies
// of their bodies), every instruction with the same registers in locals (resident, per instruction of f).
// False when the loop has no access worth checking. leaves: the functions a call may run in place, whose
// calls the body may then hold (none where null).
bool plan_loop(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
               const std::vector<uint64_t>& resident, uint32_t head, LoopPlan& plan,
               const InPlaceLeaves* leaves = nullptr);

} // namespace kiro
