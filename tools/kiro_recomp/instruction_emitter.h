// C++ text of one guest instruction that does not change the flow of control.
#pragma once

#include "r5900_decoder.h"

#include <string>

namespace kiro {

// The call site record of an instruction: its address and, in a delay slot, the branch's address.
std::string site_text(const Instruction& in, uint32_t branch);

// Statements for the instruction; empty for a no-op. Faulting forms end with "return;" on the
// fault path. False when the word is not an instruction that user code may run.
bool emit_instruction(const Instruction& in, uint32_t branch, std::string& out);

// The condition of a conditional branch, read before its delay slot runs.
std::string branch_condition(const Instruction& in);

std::string hex32(uint32_t v);

} // namespace kiro
