// The upper (FMAC) instructions: the generic arithmetic, MADD, MSUB and MADDA/MSUBA emitters, ITOF, FTOI,
// ABS, OPMULA, OPMSUB and CLIP, the MAC/status update after each flag-setting instruction, and the
// upper opcode tables.

#include <algorithm>

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_sse.h"
#include "core/vu/recompiler/vu_rec_upper.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
struct alignas(16) UpperConstants {
    u32 exponent[4];
    u32 ftoiThreshold[4];
    u32 itofScale[3][4];
    u32 ftoiScale[3][4];
};
// The threshold is the largest float below 2^31. The scale rows are 2^-4, 2^-12 and 2^-15 for ITOF
// and their reciprocals 16, 4096 and 32768 for FTOI, indexed by scale - 1.
constexpr UpperConstants kU{
    {0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000},
    {0x4EFFFFFF, 0x4EFFFFFF, 0x4EFFFFFF, 0x4EFFFFFF},
    {{0x3D800000, 0x3D800000, 0x3D800000, 0x3D800000},
     {0x39800000, 0x39800000, 0x39800000, 0x39800000},
     {0x38000000, 0x38000000, 0x38000000, 0x38000000}},
    {{0x41800000, 0x41800000, 0x41800000, 0x41800000},
     {0x45800000, 0x45800000, 0x45800000, 0x45800000},
     {0x47000000, 0x47000000, 0x47000000, 0x47000000}},
};
IndirectOperand c(const u32 (&v)[4]) { return MakeAbsoluteOperand(v, 16); }

constexpr bool single(u32 xyzw) { return xyzw == 1 || xyzw == 2 || xyzw == 4 || xyzw == 8; }
// x to bit 0, y to bit 1, z to bit 2, w to bit 3.
constexpr u32 reversed(u32 xyzw) {
    return ((xyzw >> 3) & 1) | ((xyzw >> 1) & 2) | ((xyzw << 1) & 4) | ((xyzw << 3) & 8);
}
// PSHUFD immediates that swap a single field with lane x (and back).
constexpr u8 lane_x_swap(u32 dest) { return dest == 4 ? 0xE1 : dest == 2 ? 0xC6 : dest == 1 ? 0x27 : 0xE4; }

VuRegAllocator& regs(VuRecState& s) { return *s.regAlloc; }
InstructionInfo& info(VuRecState& s) { return currentInfo(s); }
u32 dest(const VuRecState& s) { return dest_of(s.currentWord); }
EmitterRegister status_instance(int slot) { return MakeReg(4, 12 + (slot & 3)); }

// Slots 0 to 3 pick a pipeline instance; another slot value goes to the unit's own register
// VI[vi].
IndirectOperand flag_instance(VuRecState& s, const u32 (&instances)[4], u32 vi, int slot) {
    if (slot >= 0 && slot <= 3) return MakeAbsoluteOperand(&instances[slot], 4);
    return MakeAbsoluteOperand(&s.unit->VI[vi], 4);
}

// Tells whether clamping may alter the Ft operand, which must then be a private copy. In the
// `clamps` masks bit 0 stands for Ft, bit 1 for Fs and bit 2 for ACC.
bool ft_clamped(const VuRecState& s, int clamps) {
    return extraOverflowOn(s.vuIndex) || ((clamps & 1) && (overflowOn(s.vuIndex) || signOverflowOn(s.vuIndex)));
}

// When `scratch` is set it is the same register as `reg`, so callers release `reg` alone; they may
// overwrite it once the arithmetic is done.
struct Operand {
    EmitterRegister reg;
    EmitterRegister scratch;  // empty when the operand is a register the emitter may not change
};

void release(VuRecState& s, EmitterRegister r) {
    if (!r.IsEmpty() && r.id != kPqRegister) regs(s).clearNeeded(r);
}

// Emits d = d op o, so for Sub the minuend has to be in `d`. The scalar forms work on lane x, and
// AddFix differs from Add in that form alone.
void arith(const VuRecState& cs, VuRecState& s, FmacKind kind, bool scalar, EmitterRegister d, EmitterRegister o) {
    switch (kind) {
        case FmacKind::Add: scalar ? sseAddSingle(cs, d, o) : sseAddPacked(cs, d, o); break;
        case FmacKind::AddFix: scalar ? sseAddSingleGuarded(cs, d, o) : sseAddPacked(cs, d, o); break;
        case FmacKind::Sub: scalar ? sseSubSingle(cs, d, o) : sseSubPacked(cs, d, o); break;
        case FmacKind::Mul: scalar ? sseMulSingle(cs, d, o) : sseMulPacked(cs, d, o); break;
        case FmacKind::Max: scalar ? sseMaxSingle(s, d, o) : sseMaxPacked(s, d, o); break;
        case FmacKind::Min: scalar ? sseMinSingle(s, d, o) : sseMinPacked(s, d, o); break;
    }
}

// The result into ACC's dest fields (both whole registers with the fields in place).
void merge_into(EmitterRegister acc, EmitterRegister v, u32 xyzw) {
    if (acc.SameRegister(v)) return;
    // BLENDPS counts lanes from x at bit 0, hence the reversed mask below: dest xy (0xC) becomes
    // 0x3.
    if (xyzw == 15) EmitSimdRegMove(MOVAPS_PAIR, acc, v);
    else if (xyzw == 8) EmitMOVSS(acc, acc, v);
    else EmitSimdOp3Imm(BLENDPS, acc, acc, v, u8(reversed(xyzw)));
}
}  // namespace

void vuRec_FmacAnalyze(VuRecState& s, FmacForm form, bool noVfWrite, bool isMaxMin) {
    const u32 w = s.currentWord, d = dest_of(w);
    InstructionInfo& i = info(s);
    i.sFlag.update = 1;
    analyseReadVf(s, fs_of(w), d, i.upper.vfRead[0]);
    if (form == FmacForm::Register) analyseReadVf(s, ft_of(w), d, i.upper.vfRead[1]);
    if (form == FmacForm::Broadcast) analyseReadVf(s, ft_of(w), 8u >> bc_of(w), i.upper.vfRead[1]);
    if (!noVfWrite) analyseWriteVfUpper(s, fd_of(w), d);
    if (isMaxMin) i.sFlag.update = 0;
}

Operand fmac_operand(VuRecState& s, FmacForm form, int clamps);

// Emits the MAC and status update for `result`, which must hold a single dest field in lane x and
// several in their own lanes. In the MAC value the sign bits go to 4-7 and the zero bits to 0-3,
// with w lowest. Scratch registers, EAX and ECX are overwritten, so callers pass registers whose
// values they have finished with; an empty one is allocated here if needed.
void vuRec_UpdateFlags(VuRecState& s, EmitterRegister result, EmitterRegister scratch1, EmitterRegister scratch2) {
    const InstructionInfo& i = info(s);
    const bool status = i.sFlag.update, mac = i.mFlag.update;
    if (!status && !mac) return;
    const u32 d = dest(s);
    const EmitterRegister f = status_instance(i.sFlag.writeSlot);
    const bool own1 = scratch1.IsEmpty();
    if (own1) scratch1 = regs(s).allocXmm(-1);
    bool own2 = false;
    EmitterRegister lanes = result;
    // The MAC nibbles have x highest but MOVMSKPS puts lane x in bit 0, so the lanes are reversed
    // first (0x1B). A single field is shifted into place later instead.
    if (mac && !single(d)) {
        own2 = scratch2.IsEmpty();
        if (own2) scratch2 = regs(s).allocXmm(-1);
        EmitSimdOp2Imm(PSHUFD, scratch2, result, 0x1B);
        lanes = scratch2;
    }
    if (status) {
        // Starting from the previous instance carries the sticky bits forward; the mask then
        // clears bits 8 to 17, which describe a single instruction.
        EmitMovRegReg(f, status_instance(i.sFlag.lastWriteSlot));
        if (i.sFlag.updateNonSticky) EmitAluRegImm(AND, f, 0xFFFC00FF);
    }
    EmitMOVMSKPS(EAX, lanes);
    EmitSimdOp3(XOR.PS, scratch1, scratch1, scratch1);
    EmitCMPPS(CMPEQ, scratch1, scratch1, lanes);
    EmitMOVMSKPS(ECX, scratch1);
    // The mask follows the lane order in use. With dest xy, a MAC update, x = -1 and y = 0, EAX
    // becomes 0x80 | 0x04 = 0x84, whatever z and w hold.
    const u32 m = single(d) ? 1 : mac ? d : reversed(d);
    EmitAluRegImm(AND, EAX, m);
    EmitShiftRegImm(SHL, EAX, 4);
    EmitAluRegImm(AND, ECX, m);
    EmitAluRegReg(OR, EAX, ECX);
    if (status && overflowHackOn()) {
        // Magnitudes at or above the largest float (and NaNs) set O and OS, and the MAC overflow bits.
        EmitSimdOp3Mem(AND.PS, scratch1, lanes, c(vuRecConstants().magnitude));
        EmitCMPPSLoad(CMPNLT, scratch1, scratch1, c(vuRecConstants().maxFloat));
        EmitMOVMSKPS(ECX, scratch1);
        EmitAluRegImm(AND, ECX, m);
        // The jump tests the zero flag of the AND just above, so nothing that changes flags may
        // come between them.
        u8* none = EmitForwardJump(1, CondE);
        EmitAluRegImm(OR, f, 0x820000);
        if (mac) {
            EmitShiftRegImm(SHL, ECX, 12);
            EmitAluRegReg(OR, EAX, ECX);
        }
        SetForwardJumpTarget(none, 1);
    }
    if (mac) {
        // Lane x left its bits at 0, 4 and 12; this moves them to the field's own place. For y the
        // shift is 2, so a negative result's 0x10 becomes 0x40.
        if (single(d) && d != 1) EmitShiftRegImm(SHL, EAX, d == 8 ? 3 : d == 4 ? 2 : 1);
        EmitMovStore(flag_instance(s, s.macFlags, REG_MAC_FLAG, i.mFlag.writeSlot), EAX);
    }
    if (status) {
        // The overflow bits belong to the MAC value, stored by now; left in, the shift by 8 below
        // would carry them into bits 20 to 23 of the status.
        EmitAluRegImm(AND, EAX, 0xFF);
        EmitAluRegReg(OR, f, EAX);
        if (i.sFlag.updateNonSticky) {
            EmitShiftRegImm(SHL, EAX, 8);
            EmitAluRegReg(OR, f, EAX);
        }
    }
    if (own1) regs(s).clearNeeded(scratch1);
    if (own2) regs(s).clearNeeded(scratch2);
}

Operand fmac_operand(VuRecState& s, FmacForm form, int clamps) {
    const u32 w = s.currentWord, d = dest_of(w);
    switch (form) {
        case FmacForm::Register: {
            // Scalar arithmetic works on lane x, so y, z or w is brought there in a private copy.
            // Dest x is there already and can use the cached register below.
            if (single(d) && d != 8) {
                const EmitterRegister r = regs(s).allocXmm(s32(ft_of(w)), 0, s32(d));
                return {r, r};
            }
            if (ft_clamped(s, clamps)) {
                const EmitterRegister r = regs(s).allocXmm(s32(ft_of(w)), 0, 15);
                return {r, r};
            }
            return {regs(s).allocXmm(s32(ft_of(w))), EmptyRegister};
        }
        case FmacForm::Broadcast: {
            const EmitterRegister ft = regs(s).allocXmm(s32(ft_of(w)));
            const EmitterRegister t = regs(s).allocXmm(-1);
            // bc * 0x55 repeats the field number in the four selectors: bc 2 gives 0xAA, lane z
            // everywhere. The fresh register leaves the cached Ft intact and can serve as scratch.
            EmitSimdOp2Imm(PSHUFD, t, ft, u8(bc_of(w) * 0x55));
            regs(s).clearNeeded(ft);
            return {t, t};
        }
        case FmacForm::I: return {regs(s).allocXmm(kVfI), EmptyRegister};
        case FmacForm::Q: {
            const int slot = info(s).qReadSlot;
            // The slot is the lane of the PQ register that holds this Q. Slot 0 is lane x, so a
            // scalar operation can use the register directly; with extra clamping a copy keeps the
            // shared register unchanged.
            if (!extraOverflowOn(s.vuIndex) && single(d) && slot == 0) return {XMM(kPqRegister), EmptyRegister};
            const EmitterRegister t = regs(s).allocXmm(-1);
            EmitSimdOp2Imm(PSHUFD, t, XMM(kPqRegister), u8(slot * 0x55));
            return {t, t};
        }
    }
    return {};
}

void vuRec_FmacArith(VuRecState& s, int pass, FmacForm form, FmacKind kind, bool toAcc, int clamps) {
    const bool maxmin = kind == FmacKind::Max || kind == FmacKind::Min;
    if (pass == kPassAnalyse) vuRec_FmacAnalyze(s, form, toAcc, maxmin);
    if (pass == kPassFlags && !maxmin) s.prog.ctx.block.pState.exactMatch |= kExactPassMarker;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord, d = dest_of(w);
    const bool scalar = single(d);
    // Subtracting a register from itself is emitted as zero without loading it, which also avoids
    // a NaN from infinities. The flags are still updated: dest xyzw gives MAC 0x0F.
    if (form == FmacForm::Register && kind == FmacKind::Sub && fs_of(w) == ft_of(w)) {
        const EmitterRegister r = regs(s).allocXmm(-1, toAcc ? kVfAcc : s32(fd_of(w)), s32(d));
        EmitSimdOp3(PXOR, r, r, r);
        vuRec_UpdateFlags(s, r, EmptyRegister, EmptyRegister);
        regs(s).clearNeeded(r);
        return;
    }
    const Operand op = fmac_operand(s, form, clamps);
    if (toAcc) {
        const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, s32(d));
        // Old ACC is loaded unless all four fields are replaced. Cloning is off, so the cached ACC
        // itself is edited.
        const EmitterRegister acc = regs(s).allocXmm(d == 15 ? -1 : kVfAcc, kVfAcc, 15, false);
        // Brings the target field to lane x, where MOVSS writes and the flag update looks. The
        // shuffle swaps two lanes and so undoes itself; the second one must come after
        // vuRec_UpdateFlags.
        if (scalar && d != 8) EmitSimdOp2Imm(PSHUFD, acc, acc, lane_x_swap(d));
        if (clamps & 1) clampSigned(s, op.reg, s32(d));
        if (clamps & 2) clampSigned(s, fs, s32(d));
        arith(s, s, kind, scalar, fs, op.reg);
        if (scalar) EmitMOVSS(acc, acc, fs);
        else merge_into(acc, fs, d);
        vuRec_UpdateFlags(s, acc, fs, op.scratch);
        if (scalar && d != 8) EmitSimdOp2Imm(PSHUFD, acc, acc, lane_x_swap(d));
        regs(s).clearNeeded(acc);
        regs(s).clearNeeded(fs);
    } else {
        const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), s32(fd_of(w)), s32(d));
        if (clamps & 1) clampSigned(s, op.reg, s32(d));
        if (clamps & 2) clampSigned(s, fs, s32(d));
        arith(s, s, kind, scalar, fs, op.reg);
        if (!maxmin) {
            const EmitterRegister t = regs(s).allocXmm(-1);
            vuRec_UpdateFlags(s, fs, op.scratch, t);
            regs(s).clearNeeded(t);
        }
        regs(s).clearNeeded(fs);
    }
    release(s, op.reg);
}

void vuRec_FmacMadd(VuRecState& s, int pass, FmacForm form, int clamps) {
    if (pass == kPassAnalyse) vuRec_FmacAnalyze(s, form, false, false);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactPassMarker;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord, d = dest_of(w);
    const bool scalar = single(d);
    const Operand op = fmac_operand(s, form, clamps);
    // MADD reads ACC without writing it: no target is given, and the lane swap for a scalar is
    // undone right after the addition so that the cached register gets its field order back.
    const EmitterRegister acc = regs(s).allocXmm(kVfAcc);
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), s32(fd_of(w)), s32(d));
    if (scalar && d != 8) EmitSimdOp2Imm(PSHUFD, acc, acc, lane_x_swap(d));
    if (clamps & 1) clampSigned(s, op.reg, s32(d));
    if (clamps & 2) clampSigned(s, fs, s32(d));
    if (clamps & 4) clampSigned(s, acc, s32(d));
    arith(s, s, FmacKind::Mul, scalar, fs, op.reg);
    arith(s, s, FmacKind::Add, scalar, fs, acc);
    if (scalar && d != 8) EmitSimdOp2Imm(PSHUFD, acc, acc, lane_x_swap(d));
    const EmitterRegister t = regs(s).allocXmm(-1);
    vuRec_UpdateFlags(s, fs, op.scratch, t);
    regs(s).clearNeeded(t);
    regs(s).clearNeeded(fs);
    release(s, op.reg);
    regs(s).clearNeeded(acc);
}

void vuRec_FmacMsub(VuRecState& s, int pass, FmacForm form, int clamps) {
    if (pass == kPassAnalyse) vuRec_FmacAnalyze(s, form, false, false);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactPassMarker;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord, d = dest_of(w);
    const bool scalar = single(d);
    const Operand op = fmac_operand(s, form, clamps);
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, s32(d));
    // Sub leaves its result in the minuend, so the copy of ACC, not Fs, becomes Fd. The dest mask
    // already puts a single field in lane x, so no swap is needed. ACC.x = 10, Fs.x = 2 and Ft.x =
    // 3 give Fd.x = 4.
    const EmitterRegister acc = regs(s).allocXmm(kVfAcc, s32(fd_of(w)), s32(d));
    if (clamps & 1) clampSigned(s, op.reg, s32(d));
    if (clamps & 2) clampSigned(s, fs, s32(d));
    arith(s, s, FmacKind::Mul, scalar, fs, op.reg);
    arith(s, s, FmacKind::Sub, scalar, acc, fs);
    vuRec_UpdateFlags(s, acc, fs, op.scratch);
    regs(s).clearNeeded(acc);
    regs(s).clearNeeded(fs);
    release(s, op.reg);
}

void vuRec_FmacMaddAcc(VuRecState& s, int pass, FmacForm form, bool subtract, int clamps) {
    if (pass == kPassAnalyse) vuRec_FmacAnalyze(s, form, true, false);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactPassMarker;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord, d = dest_of(w);
    const bool scalar = single(d);
    const FmacKind kind = subtract ? FmacKind::Sub : FmacKind::Add;
    const Operand op = fmac_operand(s, form, clamps);
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, s32(d));
    const EmitterRegister acc = regs(s).allocXmm(kVfAcc, kVfAcc, 15, false);
    if (scalar && d != 8) EmitSimdOp2Imm(PSHUFD, acc, acc, lane_x_swap(d));
    if (clamps & 1) clampSigned(s, op.reg, s32(d));
    if (clamps & 2) clampSigned(s, fs, s32(d));
    arith(s, s, FmacKind::Mul, scalar, fs, op.reg);
    // A packed operation on `acc` would also change fields outside dest, so the result is formed
    // in a copy and blended back; with dest xy, z and w keep their old values. A scalar touches
    // lane x alone, and a full dest has nothing to keep.
    if (d != 15 && !scalar) {
        const EmitterRegister t = regs(s).allocXmm(-1);
        EmitSimdRegMove(MOVAPS_PAIR, t, acc);
        arith(s, s, kind, false, t, fs);
        merge_into(acc, t, d);
        vuRec_UpdateFlags(s, acc, fs, op.scratch);
        regs(s).clearNeeded(t);
    } else {
        arith(s, s, kind, scalar, acc, fs);
        vuRec_UpdateFlags(s, acc, fs, op.scratch);
        if (scalar && d != 8) EmitSimdOp2Imm(PSHUFD, acc, acc, lane_x_swap(d));
    }
    regs(s).clearNeeded(acc);
    regs(s).clearNeeded(fs);
    release(s, op.reg);
}

namespace {
void analyse_convert(VuRecState& s) {
    const u32 w = s.currentWord;
    analyseReadVf(s, fs_of(w), dest_of(w), info(s).upper.vfRead[0]);
    analyseWriteVfUpper(s, ft_of(w), dest_of(w));
}
// Fs as a clone written back as Ft, in place when the whole register converts onto itself.
EmitterRegister convert_target(VuRecState& s) {
    const u32 w = s.currentWord;
    // The conversions run on the whole register, so with a partial dest the cached Fs must be
    // cloned to keep its other fields.
    const bool in_place = dest_of(w) == 15 && fs_of(w) == ft_of(w);
    return regs(s).allocXmm(s32(fs_of(w)), s32(ft_of(w)), s32(dest_of(w)), !in_place);
}
}  // namespace

void vuRec_ItofScaled(VuRecState& s, int pass, int scale) {
    if (pass == kPassAnalyse) analyse_convert(s);
    if (pass != kPassEmit || ft_of(s.currentWord) == 0) return;
    const EmitterRegister r = convert_target(s);
    EmitCVTDQ2PS(r, r);
    // Scaling follows the integer conversion: with scale 1, 24 becomes 24.0 and then 1.5. Scale 0
    // has no row and skips the multiply.
    if (scale > 0) EmitSimdOp3Mem(IMUL.PS, r, r, c(kU.itofScale[scale - 1]));
    regs(s).clearNeeded(r);
}

void vuRec_FtoiScaled(VuRecState& s, int pass, int scale) {
    if (pass == kPassAnalyse) analyse_convert(s);
    if (pass != kPassEmit || ft_of(s.currentWord) == 0) return;
    const EmitterRegister r = convert_target(s);
    const EmitterRegister t = regs(s).allocXmm(-1);
    // Scaling comes before truncation to keep fraction bits: 1.5 with scale 1 gives 24, where
    // truncating first would give 16.
    if (scale > 0) EmitSimdOp3Mem(IMUL.PS, r, r, c(kU.ftoiScale[scale - 1]));
    // Lanes at or above 2^31 (and positive NaNs) saturate to 0x7FFFFFFF; the conversion gives 0x80000000.
    EmitSimdRegMove(MOVAPS_PAIR, t, r);
    // Compares the float bits as signed integers, so negative lanes do not match. The mask has to
    // be taken before the conversion overwrites `r`; the XOR with it then turns 0x80000000 into
    // 0x7FFFFFFF.
    EmitSimdOp3Mem(PCMPGTD, t, t, c(kU.ftoiThreshold));
    EmitCVTTPS2DQ(r, r);
    EmitSimdOp3(PXOR, r, r, t);
    regs(s).clearNeeded(t);
    regs(s).clearNeeded(r);
}

void vuRec_ABS(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_convert(s);
    if (pass != kPassEmit || ft_of(s.currentWord) == 0) return;
    const EmitterRegister r = convert_target(s);
    EmitSimdOp3Mem(AND.PS, r, r, c(vuRecConstants().magnitude));
    regs(s).clearNeeded(r);
}

namespace {
// The outer products read Fs and Ft with dest; OPMSUB writes Fd as well.
void analyse_outer(VuRecState& s, bool writes_fd) {
    const u32 w = s.currentWord, d = dest_of(w);
    info(s).sFlag.update = 1;
    analyseReadVf(s, fs_of(w), d, info(s).upper.vfRead[0]);
    analyseReadVf(s, ft_of(w), d, info(s).upper.vfRead[1]);
    if (writes_fd) analyseWriteVfUpper(s, fd_of(w), d);
}
// Fs = Fs.yzx * Ft.zxy, lane w Fs.w * Ft.w.
void outer_product(VuRecState& s, EmitterRegister fs, EmitterRegister ft) {
    // Lane x becomes Fs.y * Ft.z, y Fs.z * Ft.x and z Fs.x * Ft.y. Both registers are shuffled in
    // place, so callers must pass private copies.
    EmitSimdOp2Imm(PSHUFD, fs, fs, 0xC9);
    EmitSimdOp2Imm(PSHUFD, ft, ft, 0xD2);
    sseMulPacked(s, fs, ft);
}
}  // namespace

// The first half of a cross product: ACC takes the products, and OPMSUB with Fs and Ft exchanged
// subtracts the other half.
void vuRec_OPMULA(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_outer(s, false);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactPassMarker;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord;
    const EmitterRegister ft = regs(s).allocXmm(s32(ft_of(w)), 0, 15);
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), kVfAcc, s32(dest_of(w)));
    outer_product(s, fs, ft);
    regs(s).clearNeeded(ft);
    vuRec_UpdateFlags(s, fs, EmptyRegister, EmptyRegister);
    regs(s).clearNeeded(fs);
}

void vuRec_OPMSUB(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_outer(s, true);
    if (pass == kPassFlags) s.prog.ctx.block.pState.exactMatch |= kExactPassMarker;
    if (pass != kPassEmit) return;
    const u32 w = s.currentWord;
    const EmitterRegister ft = regs(s).allocXmm(s32(ft_of(w)), 0, 15);
    // The shuffle reads lanes outside dest, so Fs and Ft are copied whole; the dest mask applies
    // to the ACC copy that becomes Fd.
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, 15);
    const EmitterRegister acc = regs(s).allocXmm(kVfAcc, s32(fd_of(w)), s32(dest_of(w)));
    outer_product(s, fs, ft);
    sseSubPacked(s, acc, fs);
    regs(s).clearNeeded(fs);
    regs(s).clearNeeded(ft);
    vuRec_UpdateFlags(s, acc, EmptyRegister, EmptyRegister);
    regs(s).clearNeeded(acc);
}

// Shifts in six new bits: Fs.x > |Ft.w| in bit 0, Fs.x < -|Ft.w| in bit 1, then y and z likewise.
// With Fs = (2, -3, 0.5) and Ft.w = 1 they are 0x09, and an earlier value of 0x09 becomes 0x249.
void vuRec_CLIP(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) {
        info(s).cFlag.update = 1;
        analyseReadVf(s, fs_of(w), dest_of(w), info(s).upper.vfRead[0]);
        analyseReadVf(s, ft_of(w), 1, info(s).upper.vfRead[1]);
    }
    if (pass != kPassEmit) return;
    const InstructionInfo& i = info(s);
    const EmitterRegister fs = regs(s).allocXmm(s32(fs_of(w)), 0, 15);
    const EmitterRegister ft = regs(s).allocXmm(s32(ft_of(w)), 0, 1);
    const EmitterRegister a = regs(s).allocXmm(-1), b = regs(s).allocXmm(-1);
    EmitSimdOp2Imm(PSHUFD, ft, ft, 0);
    EmitMovLoad(EAX, flag_instance(s, s.clipFlags, REG_CLIP_FLAG, i.cFlag.lastWriteSlot));
    EmitShiftRegImm(SHL, EAX, 6);
    // Lanes with a zero exponent turn into a full mask, and PANDN then replaces them by zero, so
    // denormals count as 0.
    EmitSimdOp3Mem(PAND, a, fs, c(kU.exponent));
    EmitSimdOp3(PXOR, b, b, b);
    EmitSimdOp3(PCMPEQD, a, a, b);
    EmitSimdOp3(PANDN, a, a, fs);
    EmitSimdOp3Mem(PAND, ft, ft, c(vuRecConstants().magnitude));
    EmitSimdOp3Mem(PXOR, fs, a, c(vuRecConstants().sign));
    // Signed integer comparison orders the floats correctly because |Ft.w| has no sign bit and a
    // negative left side comes out smaller. The negated copy in `fs` had to be made first, as `a`
    // is overwritten here.
    EmitSimdOp3(PCMPGTD, a, a, ft);
    EmitSimdOp3(PCMPGTD, fs, fs, ft);
    // Even words come from `a`, so the low half of a lane holds the greater-than result and the
    // high half the less-than result. Packing to bytes gives +x, -x, +y, -y, +z, -z in bits 0 to
    // 5; the mask drops w and the repeated upper half.
    EmitSimdOp3Imm(PBLENDW, fs, fs, a, 0x55);
    EmitSimdOp3(PACKSSWB, fs, fs, fs);
    EmitPMOVMSKB(ECX, fs);
    EmitAluRegImm(AND, ECX, 0x3F);
    // Keeps four judgements of six bits; the oldest falls out.
    EmitAluRegImm(AND, EAX, 0xFFFFFF);
    EmitAluRegReg(OR, EAX, ECX);
    EmitMovStore(flag_instance(s, s.clipFlags, REG_CLIP_FLAG, i.cFlag.writeSlot), EAX);
    regs(s).clearNeeded(a);
    regs(s).clearNeeded(b);
    regs(s).clearNeeded(ft);
    regs(s).clearNeeded(fs);
}

}  // namespace qor::vu::rec
