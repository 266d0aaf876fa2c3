#pragma once
// The upper (FMAC) instruction emitters and their opcode tables.

#include "core/vu/recompiler/vu_rec_emitters.h"

namespace qor::vu::rec {

// The second operand: Ft whole, one field of Ft broadcast, the I register, the Q register.
enum class FmacForm { Register = 1, Broadcast = 2, I = 3, Q = 4 };
enum class FmacKind { Add = 0, Sub = 1, Mul = 2, Max = 3, Min = 4, AddFix = 5 };
// Clamp set: 1 the operand, 2 Fs, 4 ACC.
inline constexpr int kClampFt = 1, kClampFs = 2, kClampAcc = 4;

void vuRec_FmacAnalyze(VuRecState& s, FmacForm form, bool noVfWrite, bool isMaxMin);
void vuRec_FmacArith(VuRecState& s, int pass, FmacForm form, FmacKind kind, bool toAcc, int clamps);
void vuRec_FmacMadd(VuRecState& s, int pass, FmacForm form, int clamps);
void vuRec_FmacMsub(VuRecState& s, int pass, FmacForm form, int clamps);
void vuRec_FmacMaddAcc(VuRecState& s, int pass, FmacForm form, bool subtract, int clamps);
void vuRec_ItofScaled(VuRecState& s, int pass, int scale);  // 0 none, 1 /16, 2 /4096, 3 /32768
void vuRec_FtoiScaled(VuRecState& s, int pass, int scale);
// The MAC and status update after a flag-setting instruction; either scratch may be empty.
void vuRec_UpdateFlags(VuRecState& s, EmitterRegister result, EmitterRegister scratch1, EmitterRegister scratch2);

void vuRec_ABS(VuRecState& s, int pass);
void vuRec_CLIP(VuRecState& s, int pass);
void vuRec_OPMULA(VuRecState& s, int pass);
void vuRec_OPMSUB(VuRecState& s, int pass);

// The upper word's emitter: the 64-entry table by bits 0-5, entries 60-63 through the special table of
// bc 0-3 by bits 6-10.
VuRecEmitter vuRec_UpperEmitter(u32 word);

}  // namespace qor::vu::rec
