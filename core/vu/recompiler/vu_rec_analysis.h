#pragma once
// The analysis half shared by the instruction emitters: operand stalls against the live pipeline state
// and the pending writes a pair books.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Fields of a destination mask (x 8, y 4, z 2, w 1) that a VF read or write names.
void analyseReadVf(VuRecState& s, u32 reg, u32 xyzw, VfOperand& operand);
// The lower instruction's VF write with `latency` per field.
void analyseWriteVfLower(VuRecState& s, u32 reg, u32 xyzw, u8 latency = 4);
// The upper instruction's VF write, 4 cycles per field.
void analyseWriteVfUpper(VuRecState& s, u32 reg, u32 xyzw);
void analyseReadVi(VuRecState& s, u32 reg, ViOperand& operand);
// The lower instruction's VI write; false for VI0, which is never written.
bool analyseWriteVi(VuRecState& s, u32 reg, u8 latency = 1);

}  // namespace qor::vu::rec
