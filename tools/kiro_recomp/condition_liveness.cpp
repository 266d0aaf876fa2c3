/*
 * Finds the branch that reads an FPU compare's condition, and walks the paths on from that branch
 * to prove that each one writes the condition again before anything may read it or leave the copy.
 * Whatever the walk cannot follow, such as a backward branch or an address outside the copy, gives
 * false. It relies on the copy's emitted and leaving sets, which must already cover the code
 * walked.
 */
#include "tools/kiro_recomp/condition_liveness.h"

#include "common/r5900/instruction_facts.h"

namespace kiro {

namespace {

bool writes_condition(const Instruction& in) {
    return in.op == Op::C_F_S || in.op == Op::C_EQ_S || in.op == Op::C_LT_S || in.op == Op::C_LE_S ||
           (in.op == Op::CTC1 && in.rd == 31);
}

bool reads_fcr31(const Instruction& in) {
    return (op_facts(in.op).reads & operand::Fcr) != 0;
}

// A plain instruction of the copy that neither reads the condition nor may leave.
bool quiet(const Instruction& in, const CopyCode& copy) {
    if (in.has_delay_slot() || in.flow != Flow::None || reads_fcr31(in)) return false;
    if (in.op == Op::SYSCALL || in.op == Op::BREAK) return false;
    return copy.emitted->count(in.address) && !copy.leaving->count(in.address);
}

} // namespace

bool CopyCode::holds(uint32_t a) const {
    if (a >= head && a < end) return true;
    for (const auto& [from, to] : blocks)
        if (a >= from && a < to) return true;
    return false;
}

// Only a nop may stand between: for a compare at 0x100, a BC1T at 0x104 or 0x108 is found, one at
// 0x10C gives 0.
uint32_t condition_reader(const ProgramAnalysis& analysis, uint32_t at, const std::set<uint32_t>& labels) {
    for (uint32_t a = at + 4; a <= at + 8; a += 4) {
        if (labels.count(a)) return 0;
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return 0;
        if (in->op == Op::BC1T || in->op == Op::BC1F || in->op == Op::BC1TL || in->op == Op::BC1FL) return a;
        if (in->word != 0) return 0;
    }
    return 0;
}

bool condition_overwritten(const ProgramAnalysis& analysis, uint32_t reader, const CopyCode& copy) {
    std::vector<uint32_t> ways;
    std::set<uint32_t> seen;
    // A branch's two ways on, its slot run where it runs; false where either may read or leave first.
    auto branch = [&](const Instruction& b) {
        if (b.flow != Flow::Branch || b.target <= b.address || !copy.holds(b.target)) return false;
        const Instruction* slot = analysis.instruction_at(b.address + 4);
        if (!slot) return false;
        const bool slot_writes = slot->word != 0 && writes_condition(*slot);
        if (!slot_writes && slot->word != 0 && !quiet(*slot, copy)) return false;
        if (!slot_writes) ways.push_back(b.target);
        // A likely branch skips its slot when not taken, so a write there settles only the taken
        // way.
        if (b.likely || !slot_writes) ways.push_back(b.address + 8);
        return true;
    };
    const Instruction* r = analysis.instruction_at(reader);
    if (!r || !branch(*r)) return false;
    while (!ways.empty()) {
        uint32_t a = ways.back();
        ways.pop_back();
        for (;; a += 4) {
            // An address met before has its walk done, and a failure there would already have
            // returned false.
            if (!seen.insert(a).second) break;
            const Instruction* in = analysis.instruction_at(a);
            if (!in || !copy.holds(a)) return false;
            if (writes_condition(*in)) break;
            if (in->has_delay_slot()) {
                // The first reader skips this test, but a later one would still need the old
                // condition.
                if (reads_fcr31(*in) || !branch(*in)) return false;
                break;
            }
            if (in->word != 0 && !quiet(*in, copy)) return false;
        }
    }
    return true;
}

} // namespace kiro
