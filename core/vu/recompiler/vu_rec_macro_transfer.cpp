// The COP2 transfers between EE registers and VU0 (QMFC2, QMTC2, CFC2, CTC2, LQC2, SQC2), the table of
// the COP2 word, and the synchronisation with a running VU0 micro program emitted before them.

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_macro_binding.h"
#include "core/vu/vu_interpreter.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// Both pointers are borrowed, set by cop2Bind and used by the helpers below without a null test,
// so binding must come before any compile.
VuRecState* g_vu0 = nullptr;
const EeRecServices* g_ee = nullptr;

u32 word() { return g_ee->instructionWord(); }
u32 rt() { return (word() >> 16) & 31; }
u32 rd() { return (word() >> 11) & 31; }
VuState& unit() { return *g_vu0->unit; }
IndirectOperand vi(u32 r, s32 width = 4) { return MakeAbsoluteOperand(&unit().VI[r], width); }
IndirectOperand vf(u32 r) { return MakeAbsoluteOperand(&unit().VF[r], 16); }
IndirectOperand gpr(u32 r, s32 width) { return MakeAbsoluteOperand(g_ee->gprs + 16 * r, width); }

// The EE's block cycles so far added to its counter, which stays in RAX.
void count_ee_cycles() {
    const IndirectOperand cycle = MakeAbsoluteOperand(g_ee->eeCycle, 8);
    EmitMovLoad(RAX, cycle);
    EmitAluRegImm(ADD, RAX, g_ee->scaledBlockCycles());
    EmitMovStore(cycle, RAX);
}

// RAX less VU0's cycles: what VU0 is behind the EE.
void vu0_behind() {
    // RAX must still hold the EE counter left by count_ee_cycles. The result is signed and is
    // negative when VU0 is ahead.
    EmitAluRegMem(SUB, RAX, MakeAbsoluteOperand(&unit().cycle, 8));
    // Under the hack the cycles of VU0's next block count as already run, so the lag looks smaller
    // and VU0 is called less often.
    if (g_ee->syncHack) EmitAluRegMem(SUB, RAX, MakeAbsoluteOperand(&unit().next_block_cycles, 8));
}

// The jump is taken when VU0 is not running. Its target is open until the caller closes it with
// SetJump32Target.
u8* jump_if_vu0_idle() {
    EmitTestMemImm(vi(REG_VPU_STAT), kVpuVu0Running);
    return EmitJccNear(CondE, 0);
}

void qmfc2() {
    if (!rt()) return;
    EmitSimdLoad(MOVAPS, XMM0, vf(rd()));
    EmitSimdStore(MOVUPS, gpr(rt(), 16), XMM0);
}

void cfc2() {
    if (!rt()) return;
    const u32 r = rd();
    // VI0 reads as 0, VI1-15 are zero-extended from 16 bits, and the control registers are
    // sign-extended from 32 to 64 bits: 0x80000000 becomes 0xFFFFFFFF80000000.
    if (r == 0) EmitAluRegReg(XOR, EAX, EAX);
    else if (r < 16) EmitMovExtend16Load(MOVZX, EAX, vi(r, 2));
    else EmitMOVSXDLoad(RAX, vi(r));
    // Drops the 0x3F800000 that ctc2 puts on top of R. The 32-bit operation also clears the upper
    // half of RAX.
    if (r == REG_R) EmitAluRegImm(AND, EAX, 0x7FFFFF);
    EmitMovStore(gpr(rt(), 8), RAX);
}

void qmtc2() {
    if (!rd()) return;
    if (rt()) EmitSimdLoad(MOVUPS, XMM0, gpr(rt(), 16));
    else EmitSimdOp3(XOR.PS, XMM0, XMM0, XMM0);
    EmitSimdStore(MOVAPS, vf(rd()), XMM0);
}

void ctc2() {
    const u32 r = rd();
    if (r == 0 || r == REG_MAC_FLAG || r == REG_TPC || r == REG_VPU_STAT) return;
    const IndirectOperand value = gpr(rt(), 4);
    switch (r) {
        case REG_STATUS_FLAG:
            // Only the sticky bits take the write.
            EmitMovLoad(EAX, vi(r));
            // Bits 0-5 keep their old value and bits 6-11 come from the EE register: old 0x041
            // with 0xFFF written gives 0x001 | 0xFC0 = 0xFC1. With register 0 as source the sticky
            // bits are cleared.
            EmitAluRegImm(AND, EAX, 0x3F);
            if (rt()) {
                EmitMovLoad(ECX, value);
                EmitAluRegImm(AND, ECX, 0xFC0);
                EmitAluRegReg(OR, EAX, ECX);
            }
            EmitMovStore(vi(r), EAX);
            return;
        case REG_R:
            EmitMovLoad(EAX, value);
            EmitAluRegImm(AND, EAX, 0x7FFFFF);
            // R keeps 23 mantissa bits under the exponent of 1.0, so as a float it lies from 1 up
            // to but not including 2. A written 0x1234567 is stored as 0x3FA34567.
            EmitAluRegImm(OR, EAX, 0x3F800000);
            EmitMovStore(vi(r), EAX);
            return;
        case REG_FBRST: {
            if (!rt()) {
                EmitMovMemImm(vi(r), 0);
                return;
            }
            // The flush stands ahead of the conditional jumps, so its code runs whether or not a
            // reset is called.
            g_ee->flushForCall();
            // The reset bits of VU0 (bit 1) and VU1 (bit 9) act before the enables are kept.
            for (const u32 bit : {0x2u, 0x200u}) {
                EmitTestMemImm(value, bit);
                u8* skip = EmitJccNear(CondE, 0);
                EmitCallImmArg(g_ee->resetUnitRegs, bit == 2 ? 0 : 1);
                SetJump32Target(skip);
            }
            EmitMovLoad(EAX, value);
            // The reset bits are not stored: 0x20E leaves 0x00C. The value is loaded again because
            // the calls may have changed EAX.
            EmitAluRegImm(AND, EAX, 0xC0C);
            EmitMovStore(vi(r), EAX);
            return;
        }
        case REG_CMSAR1:
            g_ee->flushForCall();
            EmitCallRegArgs(g_ee->finishVu1);
            // Loaded only after VU1 has finished, since that call may overwrite EAX.
            EmitMovLoad(EAX, value);
            EmitCallRegArgs(g_ee->startVu1, EAX);
            return;
        default:
            if (r < 16) EmitMovExtend16Load(MOVZX, EAX, gpr(rt(), 2));
            else EmitMovLoad(EAX, value);
            EmitMovStore(vi(r), EAX);
            return;
    }
}
}  // namespace

VuRecState& macroVu0() { return *g_vu0; }
// Lets the free hooks of the EE allocators run harmlessly before cop2Bind or before VU0 has an
// allocator.
bool macroBound() { return g_vu0 && g_vu0->regAlloc; }
const EeRecServices& macroEe() { return *g_ee; }

void cop2Bind(VuRecState& vu0, const EeRecServices& services) {
    g_vu0 = &vu0;
    g_ee = &services;
}

void cop2BadOpcode() { LogError("Cop2 bad opcode: %x", word()); }

void emitVu0Finish() {
    g_ee->flushForCall();
    u8* idle = jump_if_vu0_idle();
    EmitCallRegArgs(g_ee->finishMicro);
    SetJump32Target(idle);
}

void emitVu0Sync() {
    g_ee->flushForCall();
    // The EE counter advances even when VU0 turns out to be idle, because the idle test comes
    // after it.
    count_ee_cycles();
    u8* idle = jump_if_vu0_idle();
    vu0_behind();
    // A lag below 4 cycles is left to build up: EE 1000 against VU0 997 skips the call, while 990
    // makes it.
    EmitAluRegImm(CMP, RAX, 4);
    u8* close = EmitJccNear(CondL, 0);
    // The marker is read while compiling, so its present value becomes a constant in the generated
    // code.
    EmitCallImmArg(g_ee->executeBlock, *g_ee->interlockMarker);
    SetJump32Target(close);
    SetJump32Target(idle);
}

void emitTransferSync() {
    const u16 marks = g_ee->analysisFlags();
    if (marks & kEeSyncVu0) emitVu0Sync();
    else if (marks & kEeFinishVu0) emitVu0Finish();
}

void emitCop2Interlock(bool mBitSync) {
    if (!(word() & 1)) return;
    *g_ee->interlockMarker = 1;
    // The marker is set before this test, so later code in the block sees the interlock even when
    // this word needs no synchronisation.
    if (!(g_ee->analysisFlags() & kEeSyncVu0)) return;
    g_ee->flushForCall();
    count_ee_cycles();
    u8* idle = jump_if_vu0_idle();
    if (mBitSync) {
        vu0_behind();
        EmitAluRegImm(CMP, RAX, 4);
        u8* close = EmitJccNear(CondL, 0);
        EmitCallImmArg(g_ee->executeBlock, 1);
        SetJump32Target(close);
        // Placed after the `close` target, so a running VU0 is waited for even when its lag was
        // too small for executeBlock.
        EmitCallRegArgs(g_ee->waitMicro);
    } else {
        EmitCallRegArgs(g_ee->finishMicro);
    }
    SetJump32Target(idle);
}

void cop2Dispatch() {
    const u32 w = word(), rs = (w >> 21) & 31;
    if (rs >= 16) return cop2Special(w);
    // The transfers: out of VU0 after it has finished, into it after it has caught up.
    const bool out = rs == 1 || rs == 2, in = rs == 5 || rs == 6;
    if (!out && !in) return cop2BadOpcode();
    emitCop2Interlock(in);
    // Bit 0 chooses one of two ways: with it set emitCop2Interlock has done the work, without it
    // the analysis marks decide.
    if (!(w & 1)) emitTransferSync();
    switch (rs) {
        case 1: return qmfc2();
        case 2: return cfc2();
        case 5: return qmtc2();
        default: return ctc2();
    }
}

void cop2LQC2() {
    emitTransferSync();
    g_ee->emitQuadLoad(rt() ? &unit().VF[rt()] : nullptr);
}

void cop2SQC2() {
    emitTransferSync();
    g_ee->emitQuadStore(&unit().VF[rt()]);
}

}  // namespace qor::vu::rec
