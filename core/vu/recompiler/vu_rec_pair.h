#pragma once
// One instruction pair in generated code: its upper and lower instruction in the order their registers
// need, the divide flags landing, and the I register an I-bit pair loads.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Emits the pair whose lower word is at curPC; curPC ends on its upper word.
void emitPair(VuRecState& s);
// The lower instruction first, because it reads a register the upper one writes.
void emitSwappedPair(VuRecState& s);
// An I-bit pair: its lower word is the I register's new value.
void emitIRegisterLoad(VuRecState& s);
// The pending I and D bits of the last divide (in `divFlag`) into the status instance this pair writes.
void emitDivFlagMerge(VuRecState& s, const u32* divFlag);

}  // namespace qor::vu::rec
