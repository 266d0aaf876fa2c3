// One basic block of the analysis as its labelled, budgeted lines with its branch or jump.
#pragma once

#include "iop/translator/iop_module_analysis.h"

#include <set>
#include <string>
#include <vector>

namespace kiro::iop {

std::string emit_instruction_comment(const IopInstruction& instr);
std::string emit_goto_or_exit(uint32_t target, const std::set<uint32_t>& blockStarts);
void emit_block(const IopBlock& block, const std::set<uint32_t>& blockStarts, std::vector<std::string>& lines);

} // namespace kiro::iop
