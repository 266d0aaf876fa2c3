#pragma once
// One VU micro word, upper or lower half of a pair, as a line of trace text: address, word, mnemonic with its
// dest suffix and every operand. VU0's lines always carry the register values of VU0's register file; VU1's
// carry VU1's values only while VU1 runs on its interpreter, and name the registers alone otherwise.
//
// Each unit builds its lines in one buffer of 1,024 bytes that the unit's next call overwrites; calls must
// not overlap, and a caller copies the text it keeps.

#include "common/Types.h"

const char* Vu0TraceUpper(u32 code, u32 pc);
const char* Vu0TraceLower(u32 code, u32 pc);
const char* Vu1TraceUpper(u32 code, u32 pc);
const char* Vu1TraceLower(u32 code, u32 pc);
