// Four passes of a counted loop copy side by side: which bodies may run so, and the text that does it.
#pragma once

#include "tools/kiro_recomp/inner_unroll.h"
#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_leaf_calls.h"
#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/rotated_loop.h"
#include "tools/kiro_recomp/value_facts.h"

#include <cstdint>
#include <map>
#include <string>

namespace kiro {

// A checked copy that counts its own passes (its back branch tests the counter and the body has no other way
// out) and reaches the host only at its checkpoints.
struct LaneLoop {
    uint32_t head = 0, end = 0, back = 0; // end: past the back branch's delay slot
    int counter = 0;
    int32_t step = 0;
    uint32_t bases = 0; // the bases the way in checked for every pass
    // Inner loops the copy runs as copies of their bodies: the lanes take each copy in turn, and test that
    // every lane's pass goes round them as the copy does.
    std::vector<UnrolledLoop> inner;
    // Straight leaves the pass runs in place (lane_leaves.h): their bodies run in the lanes at the calls, while
    // the group's call finds the runtime's slots holding them.
    std::vector<LoopLeafCall> calls;
    // A copy that ticks as the loop's own copy does, whose pass runs from rotated->entry (rotated_loop.h): its
    // groups run that pass's blocks under lane masks, while its counter's test lets four passes go on and the
    // checkpoints their ticks reach find nothing due; the call stands at the entry. head, counter and step are
    // the entry's and the pass's.
    const RotatedPass* rotated = nullptr;
    // The copy can go on past its back branch from the call (kLaneEnd): a group may then run the batch's
    // last pass, and the call leaves the registers as that pass's lane left them.
    bool may_end = false;
    // The function's host_mode holds the host's mode at the call (the proven copy's way in read it): float lanes
    // set and restore the mode from it without reading it.
    bool mode_found = false;
};
// Where the call goes on past the back branch once a group ran the batch's last pass: the emitter puts the
// back branch's own text there (the registers are in the forms they have at the call).
inline constexpr const char* kLaneEnd = "/*lane end*/";

// The text at the start of each of the copy's batches (its R_ label, before the passes one by one) that runs
// groups of four passes at once while they commit and at least four passes of the batch follow the current
// one, with forms the registers' forms there. The body must be
// FPU arithmetic (ADD, SUB, MUL, MOV, ABS, NEG.S, CVT.W.S, CVT.S.W), compares and forward COP1 branches
// inside it (run as choices by lane), word arithmetic, compares and moves on general registers (MFC1, MTC1,
// MOVZ, MOVN, the immediate forms, shifts), LWC1/SWC1/LW/SW off checked bases, and the steps of registers
// that step once a pass; every register a pass reads it either writes before in the same pass or never
// writes, or it is a running sum (integer sums in any order, FPU sums in the passes' order), and no store of
// one pass can reach a load of a later one (off the same base by the offsets, off different bases by a test
// of the group's byte ranges). Empty where the body is not such. fcr31: the name of the copy's FCR31; copy:
// the copy's letter (each copy has its own groups); facts: what the copy's own forms knew at each
// instruction (null: nothing), so that the lanes leave out the tests those forms left out.
struct LaneText {
    std::string helper; // the groups' own function, placed before the guest function
    std::string call;   // the copy's call of it
    // A rotated pass's last group: the text after the call that runs it where the groups left fewer than four
    // passes but the last (lane_tail.h), in a function of its own beside the groups'.
    std::string tail;
};
using LaneFacts = std::map<uint32_t, ValueFacts>;
// What of an instruction's facts its lane form rests on. An instruction an inner loop's copies run several times
// keeps its facts only where every copy gives the same (record_lane_facts); otherwise none, and every test.
std::string lane_facts_key(const Instruction& in, const ValueFacts& facts);
void record_lane_facts(LaneFacts& facts, const Instruction& in, const ValueFacts& here, uint32_t copy);
LaneText lane_group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                         const std::string& fcr31, char copy, const LaneFacts* facts);

} // namespace kiro
