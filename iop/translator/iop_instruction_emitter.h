// One translatable IOP instruction as its C++ statement inside the generated run function.
#pragma once

#include "iop/translator/iop_hand_back.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kiro::iop {

std::vector<std::string> emit_instruction(const IopInstruction& instr, const EmitContext& ctx);
std::string register_operand(uint32_t reg);
bool is_store(const std::string& mnemonic);
bool is_one_of(const std::string& mnemonic, std::initializer_list<std::string_view> names);

} // namespace kiro::iop
