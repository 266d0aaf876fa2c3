#pragma once
// One EE instruction word as one line of assembly text, read from the one R5900 instruction table.

#include "common/Types.h"

#include <string>

// Appends the text of the instruction (no line end). The text depends only on the word, on its address
// (branch and jump targets) and on simplify, which picks the short forms (b, beqz, li, move, "(reg)").
void R5900Disassemble(std::string& out, u32 word, u32 address, bool simplify);

// The IOP's view of the same table: what the R3000 lacks (the later MIPS levels, MMI, the FPU, the COP2
// macro set, which would print GTE words as VU0 operations) reads as no instruction, and rfe is named.
void R3000Disassemble(std::string& out, u32 word, u32 address, bool simplify);
