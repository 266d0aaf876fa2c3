// One translatable IOP instruction as its C++ statement inside the generated run function.
#pragma once

#include "iop/translator/iop_hand_back.h"

#include <string>
#include <vector>

namespace kiro::iop {

std::vector<std::string> emit_instruction(const IopInstruction& instr, const EmitContext& ctx);
std::string register_operand(uint32_t reg);

} // namespace kiro::iop
