#include "tools/kiro_recomp/leaf_inline.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

namespace {

// Up to a helper of a hundred-odd instructions (a ray's hit on a triangle, a camera's follow step): a call of
// one from a loop cost the pass all its locals through the context, and the loop its copies.
constexpr uint32_t kMostInlined = 128;
constexpr uint8_t kRa = 31;

} // namespace

bool inline_leaf(const ProgramAnalysis& analysis, uint32_t target, InlineLeaf& leaf) {
    leaf = {};
    const GuestFunction* f = analysis.function_containing(target);
    if (!f || f->start != target || f->kind != FunctionKind::Translated || f->end <= f->start) return false;
    uint32_t end = 0;
    for (uint32_t a = f->start; a + 8 <= f->end; a += 4)
        if (const Instruction* in = analysis.instruction_at(a); in && in->flow == Flow::JumpRegister && in->rs == kRa)
            end = a + 8;
    if (!end || (end - f->start) / 4 > kMostInlined) return false;
    std::set<uint32_t> slots;
    for (uint32_t a = f->start; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || in->op == Op::Unknown || in->link || in->flow == Flow::Call || in->flow == Flow::CallRegister ||
            in->flow == Flow::Eret || registers_in_context(*in))
            return false;
        if (in->has_delay_slot()) {
            if (in->flow == Flow::JumpRegister ? in->rs != kRa
                                               : in->target <= a + 4 || in->target >= end)
                return false;
            const Instruction* slot = analysis.instruction_at(a + 4);
            if (!slot || slot->has_delay_slot()) return false;
            if (in->flow != Flow::JumpRegister) leaf.targets.insert(in->target);
            slots.insert(a + 4);
        } else {
            // Plain only (no system call, trap or coprocessor 0/2); ra stays the caller's, so the return goes to
            // the call's next. A frame on sp is the caller's sp moved and put back, as the console does.
            bool member = false;
            const uint32_t writes = run_member_writes(*in, member);
            if (!member || ((writes >> kRa) & 1)) return false;
        }
        leaf.named |= registers_named(*in);
    }
    for (uint32_t t : leaf.targets)
        if (slots.count(t)) return false;
    // Past the last return only padding that nothing reaches.
    for (uint32_t a = end; a < f->end; a += 4)
        if (const Instruction* in = analysis.instruction_at(a); !in || in->word != 0) return false;
    leaf.f = f;
    leaf.end = end;
    return true;
}

} // namespace kiro
