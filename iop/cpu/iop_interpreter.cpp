/*
 * Provides the interpreter's out-of-line entry points: two run an instruction through the inlined
 * execute_decoded, and the third enters an exception by rewriting cop0 and pc. The block runner
 * and execute_decoded both raise through that one function.
 */
#include "iop/cpu/iop_interpreter.h"

#include "iop/cpu/iop_interpreter_inline.h"

namespace kiro::iop {

void iop_raise_exception(IopContext& ctx, uint32_t code, uint32_t pc, bool inDelaySlot,
                         std::optional<uint32_t> badAddress) {
    // Clears the delay-slot bit and the code field (bits 2 to 6) before filling them.
    uint32_t cause = (ctx.cop0[cop0::cause] & 0x7FFFFF83u) | (code << 2);
    if (inDelaySlot) cause |= 0x80000000u;
    ctx.cop0[cop0::cause] = cause;
    ctx.cop0[cop0::epc] = inDelaySlot ? pc - 4 : pc;
    if (badAddress) ctx.cop0[cop0::badVAddr] = *badAddress;
    const uint32_t sr = ctx.cop0[cop0::status];
    // Shifts the three two-bit pairs up one place, clearing the lowest: 000011 becomes 001100. RFE
    // shifts back.
    ctx.cop0[cop0::status] = (sr & ~0x3Fu) | ((sr << 2) & 0x3F);
    ctx.pc = (sr & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
    ctx.load_pending = 0;
    ctx.branch_pending = 0;
    ctx.exception_taken = 1;
}

bool iop_execute_instruction(IopMemory& memory, IopContext& ctx, const IopDecodedInstruction& insn) {
    return detail::execute_decoded(memory, ctx, insn);
}

bool iop_execute_word(IopMemory& memory, IopContext& ctx, uint32_t word) {
    IopDecodedInstruction d = iop_decode(word);
    d.kind = 0; // no entry for an unaligned pc: reserved instruction
    return detail::execute_decoded(memory, ctx, d);
}

} // namespace kiro::iop
