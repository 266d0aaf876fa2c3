/*
 * Walks a function's words in address order and stores the first obstacle to translation as
 * refusal text, using a set of delay slots gathered beforehand.
 */
#include "iop/translator/iop_hazard_checks.h"

#include "iop/translator/iop_native_source.h"

namespace kiro::iop {
namespace {

std::string at_text(uint32_t a) {
    return format_u64("%llx", a);
}

bool traps_or_transfers(const IopInstruction& d) {
    return is_control_transfer(d) || d.op == R3000Op::Bad || facts_of(d).flow == R3000Flow::Exception;
}

} // namespace

void check_function_hazards(const IopModuleAnalysis& analysis, IopFunction& function) {
    std::set<uint32_t> delaySlots;
    // The 64-bit counter cannot wrap when the end lies near the top of the address space.
    for (uint64_t a = function.start; a < function.end; a += 4)
        if (is_control_transfer(decode_instruction(uint32_t(a), analysis.word_at(uint32_t(a)))))
            delaySlots.insert(uint32_t(a) + 4);

    for (uint64_t wide = function.start; wide < function.end; wide += 4) {
        const uint32_t a = uint32_t(wide);
        const IopInstruction in = decode_instruction(a, analysis.word_at(a));
        if (in.op == R3000Op::SYSCALL || in.op == R3000Op::Bad) {
            function.refusal = "unsupported opcode " + format_u64("%08llx", in.word) + " at " + at_text(a);
            return;
        }
        if (analysis.importStubs.count(a)) {
            function.refusal = "import stub inside at " + at_text(a);
            return;
        }
        // The slot is read even past the function's end; outside the image word_at yields a bad
        // word, which refuses the function too.
        if (is_control_transfer(in) && traps_or_transfers(decode_instruction(a + 4, analysis.word_at(a + 4)))) {
            function.refusal = "control transfer or exception in the delay slot at " + at_text(a);
            return;
        }
        // A load into register 0 changes no register, so it has no load delay to keep.
        if (!is_load(in) || in.rt == 0) continue;
        // The delay of such a load would reach into the first instruction at the branch target,
        // which this walk does not follow.
        if (delaySlots.count(a)) {
            function.refusal = "load in a delay slot at " + at_text(a);
            return;
        }
        if (wide + 4 < function.end) {
            const IopInstruction next = decode_instruction(a + 4, analysis.word_at(a + 4));
            // The real next instruction still sees the old value, while the generated code has
            // already overwritten the register.
            if (registers_read_mask(next) & (1u << in.rt)) {
                function.refusal = "load-delay hazard at " + at_text(a);
                return;
            }
        } else {
            function.refusal = "load at the end of the function at " + at_text(a);
            return;
        }
    }
}

} // namespace kiro::iop
