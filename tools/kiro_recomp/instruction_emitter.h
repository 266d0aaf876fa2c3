// C++ text of one guest instruction that does not change the flow of control.
#pragma once

#include "r5900_decoder.h"

#include <string>

namespace kiro {

// The call site record of an instruction: its address and, in a delay slot, the branch's address.
std::string site_text(const Instruction& in, uint32_t branch);

// Statements for the instruction; empty for a no-op. Faulting forms leave through "goto kiro_exit;".
// cached: the registers that the function holds in locals: bit n for rn (r1-r31), bit 32 + n for fn (f0-f31).
// False when the word is not an instruction that user code may run.
bool emit_instruction(const Instruction& in, uint32_t branch, uint64_t cached, std::string& out);

// The condition of a conditional branch, read before its delay slot runs.
std::string branch_condition(const Instruction& in, uint64_t cached);

// Registers an instruction touches beyond the low doubleword, or through helpers in the context: the
// function keeps them in the context only.
uint32_t registers_in_context(const Instruction& in);
uint64_t registers_named(const Instruction& in);

// Reads and writes of one register, and the copies between the locals and the context around calls.
std::string register_u32(int r, uint64_t cached);
std::string set_register_s32(int r, const std::string& value, uint64_t cached);
std::string registers_to_context(uint64_t cached);
std::string registers_from_context(uint64_t cached);

std::string hex32(uint32_t v);

} // namespace kiro
