// MOVE, MR32, MFIR, MTIR and the random-number register R: RINIT, RGET, RNEXT, RXOR. R lives only in
// the unit's register block; each instruction loads and stores it.

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// Field masks hold x in bit 3 and w in bit 0, so fsf 0 gives 8 (x) and fsf 3 gives 1 (w).
constexpr u32 fsf_mask(u32 w) { return 8u >> fsf_of(w); }
constexpr bool single(u32 xyzw) { return xyzw == 1 || xyzw == 2 || xyzw == 4 || xyzw == 8; }
// Each dest field x, y, z, w reads Fs.y, z, w, x.
constexpr u32 rotated(u32 xyzw) { return (xyzw >> 1) | ((xyzw & 1) << 3); }

VuRegAllocator& regs(VuRecState& s) { return *s.regAlloc; }
InstructionInfo& info(VuRecState& s) { return currentInfo(s); }
IndirectOperand r_register(VuRecState& s) { return MakeAbsoluteOperand(&s.unit->VI[REG_R], 4); }

// A fresh VF register for Ft's dest fields, filled from T1-like general register `g`.
void write_broadcast(VuRecState& s, EmitterRegister g) {
    const u32 w = s.currentWord, dest = dest_of(w);
    const EmitterRegister f = regs(s).allocXmm(-1, s32(ft_of(w)), s32(dest));
    EmitMOVQFromGpr(f, g);
    // A register allocated for one field holds it in lane x, where the move from `g` has already
    // put the value; several fields need it in their own lanes, so lane x is copied to the other
    // three.
    if (!single(dest)) EmitSimdOp2Imm(PSHUFD, f, f, 0);
    regs(s).clearNeeded(f);
}

// T1 = the mantissa of Fs.fsf.
void mantissa_of_fs(VuRecState& s) {
    const u32 w = s.currentWord;
    // The one-field mask brings Fs.fsf into lane x, the lane that the move to EAX takes.
    const EmitterRegister f = regs(s).allocXmm(s32(fs_of(w)), 0, s32(fsf_mask(w)));
    EmitMOVQToGpr(EAX, f);
    EmitAluRegImm(AND, EAX, 0x7FFFFF);
    regs(s).clearNeeded(f);
}

void analyse_r_source(VuRecState& s) {
    const u32 w = s.currentWord;
    analyseReadVf(s, fs_of(w), fsf_mask(w), info(s).lower.vfRead[0]);
    s.prog.ctx.scratch.r = 1;
}
}  // namespace

void vuRec_MOVE(VuRecState& s, int pass) {
    const u32 w = s.currentWord, fs = fs_of(w), ft = ft_of(w), dest = dest_of(w);
    if (pass == kPassAnalyse) {
        // Writing VF0 or copying a register onto itself changes nothing, so the instruction
        // becomes a no-op.
        if (ft == 0 || ft == fs) info(s).lower.isNop = true;
        analyseReadVf(s, fs, dest, info(s).lower.vfRead[0]);
        analyseWriteVfLower(s, ft, dest);
    }
    if (pass != kPassEmit) return;
    // The allocator's write-back of the clone is the move.
    regs(s).clearNeeded(regs(s).allocXmm(s32(fs), s32(ft), s32(dest)));
}

void vuRec_MR32(VuRecState& s, int pass) {
    const u32 w = s.currentWord, fs = fs_of(w), ft = ft_of(w), dest = dest_of(w);
    if (pass == kPassAnalyse) {
        if (ft == 0) info(s).lower.isNop = true;
        // Dest x (8) reads y (4) and dest w (1) wraps round to x (8), so the read mask differs
        // from dest.
        analyseReadVf(s, fs, rotated(dest), info(s).lower.vfRead[0]);
        analyseWriteVfLower(s, ft, dest);
    }
    if (pass != kPassEmit) return;
    const EmitterRegister src = regs(s).allocXmm(s32(fs));
    const EmitterRegister dst = regs(s).allocXmm(-1, s32(ft), s32(dest));
    // 0x39 fills lanes x, y, z, w from y, z, w, x. A single field must end up in lane x instead,
    // so its one source lane is broadcast: dest y (4) takes 0xAA, lane z.
    const u8 imm = !single(dest) ? 0x39 : dest == 8 ? 0x55 : dest == 4 ? 0xAA : dest == 2 ? 0xFF : 0x00;
    EmitSimdOp2Imm(PSHUFD, dst, src, imm);
    regs(s).clearNeeded(dst);
    regs(s).clearNeeded(src);
}

void vuRec_MFIR(VuRecState& s, int pass) {
    const u32 w = s.currentWord, is = is_of(w), ft = ft_of(w), dest = dest_of(w);
    if (pass == kPassAnalyse) {
        if (ft == 0) info(s).lower.isNop = true;
        analyseReadVi(s, is, info(s).lower.viRead[0]);
        analyseWriteVfLower(s, ft, dest);
    }
    if (pass != kPassEmit) return;
    const EmitterRegister f = regs(s).allocXmm(-1, s32(ft), s32(dest));
    // VI0 reads as zero, so no integer register is allocated for it and the fields are cleared.
    // For another VI, 0xFFFE becomes 0xFFFFFFFE in the dest fields.
    if (is) {
        const EmitterRegister g = regs(s).allocGpr(s32(is), -1, false, false);
        // Sign-extended through T1, so that the cached VI keeps its form.
        EmitMovExtend16RegReg(MOVSX, EAX, g.WithWidth(2));
        EmitMOVQFromGpr(f, EAX);
        if (!single(dest)) EmitSimdOp2Imm(PSHUFD, f, f, 0);
        regs(s).clearNeeded(g, true);
    } else {
        EmitSimdOp3(PXOR, f, f, f);
    }
    regs(s).clearNeeded(f);
}

void vuRec_MTIR(VuRecState& s, int pass) {
    const u32 w = s.currentWord, it = it_of(w), fs = fs_of(w);
    if (pass == kPassAnalyse) {
        analyseReadVf(s, fs, fsf_mask(w), info(s).lower.vfRead[0]);
        if (!analyseWriteVi(s, it)) info(s).lower.isNop = true;
    }
    if (pass != kPassEmit) return;
    const EmitterRegister f = regs(s).allocXmm(s32(fs), 0, s32(fsf_mask(w)));
    const EmitterRegister g = regs(s).allocGpr(-1, s32(it), info(s).lower.backupVi);
    EmitMOVQToGpr(g, f);
    regs(s).clearNeeded(g, true);
    regs(s).clearNeeded(f);
}

void vuRec_RINIT(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse_r_source(s);
    if (pass != kPassEmit) return;
    // VF0.x, y and z are zero, so their mantissa is known and the constant in the other branch is
    // already the finished R.
    if (fs_of(w) || fsf_mask(w) == 1) {
        mantissa_of_fs(s);
        // Sign 0 and exponent 127 make R a float from 1.0 up to but not including 2.0. Fs.fsf =
        // 2.5 (0x40200000) leaves mantissa 0x200000, and R becomes 0x3FA00000, which is 1.25.
        EmitAluRegImm(OR, EAX, 0x3F800000);
        EmitMovStore(r_register(s), EAX);
    } else {
        EmitMovMemImm(r_register(s), 0x3F800000);
    }
}

void vuRec_RXOR(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse_r_source(s);
    if (pass != kPassEmit) return;
    // A zero mantissa from VF0.x, y or z would leave R as it is, so no code is emitted. Otherwise
    // the XOR touches the low 23 bits, and R keeps its sign and exponent.
    if (fs_of(w) || fsf_mask(w) == 1) {
        mantissa_of_fs(s);
        EmitAluMemReg(XOR, r_register(s), EAX);
    }
}

void vuRec_RGET(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) {
        if (ft_of(w) == 0) info(s).lower.isNop = true;
        analyseWriteVfLower(s, ft_of(w), dest_of(w));
        s.prog.ctx.scratch.r = 1;
    }
    if (pass != kPassEmit) return;
    EmitMovLoad(EAX, r_register(s));
    if (!info(s).lower.noWriteVf) write_broadcast(s, EAX);
}

void vuRec_RNEXT(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) {
        // Unlike RGET, this is not a no-op with VF0 as the target: R must still advance, so just
        // the register write is dropped.
        if (ft_of(w) == 0) info(s).lower.noWriteVf = true;
        analyseWriteVfLower(s, ft_of(w), dest_of(w));
        s.prog.ctx.scratch.r = 1;
    }
    if (pass != kPassEmit) return;
    // One step of the 23-bit shift register: bit 0 takes bit 4 XOR bit 22.
    const EmitterRegister g = regs(s).allocGpr();
    // With R = 0x3F800010, bit 4 is 1 and bit 22 is 0, so the new bit is 1; shifting gives
    // 0x7F000020, the XOR 0x7F000021, the mask 0x21, and R becomes 0x3F800021. A zero mantissa
    // steps to itself.
    EmitMovLoad(g, r_register(s));
    EmitMovRegReg(EAX, g);
    EmitShiftRegImm(SHR, EAX, 4);
    EmitAluRegImm(AND, EAX, 1);
    EmitMovRegReg(ECX, g);
    EmitShiftRegImm(SHR, ECX, 22);
    EmitAluRegImm(AND, ECX, 1);
    EmitShiftRegImm(SHL, g, 1);
    EmitAluRegReg(XOR, EAX, ECX);
    EmitAluRegReg(XOR, g, EAX);
    // The shift moved bit 22 and the old exponent upwards; both are cut off before the exponent is
    // put back.
    EmitAluRegImm(AND, g, 0x7FFFFF);
    EmitAluRegImm(OR, g, 0x3F800000);
    EmitMovStore(r_register(s), g);
    if (!info(s).lower.noWriteVf) write_broadcast(s, g);
    regs(s).clearNeeded(g, true);
}

}  // namespace qor::vu::rec
