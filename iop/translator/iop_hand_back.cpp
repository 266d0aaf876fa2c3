/*
 * Builds the braced C++ text that leaves translated code at one instruction, storing its address
 * and any pending branch or load before jumping to fin.
 */
#include "iop/translator/iop_hand_back.h"

#include <cstdio>

namespace kiro::iop {

std::string format_hex_u32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%xu", value);
    return text;
}

std::string string_from_int64(int64_t value) {
    return std::to_string(value);
}

std::string emit_instruction_exit(const IopInstruction& instr, const EmitContext& ctx) {
    std::string text = "{ xpc = " + format_hex_u32(instr.address) + ";";
    // Counts this instruction as not run: length 5 at index 2 adds 3u to left.
    if (ctx.blockLength != ctx.index)
        text += " left += " + string_from_int64(int64_t(ctx.blockLength) - int64_t(ctx.index)) + "u;";
    if (ctx.inDelaySlot) text += " xbp = " + ctx.branchPendingText + "; xbt = " + ctx.branchTargetText + ";";
    // xplval must take the loaded value before plold puts the old one back in the register.
    if (ctx.pendingLoadReg != 0) {
        const std::string r = string_from_int64(ctx.pendingLoadReg);
        text += " xplreg = " + r + "u; xplval = r" + r + "; r" + r + " = plold;";
    }
    return text + " goto fin; }";
}

} // namespace kiro::iop
