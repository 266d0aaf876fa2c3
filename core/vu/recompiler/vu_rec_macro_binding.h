#pragma once
// What the parts of the COP2 macro recompiler share: VU0's recompiler state and the EE services they
// were bound to, and the synchronisation emitted before a COP2 word.

#include "core/vu/recompiler/vu_rec_macro.h"

namespace qor::vu::rec {

VuRecState& macroVu0();
bool macroBound();
const EeRecServices& macroEe();

// VU0 run to the end of its program when it is running (finish) or caught up with the EE (sync).
void emitVu0Finish();
void emitVu0Sync();
// The synchronisation before a transfer, LQC2 or SQC2 as the word's analysis marks ask for it.
void emitTransferSync();

// A SPECIAL1 or SPECIAL2 word: a VU0 operation, VCALLMS or VCALLMSR.
void cop2Special(u32 word);

// The bad-opcode message; nothing is emitted for the word.
void cop2BadOpcode();

}  // namespace qor::vu::rec
