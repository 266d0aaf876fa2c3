// The one text by which translated code hands an instruction back to the interpreter, carrying a pending
// branch (delay slot) or a pending load (load delay).
#pragma once

#include "iop/translator/iop_instruction.h"

#include <cstdint>
#include <string>

namespace kiro::iop {

struct EmitContext {
    uint32_t blockLength = 0;
    uint32_t index = 0;
    bool inDelaySlot = false;
    std::string branchPendingText; // "c_" or "true" in a delay slot
    std::string branchTargetText;  // "jt_" or the static target's literal in a delay slot
    uint32_t pendingLoadReg = 0;   // the register the previous instruction of the block loaded
    bool nextMayExit = false;      // a load whose next instruction can hand back
};

// "0x%xu": the one form of hex literal in the generated code.
std::string format_hex_u32(uint32_t value);
std::string string_from_int64(int64_t value);
std::string emit_instruction_exit(const IopInstruction& instr, const EmitContext& ctx);

} // namespace kiro::iop
