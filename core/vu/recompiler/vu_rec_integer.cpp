// IADD, ISUB, IADDI, IAND, IOR, IADDIU and ISUBIU: analysis of their VI reads and write, and the code on
// the registers the VI allocator hands out.

#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_sse.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// Moving bits 6-10 to the top and shifting back arithmetically sign-extends them to the range -16
// to 15. A field of 0x1F becomes 0xF8000000 after the left shift and -1 after the right one.
constexpr s32 imm5_field(u32 w) { return s32(w << 21) >> 27; }
// Bits 0-10 stay in place and bits 21-24 come down to bits 11-14, giving an unsigned value up to
// 0x7FFF. The word 0x01E00001 gives 0x7800 | 1 = 0x7801.
constexpr u32 imm15_field(u32 w) { return (w & 0x7FF) | ((w >> 10) & 0x7800); }

// One-source instructions leave read1 at 0, so the second read slot is still filled, for VI0. When
// analyseWriteVi refuses the destination the lower instruction becomes a nop, although its reads
// are already recorded.
void analyse(VuRecState& s, u32 dest, u32 read0, u32 read1 = 0) {
    InstructionInfo& info = currentInfo(s);
    analyseReadVi(s, read0, info.lower.viRead[0]);
    analyseReadVi(s, read1, info.lower.viRead[1]);
    if (!analyseWriteVi(s, dest)) info.lower.isNop = true;
}

VuRegAllocator& regs(VuRecState& s) { return *s.regAlloc; }
bool backup(VuRecState& s) { return currentInfo(s).lower.backupVi; }
void release(VuRecState& s, EmitterRegister r) { regs(s).clearNeeded(r, true); }

// The lower word of the pair being run, read from micro memory, so that changed immediates need no
// recompile; rax is free for its address until the word is loaded.
IndirectOperand running_word(VuRecState& s) {
    return reachOperand(s.unit->Micro + 4 * (s.prog.ctx.curPC & s.microWordMask), 4, RAX);
}

// Run-time counterpart of imm15_field. It destroys both registers, so `other` must not hold a live
// value. The copy has to come first, because masking `word` to 11 bits loses the upper four bits
// of the immediate.
void imm15_from_word(EmitterRegister word, EmitterRegister other) {
    EmitMovRegReg(other, word);
    EmitShiftRegImm(SHR, other, 10);
    EmitAluRegImm(AND, other, 0x7800);
    EmitAluRegImm(AND, word, 0x7FF);
    EmitAluRegReg(OR, word, other);
}

// Run-time counterpart of imm5_field. The unnamed second register only makes the signature match
// imm15_from_word, so that either can be passed as `extract`. The right shift must be arithmetic,
// or -1 would come out as 31.
void imm5_from_word(EmitterRegister word, EmitterRegister) {
    EmitShiftRegImm(SHL, word, 21);
    EmitShiftRegImm(SAR, word, 27);
}

// IADDI and IADDIU: It = Is + the immediate, which `extract` takes out of the running word in a register
// (with a second register to work in) under the I-bit option.
void emit_add_immediate(VuRecState& s, s32 imm, void (*extract)(EmitterRegister, EmitterRegister)) {
    const u32 w = s.currentWord, is = is_of(w), it = it_of(w);
    // Under the option `imm` is ignored: the value known at compile time may no longer be the one
    // in micro memory.
    const bool from_memory = ibitHackOn();
    if (is) {
        const EmitterRegister t = regs(s).allocGpr(s32(is), s32(it), backup(s));
        if (from_memory) {
            EmitMovLoad(EAX, running_word(s));
            extract(EAX, ECX);
            EmitAluRegReg(ADD, t, EAX);
        } else if (imm) {
            // A zero immediate needs no instruction, since the register was loaded from Is and is
            // written back as It.
            EmitAluRegImm(ADD, t, imm);
        }
        release(s, t);
        return;
    }
    // VI0 reads as zero, so no source is loaded (-1) and the result is the immediate alone. It
    // must be written even when it is 0, because nothing else sets the register.
    const EmitterRegister t = regs(s).allocGpr(-1, s32(it), backup(s));
    if (from_memory) {
        EmitMovLoad(t, running_word(s));
        // The target itself holds the word here and EAX is the work register. In the path above
        // the target already carries Is, so the word goes through EAX and ECX instead.
        extract(t, EAX);
    } else {
        EmitMovRegImm(t, imm);
    }
    release(s, t);
}

enum class Logic { Sub, And, Or };

// ISUB, IAND and IOR: Is written back as Id, then combined with It.
void emit_two_register(VuRecState& s, Logic kind) {
    const u32 w = s.currentWord, is = is_of(w), it = it_of(w), id = id_of(w);
    // A register minus itself is 0 whatever it holds, so Id is cleared without loading a source.
    if (kind == Logic::Sub && is == it) {
        const EmitterRegister d = regs(s).allocGpr(-1, s32(id), backup(s));
        EmitAluRegReg(XOR, d, d);
        release(s, d);
        return;
    }
    // For IAND and IOR with equal sources the result is the source, so no second register is taken
    // and Id is just a copy of Is.
    const EmitterRegister t = is == it ? EmptyRegister : regs(s).allocGpr(s32(it));
    const EmitterRegister d = regs(s).allocGpr(s32(is), s32(id), backup(s));
    if (is != it) EmitAluRegReg(kind == Logic::Sub ? SUB : kind == Logic::And ? AND : OR, d, t);
    // Both registers stay held until the operation has been emitted. The release of `t` repeats
    // the test made at its allocation, because with equal sources it is EmptyRegister.
    release(s, d);
    if (is != it) release(s, t);
}
}  // namespace

void vuRec_IADD(VuRecState& s, int pass) {
    const u32 w = s.currentWord, is = is_of(w), it = it_of(w), id = id_of(w);
    if (pass == kPassAnalyse) analyse(s, id, is, it);
    if (pass != kPassEmit) return;
    if (is && it) {
        const EmitterRegister t = regs(s).allocGpr(s32(it));
        const EmitterRegister d = regs(s).allocGpr(s32(is), s32(id), backup(s));
        EmitAluRegReg(ADD, d, t);
        release(s, d);
        release(s, t);
        return;
    }
    // At least one source is VI0 here, so the sum is a copy of the other: with Is = 0 and It = 5,
    // VI5 is copied. If both are 0, VI0 is the source.
    const EmitterRegister src = regs(s).allocGpr(s32(is ? is : it));
    const EmitterRegister d = regs(s).allocGpr(-1, s32(id), backup(s));
    EmitMovRegReg(d, src);
    release(s, d);
    release(s, src);
}

void vuRec_ISUB(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse(s, id_of(w), is_of(w), it_of(w));
    if (pass == kPassEmit) emit_two_register(s, Logic::Sub);
}

void vuRec_IAND(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse(s, id_of(w), is_of(w), it_of(w));
    if (pass == kPassEmit) emit_two_register(s, Logic::And);
}

void vuRec_IOR(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse(s, id_of(w), is_of(w), it_of(w));
    if (pass == kPassEmit) emit_two_register(s, Logic::Or);
}

void vuRec_IADDI(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse(s, it_of(w), is_of(w));
    if (pass == kPassEmit) emit_add_immediate(s, imm5_field(w), imm5_from_word);
}

void vuRec_IADDIU(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) analyse(s, it_of(w), is_of(w));
    if (pass == kPassEmit) emit_add_immediate(s, s32(imm15_field(w)), imm15_from_word);
}

void vuRec_ISUBIU(VuRecState& s, int pass) {
    const u32 w = s.currentWord, is = is_of(w), it = it_of(w), imm = imm15_field(w);
    if (pass == kPassAnalyse) analyse(s, it, is);
    if (pass != kPassEmit) return;
    // VI0 has no path of its own as in emit_add_immediate: it is loaded like any other source and
    // the immediate is subtracted from it. With Is = 0 and an immediate of 5 the result is -5, or
    // 0xFFFB in 16 bits.
    const EmitterRegister t = regs(s).allocGpr(s32(is), s32(it), backup(s));
    if (ibitHackOn()) {
        EmitMovLoad(EAX, running_word(s));
        imm15_from_word(EAX, ECX);
        EmitAluRegReg(SUB, t, EAX);
    } else if (imm) {
        EmitAluRegImm(SUB, t, imm);
    }
    release(s, t);
}

}  // namespace qor::vu::rec
