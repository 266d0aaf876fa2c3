// LQ, LQD, LQI, SQ, SQD, SQI, ILW, ILWR, ISW and ISWR, and the data-memory address they share. Every
// address is masked to the unit's memory (or VU0's window onto VU1's registers) before it is used.

#include "common/Config.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_sse.h"

namespace qor::vu::rec {

using namespace x86;

namespace {

// Tested before masking, so for VU0 quadword 0x3FF still means data memory and 0x400 the window.
constexpr u32 kVu0WindowBit = 0x400;

VuRegAllocator& regs(VuRecState& s) { return *s.regAlloc; }
InstructionInfo& info(VuRecState& s) { return currentInfo(s); }
bool is_vu1(const VuRecState& s) { return s.vuIndex == 1; }

// Offsets of the dest fields x, y, z, w in a quadword.
int first_field_offset(u32 dest) {
    // x is the highest of the four dest bits, so dest 6 (y and z) first matches at f = 1 and gives
    // byte offset 4.
    for (int f = 0; f < 4; f++)
        if (dest & (8u >> f)) return 4 * f;
    return 0;
}

// The quadword at T1 (rax, a byte offset into data memory) plus `offset`.
IndirectOperand data_at_t1(VuRecState& s, s32 width) {
    // A base that fits a signed 32-bit displacement goes into the operand itself. A higher one
    // takes RCX as well, so RAX and RCX must both stay untouched until the access has been
    // emitted.
    const s64 base = reinterpret_cast<s64>(s.unit->Mem);
    if (base >= INT32_MIN && base <= INT32_MAX) return MakeMemory(MakeRegDispOperand(RAX, base), width);
    EmitMovRegImm64(RCX, base);
    return MakeMemory(MakeIndirectOperand(RCX, RAX, 1, 0), width);
}

// For addresses known at compile time: quadword 5 is byte 80. Nothing is masked here, so callers
// pass an index already reduced to the unit's memory.
IndirectOperand data_fixed(VuRecState& s, u32 quadword, s32 width) {
    return reachOperand(s.unit->Mem + quadword * 16, width, RAX);
}

// T1 = the byte offset of VI[base] (+ imm11) in data memory, masked as the unit maps it.
void address_to_t1(VuRecState& s, EmitterRegister base, bool immediate, s32 imm) {
    if (base.IsEmpty()) EmitAluRegReg(XOR, EAX, EAX);
    else EmitMovRegReg(EAX, base);
    if (immediate) {
        if (ibitHackOn()) {
            // The word is read again at run time, since under this setting it may change without a
            // recompile. Shifting left and then arithmetically right by 21 sign-extends its low 11
            // bits: 0x7FF becomes -1.
            EmitMovLoad(ECX, reachOperand(s.unit->Micro + 4 * (s.prog.ctx.curPC & s.microWordMask), 4, RCX));
            EmitShiftRegImm(SHL, ECX, 21);
            EmitShiftRegImm(SAR, ECX, 21);
            EmitAluRegReg(ADD, EAX, ECX);
        } else if (imm) {
            EmitAluRegImm(ADD, EAX, imm);
        }
    }
    if (is_vu1(s)) {
        // Addresses wrap: 0x3FF + 1 comes back to quadword 0, and 0 - 1 to 0x3FF. The 32-bit AND
        // also clears the upper half of RAX, which the 64-bit shift at the end relies on.
        EmitAluRegImm(AND, EAX, 0x3FF);
    } else {
        EmitTestRegImm(EAX, kVu0WindowBit);
        u8* window = EmitForwardJump(1, CondNE);
        EmitAluRegImm(AND, EAX, 0xFF);
        u8* done = EmitForwardJump(1, Always);
        SetForwardJumpTarget(window, 1);
        const auto& cfg = EmuConfig;
        // Decided while compiling. With VU1 on its own thread, its registers must have settled
        // before they are accessed. The code after the call still uses EAX, so the routine has to
        // preserve it.
        if (cfg.Cpu.Recompiler.EnableVU1 && cfg.Speedhacks.vuThread && s.waitVu1Thread)
            EmitCallRegArgs(s.waitVu1Thread);
        EmitAluRegImm(AND, EAX, 0x3F);
        // VU1's register block (VF then VI) as quadwords from VU0's data memory.
        const s64 window_base = (reinterpret_cast<s64>(s.unit->other) - reinterpret_cast<s64>(s.unit->Mem)) / 16;
        // Counted in quadwords because the closing shift multiplies by 16 again. The distance may
        // be negative or exceed 32 bits, hence the 64-bit adds.
        if (window_base >= INT32_MIN && window_base <= INT32_MAX) {
            EmitAluRegImm(ADD, RAX, window_base);
        } else {
            EmitMovRegImm64(RCX, window_base);
            EmitAluRegReg(ADD, RAX, RCX);
        }
        SetForwardJumpTarget(done, 1);
    }
    EmitShiftRegImm(SHL, RAX, 4);
}

enum class Step { None, Increment, Decrement };

// The quadword operand of a load or store: fixed where the Part allows, else computed into T1.
IndirectOperand quad_operand(VuRecState& s, u32 base_vi, bool immediate, Step step, bool backup, s32 width) {
    const s32 imm = immediate ? imm11_of(s.currentWord) : 0;
    // VI0 reads as 0, so most of its addresses are known now and need no address code.
    if (base_vi == 0) {
        // For VU0 an immediate of 0x105 wraps to quadword 5, while -1 has the window bit set and
        // must take the computed path. Under the I-bit setting the immediate is not known yet.
        if (immediate && !ibitHackOn() && (is_vu1(s) || !(imm & kVu0WindowBit)))
            return data_fixed(s, u32(imm) & (is_vu1(s) ? 0x3FF : 0xFF), width);
        // A step on VI0 is dropped, so LQI and SQI on it use quadword 0.
        if (!immediate && step != Step::Decrement) return data_fixed(s, 0, width);
        if (step == Step::Decrement) {
            if (is_vu1(s)) return data_fixed(s, 0x3FF, width);
            // VI0 - 1 is 0xFFFF, inside the VU1 register window.
            EmitMovRegImm(EAX, 0xFFFF);
            address_to_t1(s, EAX, false, 0);
            return data_at_t1(s, width);
        }
        address_to_t1(s, EmptyRegister, immediate, imm);
        return data_at_t1(s, width);
    }
    if (step == Step::None) {
        const EmitterRegister b = regs(s).allocGpr(s32(base_vi));
        address_to_t1(s, b, immediate, imm);
        // RAX already holds the finished address, so the base register can be given up before the
        // operand is used.
        regs(s).clearNeeded(b, true);
        return data_at_t1(s, width);
    }
    const EmitterRegister b = regs(s).allocGpr(s32(base_vi), s32(base_vi), backup);
    // With the register at 5, a decrement accesses quadword 4 and leaves 4, while an increment
    // accesses 5 and leaves 6. The copy into ECX therefore has to sit between the two steps.
    if (step == Step::Decrement) EmitIncDecReg(DEC, b);
    EmitMovRegReg(ECX, b);
    if (step == Step::Increment) EmitIncDecReg(INC, b);
    regs(s).clearNeeded(b, true);
    // The value before the increment (or after the decrement), 16 bits as the register holds them.
    EmitMovExtend16RegReg(MOVZX, ECX, CX);
    address_to_t1(s, ECX, false, 0);
    return data_at_t1(s, width);
}

void emit_load_quad(VuRecState& s, u32 base_vi, bool immediate, Step step) {
    const u32 w = s.currentWord, dest = dest_of(w);
    // Built before the early return, because building it also emits the base step: LQI into VF0
    // must still advance its VI register.
    const IndirectOperand q = quad_operand(s, base_vi, immediate, step, info(s).lower.backupVi, 16);
    if (info(s).lower.noWriteVf || ft_of(w) == 0) return;
    const EmitterRegister f = regs(s).allocXmm(-1, s32(ft_of(w)), s32(dest));
    loadVfFieldsAt(f, q, s32(dest));
    regs(s).clearNeeded(f);
}

void emit_store_quad(VuRecState& s, u32 base_vi, bool immediate, Step step) {
    const u32 w = s.currentWord, dest = dest_of(w);
    // Read-only for a whole quadword; a private copy that the field store may turn otherwise.
    const EmitterRegister f =
        dest == 15 ? regs(s).allocXmm(s32(fs_of(w))) : regs(s).allocXmm(s32(fs_of(w)), 0, s32(dest));
    const IndirectOperand q = quad_operand(s, base_vi, immediate, step, info(s).lower.backupVi, 16);
    storeVfFieldsAt(f, q, s32(dest), true);
    regs(s).clearNeeded(f);
}

void analyse_load_quad(VuRecState& s, bool steps) {
    const u32 w = s.currentWord, is = is_of(w), ft = ft_of(w);
    analyseReadVi(s, is, info(s).lower.viRead[0]);
    if (steps) {
        analyseWriteVi(s, is);
        // A load into VF0 has no VF result. If a base other than VI0 is stepped, that step is kept
        // and the VF write alone is dropped; with VI0 as base the whole instruction goes.
        if (ft == 0) (is ? info(s).lower.noWriteVf : info(s).lower.isNop) = true;
    } else if (ft == 0) {
        info(s).lower.isNop = true;
    }
    analyseWriteVfLower(s, ft, dest_of(w));
}

// Stores carry the base register in the it field and the data in fs, whereas the loads take their
// base from is.
void analyse_store_quad(VuRecState& s, bool steps) {
    const u32 w = s.currentWord, it = it_of(w);
    analyseReadVf(s, fs_of(w), dest_of(w), info(s).lower.vfRead[0]);
    analyseReadVi(s, it, info(s).lower.viRead[0]);
    if (steps) analyseWriteVi(s, it);
    info(s).lower.writesMemory = true;
}

void emit_load_word(VuRecState& s, bool immediate) {
    const u32 w = s.currentWord;
    IndirectOperand m = quad_operand(s, is_of(w), immediate, Step::None, false, 2);
    // One field is loaded even when dest names several: dest 6 reads the halfword at byte 4 of the
    // quadword.
    m.displacement += first_field_offset(dest_of(w));
    const EmitterRegister t = regs(s).allocGpr(-1, s32(it_of(w)), info(s).lower.backupVi);
    EmitMovExtend16Load(MOVZX, t, m);
    regs(s).clearNeeded(t, true);
}

void emit_store_word(VuRecState& s, bool immediate) {
    const u32 w = s.currentWord, dest = dest_of(w);
    const IndirectOperand m = quad_operand(s, is_of(w), immediate, Step::None, false, 4);
    const EmitterRegister t = regs(s).allocGpr(s32(it_of(w)));
    // Each named field gets the same 32 bits of the register: dest 10 (x and z) stores at offsets
    // 0 and 8.
    for (int f = 0; f < 4; f++) {
        if (!(dest & (8u >> f))) continue;
        IndirectOperand field = m;
        field.displacement += 4 * f;
        EmitMovStore(field, t);
    }
    regs(s).clearNeeded(t, true);
}

void analyse_load_word(VuRecState& s) {
    const u32 w = s.currentWord;
    analyseReadVi(s, is_of(w), info(s).lower.viRead[0]);
    if (!analyseWriteVi(s, it_of(w), 4)) info(s).lower.isNop = true;
}

void analyse_store_word(VuRecState& s) {
    const u32 w = s.currentWord;
    analyseReadVi(s, is_of(w), info(s).lower.viRead[0]);
    analyseReadVi(s, it_of(w), info(s).lower.viRead[1]);
    info(s).lower.writesMemory = true;
}
}  // namespace

// Analysis fills the pair's InstructionInfo, and the emit pass reads backupVi and noWriteVf back
// from it, so analysis has to come first. Here and in the handlers below, other pass values do
// nothing.
void vuRec_LQ(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_load_quad(s, false);
    if (pass == kPassEmit) emit_load_quad(s, is_of(s.currentWord), true, Step::None);
}
void vuRec_LQI(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_load_quad(s, true);
    if (pass == kPassEmit) emit_load_quad(s, is_of(s.currentWord), false, Step::Increment);
}
void vuRec_LQD(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_load_quad(s, true);
    if (pass == kPassEmit) emit_load_quad(s, is_of(s.currentWord), false, Step::Decrement);
}
void vuRec_SQ(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_store_quad(s, false);
    if (pass == kPassEmit) emit_store_quad(s, it_of(s.currentWord), true, Step::None);
}
void vuRec_SQI(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_store_quad(s, true);
    if (pass == kPassEmit) emit_store_quad(s, it_of(s.currentWord), false, Step::Increment);
}
void vuRec_SQD(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_store_quad(s, true);
    if (pass == kPassEmit) emit_store_quad(s, it_of(s.currentWord), false, Step::Decrement);
}
void vuRec_ILW(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_load_word(s);
    if (pass == kPassEmit) emit_load_word(s, true);
}
void vuRec_ILWR(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_load_word(s);
    if (pass == kPassEmit) emit_load_word(s, false);
}
void vuRec_ISW(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_store_word(s);
    if (pass == kPassEmit) emit_store_word(s, true);
}
void vuRec_ISWR(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_store_word(s);
    if (pass == kPassEmit) emit_store_word(s, false);
}

}  // namespace qor::vu::rec
