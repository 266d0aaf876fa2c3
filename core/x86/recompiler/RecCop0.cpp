// The instructions that control the processor: COP0 register moves, EI, DI and ERET, the shift-amount
// register, the traps and the invalid encodings. Count and the performance counters are brought up to date
// only where they are read or written, after the block's cycles so far are added to the cycle counter, so
// ordinary blocks carry no counter updates.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"

#include "common/Console.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"

using namespace x86;

namespace eerec::ops {
namespace {

// The bits of Status that a read shows.
constexpr u32 kStatusReadMask = 0xF0C79C1F;
// EXL, ERL and EDI: any of them lets EI and DI change EIE outside kernel mode.
constexpr u32 kStatusEieOpen = 0x20006, kStatusKsu = 0x18;

IndirectOperand cp0_op(u32 r) {
    return state_op(&cpuRegs.cp0[r], 4);
}

// The block's cycles so far move into the cycle counter; the remainder stays counted.
void flush_cycles() {
    EmitMovLoad(RAX, state_op(&cpuRegs.cycle, 8));
    EmitAluRegImm(x86::ADD, RAX, scaled_block_cycles_clear());
    EmitMovStore(state_op(&cpuRegs.cycle, 8), RAX);
}

// The current word's handler over the guest state in memory, with the cycle counter up to date: the
// counter-keeping registers read the cycle counter.
void handler_on_current_cycle() {
    iFlushCall();
    flush_cycles();
    EmitMovMemImm(state_op(&cpuRegs.code, 4), static_cast<s32>(g.code));
    EmitCallRegArgs(reinterpret_cast<const void*>(R5900GetOpcodeInfo(g.code).interpret));
}

// The handler with the next event brought to now, and the block ended with the event test after it: the
// instruction may open interrupts or leave for an exception level.
void handler_then_event_test() {
    EmitMovLoad(RAX, state_op(&cpuRegs.cycle, 8));
    EmitMovStore(state_op(&cpuRegs.nextEventCycle, 8), RAX);
    emit_interpreter_call();
    g.branch_kind = 2;
}

void sign_extended_into(u32 r) {
    EmitMOVSXDRegReg(_allocX86reg(r, RegWrite), EAX);
}

// The trap's condition on the guest registers in memory; only a trap that fires calls the handler, which
// raises the exception and leaves the block.
void trap(ConditionCode fires, bool immediate) {
    EmitMovLoad(RAX, gpr_op(rs()));
    if (immediate)
        EmitAluRegImm(x86::CMP, RAX, imm());
    else
        EmitAluRegMem(x86::CMP, RAX, gpr_op(rt()));
    u8* quiet = EmitJccNear(InvertCondition(fires), 0);
    emit_interpreter_call();
    SetJump32Target(quiet);
}

} // namespace

void MFC0() {
    const u32 t = rt(), r = rd();
    if (r == COP0_Count || (r == COP0_Perf && (g.code & 1))) return handler_on_current_cycle();
    if (t == 0 || r == COP0_Debug) return;
    EmitMovLoad(EAX, r == COP0_Perf ? state_op(&cpuRegs.perf[0], 4) : cp0_op(r));
    if (r == COP0_Status) EmitAluRegImm(x86::AND, EAX, static_cast<s32>(kStatusReadMask));
    sign_extended_into(t);
}

void MTC0() {
    const u32 r = rd();
    if (r == COP0_Count || r == COP0_Status || r == COP0_Config || r == COP0_Perf) return handler_on_current_cycle();
    if (r == COP0_Debug) return;
    EmitMovStore(cp0_op(r), _allocX86reg(rt(), RegRead).WithWidth(4));
}

// Outside kernel mode DI changes EIE only at an exception level or with EDI set.
void DI() {
    EmitMovLoad(EAX, cp0_op(COP0_Status));
    EmitTestRegImm(EAX, kStatusEieOpen);
    u8* open = EmitJccNear(CondNE, 0);
    EmitTestRegImm(EAX, kStatusKsu);
    u8* closed = EmitJccNear(CondNE, 0);
    SetJump32Target(open);
    EmitAluMemImm(x86::AND, cp0_op(COP0_Status), static_cast<s32>(~StatusBits::EIE));
    SetJump32Target(closed);
}
void EI() { handler_then_event_test(); }
void ERET() { handler_then_event_test(); }

void MFSA() {
    if (rd() == 0) return;
    EmitMovLoad(_allocX86reg(rd(), RegWrite).WithWidth(4), state_op(&cpuRegs.sa, 4));
}
void MTSA() {
    EmitMovStore(state_op(&cpuRegs.sa, 4), _allocX86reg(rs(), RegRead).WithWidth(4));
}
void MTSAB() {
    EmitMovRegReg(EAX, _allocX86reg(rs(), RegRead).WithWidth(4));
    EmitAluRegImm(x86::XOR, EAX, static_cast<s32>(immu()));
    EmitAluRegImm(x86::AND, EAX, 0xF);
    EmitMovStore(state_op(&cpuRegs.sa, 4), EAX);
}
void MTSAH() {
    EmitMovRegReg(EAX, _allocX86reg(rs(), RegRead).WithWidth(4));
    EmitAluRegImm(x86::XOR, EAX, static_cast<s32>(immu()));
    EmitAluRegImm(x86::AND, EAX, 7);
    EmitShiftRegImm(SHL, EAX, 1);
    EmitMovStore(state_op(&cpuRegs.sa, 4), EAX);
}

void TGE() { trap(CondGE, false); }
void TGEU() { trap(CondAE, false); }
void TLT() { trap(CondL, false); }
void TLTU() { trap(CondB, false); }
void TEQ() { trap(CondE, false); }
void TNE() { trap(CondNE, false); }
void TGEI() { trap(CondGE, true); }
void TGEIU() { trap(CondAE, true); }
void TLTI() { trap(CondL, true); }
void TLTIU() { trap(CondB, true); }
void TEQI() { trap(CondE, true); }
void TNEI() { trap(CondNE, true); }

// Invalid encodings do nothing on the console; they are reported once, when compiled.
void Unknown() { LogError("EE: Unrecognized op %x", g.code); }
void MMI_Unknown() { LogError("EE: Unrecognized MMI op %x", g.code); }
void COP0_Unknown() { LogError("EE: Unrecognized COP0 op %x", g.code); }
void COP1_Unknown() { LogError("EE: Unrecognized FPU/COP1 op %x", g.code); }

} // namespace eerec::ops
