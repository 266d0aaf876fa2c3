#include "core/vu/recompiler/vu_rec_pair.h"

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_sse.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_upper.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
u32 micro_word(const VuRecState& s, u32 pc) {
    return reinterpret_cast<const u32*>(s.unit->Micro)[pc & s.microWordMask];
}

// Moves curPC to the pair's lower (even) or upper (odd) word and makes it the current word.
void step_to(VuRecState& s, bool upper) {
    u32& pc = s.prog.ctx.curPC;
    pc = ((pc & ~1u) | (upper ? 1u : 0u)) & s.microWordMask;
    s.currentWord = micro_word(s, pc);
}

void emit_upper(VuRecState& s, const u32* divFlag) {
    step_to(s, true);
    vuRec_UpperEmitter(s.currentWord)(s, kPassEmit);
    emitDivFlagMerge(s, divFlag);
}

// A swapped pair runs its lower instruction before the flags of the last divide are merged: a divide
// there must not replace them first.
const u32* hold_div_flag(VuRecState& s) {
    if (!currentInfo(s).transferDivFlag) return &s.divFlag;
    EmitMovLoad(EAX, MakeAbsoluteOperand(&s.divFlag, 4));
    EmitMovStore(MakeAbsoluteOperand(&s.heldDivFlag, 4), EAX);
    return &s.heldDivFlag;
}

void emit_lower(VuRecState& s) {
    step_to(s, false);
    vuRec_LowerEmitter(s.currentWord)(s, kPassEmit);
}
}  // namespace

void emitDivFlagMerge(VuRecState& s, const u32* divFlag) {
    const InstructionInfo& info = currentInfo(s);
    if (!info.transferDivFlag) return;
    const EmitterRegister f = MakeReg(4, 12 + (info.sFlag.writeSlot & 3));
    // A pair that writes no status of its own continues the instance before.
    if (!info.sFlag.update) EmitMovRegReg(f, MakeReg(4, 12 + (info.sFlag.lastWriteSlot & 3)));
    EmitAluRegImm(AND, f, s32(0xFFF3FFFF));
    EmitAluRegMem(OR, f, MakeAbsoluteOperand(divFlag, 4));
}

void emitIRegisterLoad(VuRecState& s) {
    if (!currentInfo(s).upper.iBit) return;
    step_to(s, false);
    s.regAlloc->clearVfReg(kVfI);
    const IndirectOperand i_reg = MakeAbsoluteOperand(&s.unit->VI[REG_I].u[0], 4);
    if (ibitHackOn()) {
        // The immediate is read where it stands at run time, so a changed word needs no recompile.
        EmitMovLoad(EAX, reachOperand(s.unit->Micro + (s.prog.ctx.curPC & s.microWordMask) * 4, 4, RAX));
        EmitMovStore(i_reg, EAX);
    } else {
        u32 value = s.currentWord;
        if (overflowOn(s.vuIndex) && (value & 0x7F800000) == 0x7F800000) {
            LogDevColour(LogColour::Green, "VU%d recompiler: Clamping I Reg", int(s.vuIndex));
            value = (value & 0x80000000) | 0x7F7FFFFF;
        }
        EmitMovMemImm(i_reg, s64(value));
    }
    step_to(s, true);
}

void emitSwappedPair(VuRecState& s) {
    const InstructionInfo& info = currentInfo(s);
    const u32* const divFlag = hold_div_flag(s);
    if (!info.backupVf || info.lower.noWriteVf) {
        emit_lower(s);
        emit_upper(s, divFlag);
        return;
    }
    LogDevColour(LogColour::Green, "VU%d recompiler: Backing Up VF Reg [%04x]", int(s.vuIndex),
                 (s.prog.ctx.curPC * 4) & ~7u);
    VuRegAllocator& regs = *s.regAlloc;
    const s32 dest = info.lower.vfWrite.reg;
    // The upper instruction reads the lower one's destination before the lower result lands: it works
    // on the old value, and the lower result is put back after it.
    const EmitterRegister t1 = regs.allocXmm(dest);
    const EmitterRegister t2 = regs.allocXmm(-1);
    EmitSimdRegMove(MOVAPS_PAIR, t2, t1);
    regs.clearNeeded(t1);
    emit_lower(s);
    const EmitterRegister t3 = regs.allocXmm(dest, dest, 0xF);
    EmitSimdOp3(XOR.PS, t2, t2, t3);
    EmitSimdOp3(XOR.PS, t3, t3, t2);
    EmitSimdOp3(XOR.PS, t2, t2, t3);
    regs.clearNeeded(t3);
    emit_upper(s, divFlag);
    const EmitterRegister t4 = regs.allocXmm(-1, dest, 0xF);
    EmitSimdRegMove(MOVAPS_PAIR, t4, t2);
    regs.clearNeeded(t4);
    regs.clearNeeded(t2);
}

void emitPair(VuRecState& s) {
    const InstructionInfo& info = currentInfo(s);
    if (info.lower.isNop) {
        emit_upper(s, &s.divFlag);
        emitIRegisterLoad(s);
    } else if (!info.lowerFirst) {
        emit_upper(s, &s.divFlag);
        emit_lower(s);
        step_to(s, true);
    } else {
        emitSwappedPair(s);
    }
}

}  // namespace qor::vu::rec
