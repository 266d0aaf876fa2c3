#pragma once
// VU0 macro mode: one VU0 instruction carried by an EE COP2 word, run at once with flags and Q published
// immediately. Only the graphics library's core uses it; the VU1 library does not link it.

#include "core/vu/vu_state.h"

namespace qor::vu {

// Cop2Special1Dispatch: finishes a running VU0 micro program, then runs the word through
// Cop2Special1Table (and Cop2Special2Table for its entries 60-63); VCALLMS and VCALLMSR start a micro program.
void vu0_macro_execute(VuState& vu0, u32 word);

}  // namespace qor::vu
