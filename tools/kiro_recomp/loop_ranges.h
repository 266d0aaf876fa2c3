// Ranges of FPU values proven once for a whole loop: a test on the way in that every word the loop loads as a
// float (over the spans its check covers) and every FPU register it reads from before is an exact zero or a
// float of magnitude 2^-k to 2^k, and what follows from that through the loop's arithmetic, so that the loop's
// second checked copy leaves out the tests of the operations whose results then stay in range.
#pragma once

#include "tools/kiro_recomp/lane_facts.h"
#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/measured_sums.h"
#include "tools/kiro_recomp/scan_picks.h"
#include "tools/kiro_recomp/scan_width.h"
#include "tools/kiro_recomp/value_facts.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

// An indexed base's whole reach is tested on every way in, whatever the passes: only where it is small.
constexpr int32_t kMostIndexedBytes = 256;
// The most bytes of an indexed span bounded by its index's words (LoopSpan::index_span) that the way in scans
// whatever the passes, and the bytes more that each pass pays for with each operation or load its proof leaves
// untested (such a test costs about eight scanned words): where the largest index reaches further, the loop
// runs its copy with every test.
constexpr int32_t kMostBoundedIndexBytes = 1024;
constexpr int32_t kIndexBytesPerProvenOp = 16;
// A span too wide to scan whole, which the way in scans only up to where the largest of its index's words
// reaches.
inline bool bounded_by_index(const LoopSpan& sp) {
    return sp.index_span >= 0 && sp.step == 0 && sp.by != sp.base && sp.hi - sp.lo > kMostIndexedBytes;
}

struct LoopProof {
    ScanWidth k;           // none: no proof
    uint32_t tested = 0;   // FPU registers whose words the way in tests
    uint32_t nonzero = 0;  // of those, the ones it also finds nonzero
    uint32_t parked = 0;   // general registers whose float constants (LoopPlan::parked) the way in tests
    std::vector<size_t> scanned;                // spans (indices into the plan's) whose words the way in tests
    std::vector<size_t> kept;                   // of those, the ones whose scan a memo keeps (scan_memo.h)
    std::map<size_t, ScanRuns> picked;          // of those, the ones scanned only where loads read (scan_picks.h)
    std::vector<std::pair<size_t, size_t>> apart; // spans whose reaches the way in finds apart (a store, a scan)
    uint32_t proven_bases = 0;                  // bases whose LWC1 give proven words
    // Small tables that each pass reads whole, some product taking one of their words as ft (the spans'
    // indices): where the way in finds each of their words with mantissa bit 1 clear, a second proven copy
    // runs, in which the LWC1 of them (measured_loads, by address) give such words.
    std::vector<size_t> measured_spans;
    std::vector<uint32_t> measured_loads;
    // Sums left with their distance test whose operands come from measured words (measured_sums.h): the same
    // copy takes them untested where the way in's measure proves them near.
    MeasuredSums near;
    // Running sums, whose bounds rest on the passes from the head's way in (at most 2^24) and on their words
    // there: a way in past the head where one is live does not enter the twin.
    uint32_t sums = 0;
    // Before each instruction of the copy: what each FPU register holds there (unknown where not known).
    std::map<uint32_t, std::array<FpuBound, 32>> at;
    std::map<uint32_t, FpuBound> acc_at; // and ACC, where known there
    // Every FPU form in it that writes O and U is one whose result cannot clamp or flush: they are clear
    // after the first, which every pass reaches before anything can leave or read them.
    bool flags_clear = false;
    // FPU registers carried round the back branch that some pass may bring back outside the way in's range:
    // the copy tests them at its head on every pass and leaves for the copy with every test where one fails.
    uint32_t retested = 0;
    // The registers carried from pass to pass that the proof holds at the head within carried_k (k within it):
    // the way in and those tests find them there.
    uint32_t carried = 0;
    ScanWidth carried_k;
    int proven_ops = 0;   // the products and sums that lose their result test
    // Some conversion's bound rests on the counter's values at the head (LoopPlan::reach_lo to reach_hi): the
    // way in tests that every pass it counts keeps the counter there.
    bool reach = false;
    int proven_loads = 0; // the LWC1 whose words need no test of their exponent
    // The loop's stores sum into a table it loads (memory_sums.h): a group of passes in lanes, whose stores must
    // lie apart from what it loads, never commits.
    bool table_sums = false;
    // Those sums' ADD.S and SUB.S, sorted: their table's words often start as zeros (a mesh's normals cleared
    // before they are summed), which their form takes without a branch.
    std::vector<uint32_t> table_sum_writers;
    // Reloaded constants (reloaded_constants.h) the proof takes as their bits, by address: the way in tests
    // their words.
    std::map<uint32_t, uint32_t> exact_loads;
    // The counted copy's counter, whose low word the way in finds of a magnitude below 2^counter_bits over
    // every pass (0: not tested), so that what a pass converts from it is exact.
    int counter = 0;
    uint8_t counter_bits = 0;
    // Results the lane groups test for themselves (lane_facts.h), and what each FPU register holds before each
    // instruction where those tests hold: the groups' forms take these, the scalar copy keeps `at`.
    LaneTests lane_tests;
    std::map<uint32_t, std::array<FpuBound, 32>> lane_at;
    // Places where a word the pass stored is held for a later LWC1 whose bound rests on it (stored_floats.h):
    // no way into the copy there.
    std::set<uint32_t> stored_held;
    // LWC1 off proven bases that load back a word the pass stored whose bound is not known: not proven words.
    std::set<uint32_t> unproven_reloads;
    // LWC1 that load back, in every copy, a word the pass stored of known bound, an exact zero or a float in
    // range: the host's double of it is its value.
    std::set<uint32_t> exact_reloads;
};

// Which width a proof takes. By default the one proving the most operations (a loop holding nested copies: the
// widest that proves). most: the one proving the most for such a loop too. wider_than: a second proof for a copy
// entered where that narrower width's way in fails, the widest wider width proving at least half of narrow_ops.
struct ProofWidths {
    int wider_than = 0;
    int narrow_ops = 0;
    bool most = false;
};

// The loop [plan.head, plan.end) with the blocks its checked copy also holds ([plan.end, tail_end), the
// detours); constants: the FPU registers its check finds holding known bits. quiet: nothing in the body
// reaches the host, so that clearing O and U once before the first pass is seen by nothing else. lasting: the
// wide indexed spans whose scan may be kept from an earlier way in (lasting_spans), proven like any other.
// carry: the copy may test at its head the registers a pass carries to the next (LoopProof::retested).
// lanes: also the tests its lane groups may make for themselves (LoopProof::lane_tests).
LoopProof plan_proof(const ProgramAnalysis& analysis, const LoopPlan& plan, uint32_t tail_end, uint32_t constants,
                     const std::array<uint32_t, 32>& constant_bits, bool quiet,
                     const std::vector<size_t>& lasting = {}, bool carry = false, bool lanes = false,
                     const ProofWidths& widths = {});
// The lane tests of the same proof planned with lanes (the proof itself the same) into the one taken.
void take_lane_tests(LoopProof& taken, LoopProof&& with_lanes);

} // namespace kiro
