// Four passes of a counted loop copy side by side: which bodies may run so, and the text that does it.
#pragma once

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <string>

namespace kiro {

// A checked copy that counts its own passes (its back branch tests the counter and the body has no other way
// out) and reaches the host only at its checkpoints.
struct LaneLoop {
    uint32_t head = 0, end = 0, back = 0; // end: past the back branch's delay slot
    int counter = 0;
    int32_t step = 0;
    uint32_t bases = 0; // the bases the way in checked for every pass
};

// The text at the start of each of the copy's batches (its R_ label, before the passes one by one) that runs
// groups of four passes at once while they commit and at least four passes of the batch follow the current
// one, with forms the registers' forms there. The body must be
// FPU arithmetic (ADD, SUB, MUL, MOV, ABS, NEG.S), compares and forward COP1 branches inside it (run as
// choices by lane), LWC1/SWC1 off checked bases, and the steps of registers that step once a pass; every FPU
// register a pass reads it either writes before in the same pass or never writes, and no store of one pass
// can reach a load of a later one (off the same base by the offsets, off different bases by a test of the
// group's byte ranges). Empty where the body is not such. fcr31: the name of the copy's FCR31.
struct LaneText {
    std::string helper; // the groups' own function, placed before the guest function
    std::string call;   // the copy's call of it
};
LaneText lane_group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                         const std::string& fcr31);

} // namespace kiro
