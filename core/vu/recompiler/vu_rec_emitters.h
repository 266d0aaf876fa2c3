/*
 * Emitters get only the shared state and a pass number, and find their instruction through
 * currentWord and curPC, so both must be set before a call. The flag and EFU emitters note reads,
 * writes and stalls in the pair's InstructionInfo during analysis and generate code from it in the
 * emit pass, so analysis must come first. In the flags pass, run by the branch look-ahead, flag
 * readers add their bit to exactMatch.
 */
#pragma once
// The instruction emitters of the VU recompiler, one per instruction, each called once per compiler pass.

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// The P/Q register: Q instances in lanes 0-1, P in lanes 2-3.
inline constexpr int kPqRegister = 15;

// Compiler passes an emitter is called with.
inline constexpr int kPassAnalyse = 0, kPassEmit = 1, kPassFlags = 3;

using VuRecEmitter = void (*)(VuRecState&, int pass);

// The pair being compiled and its lower instruction word.
inline InstructionInfo& currentInfo(VuRecState& s) { return s.prog.ctx.info[pair_of(s, s.prog.ctx.curPC)]; }

void vuRec_IADD(VuRecState& s, int pass);
void vuRec_ISUB(VuRecState& s, int pass);
void vuRec_IADDI(VuRecState& s, int pass);
void vuRec_IAND(VuRecState& s, int pass);
void vuRec_IOR(VuRecState& s, int pass);
void vuRec_IADDIU(VuRecState& s, int pass);
void vuRec_ISUBIU(VuRecState& s, int pass);

void vuRec_DIV(VuRecState& s, int pass);
void vuRec_SQRT(VuRecState& s, int pass);
void vuRec_RSQRT(VuRecState& s, int pass);

// With It = 0, analysis turns a status or MAC reader into a NOP and marks no earlier writers for
// it.
void vuRec_FSAND(VuRecState& s, int pass);
void vuRec_FSEQ(VuRecState& s, int pass);
void vuRec_FSOR(VuRecState& s, int pass);
// Replaces only the sticky bits: the mask 0xFFF00 keeps the rest of the instance, which is first
// copied from the last written one if this pair fills no new one.
void vuRec_FSSET(VuRecState& s, int pass);
void vuRec_FMAND(VuRecState& s, int pass);
void vuRec_FMEQ(VuRecState& s, int pass);
void vuRec_FMOR(VuRecState& s, int pass);
// Writes VI 1, not It. The masked value plus 0xFFFFFF carries into bit 24 unless it is zero: 0
// gives 0, 1 gives 0x1000000 >> 24 = 1.
void vuRec_FCAND(VuRecState& s, int pass);
void vuRec_FCEQ(VuRecState& s, int pass);
void vuRec_FCOR(VuRecState& s, int pass);
void vuRec_FCSET(VuRecState& s, int pass);
void vuRec_FCGET(VuRecState& s, int pass);

// Stalls until one cycle before the pending P result: with 10 cycles left, the stall is at least
// 9.
void vuRec_ESADD(VuRecState& s, int pass);
void vuRec_ERSADD(VuRecState& s, int pass);
void vuRec_ELENG(VuRecState& s, int pass);
void vuRec_ERLENG(VuRecState& s, int pass);
void vuRec_EATANxy(VuRecState& s, int pass);
void vuRec_EATANxz(VuRecState& s, int pass);
void vuRec_ESUM(VuRecState& s, int pass);
// From here on one field is read, picked by fsf: fsf = 1 gives the mask 8 >> 1 = 4.
void vuRec_ESQRT(VuRecState& s, int pass);
void vuRec_ERSQRT(VuRecState& s, int pass);
void vuRec_ERCPR(VuRecState& s, int pass);
void vuRec_ESIN(VuRecState& s, int pass);
void vuRec_EATAN(VuRecState& s, int pass);
void vuRec_EEXP(VuRecState& s, int pass);

void vuRec_LQ(VuRecState& s, int pass);
void vuRec_LQD(VuRecState& s, int pass);
void vuRec_LQI(VuRecState& s, int pass);
void vuRec_SQ(VuRecState& s, int pass);
void vuRec_SQD(VuRecState& s, int pass);
void vuRec_SQI(VuRecState& s, int pass);
void vuRec_ILW(VuRecState& s, int pass);
void vuRec_ILWR(VuRecState& s, int pass);
void vuRec_ISW(VuRecState& s, int pass);
void vuRec_ISWR(VuRecState& s, int pass);

void vuRec_MFP(VuRecState& s, int pass);
void vuRec_XTOP(VuRecState& s, int pass);
void vuRec_XITOP(VuRecState& s, int pass);
void vuRec_XGKICK(VuRecState& s, int pass);
void vuRec_WAITQ(VuRecState& s, int pass);
void vuRec_WAITP(VuRecState& s, int pass);
void vuRec_LowerOP(VuRecState& s, int pass);
void vuRec_LowerSpecial0(VuRecState& s, int pass);
void vuRec_LowerSpecial1(VuRecState& s, int pass);
void vuRec_LowerSpecial2(VuRecState& s, int pass);
void vuRec_LowerSpecial3(VuRecState& s, int pass);
void vuRec_Unknown(VuRecState& s, int pass);
// The lower word's emitter: the 128-entry table by bits 25-31.
VuRecEmitter vuRec_LowerEmitter(u32 word);

// The look-ahead recognises a branch by the nonzero branchKind left after the call: for 1-2 it
// follows the target, for 3-8 both paths, and from 9 up the target is unknown, so all flags may be
// requested.
void vuRec_B(VuRecState& s, int pass);
void vuRec_BAL(VuRecState& s, int pass);
void vuRec_JR(VuRecState& s, int pass);
void vuRec_JALR(VuRecState& s, int pass);
void vuRec_IBEQ(VuRecState& s, int pass);
void vuRec_IBNE(VuRecState& s, int pass);
void vuRec_IBLTZ(VuRecState& s, int pass);
void vuRec_IBGTZ(VuRecState& s, int pass);
void vuRec_IBLEZ(VuRecState& s, int pass);
void vuRec_IBGEZ(VuRecState& s, int pass);

void vuRec_MOVE(VuRecState& s, int pass);
void vuRec_MR32(VuRecState& s, int pass);
void vuRec_MFIR(VuRecState& s, int pass);
void vuRec_MTIR(VuRecState& s, int pass);
void vuRec_RINIT(VuRecState& s, int pass);
void vuRec_RGET(VuRecState& s, int pass);
void vuRec_RNEXT(VuRecState& s, int pass);
void vuRec_RXOR(VuRecState& s, int pass);

}  // namespace qor::vu::rec
