// Branches and jumps: the condition is tested on the guest registers before the delay slot, which is
// compiled on both paths, or once before the test when it cannot change what the test reads; each path
// ends the block with its own target, linked when it can be.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/VtlbGen.h"
#include "core/x86/recompiler/RecOps.h"

#include "core/ee/interpreter/Cop2.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/vu/vu_interpreter.h"

#include <cstring>

using namespace x86;

namespace eerec::ops {
namespace {

enum class Cond { Always, Never, EQ, NE, LEZ, GTZ, LTZ, GEZ, FpuTrue, FpuFalse, Cop0True, Cop0False, Cop2True, Cop2False };

// FCR31's condition bit, which C.cond.S sets and BC1x tests.
constexpr u32 kFpuCondition = 1u << 23;
// The DMAC's status and priority/control registers, whose channel bits the COP0 condition reads.
constexpr u32 kDStat = 0xE010, kDPcr = 0xE020, kDmaChannels = 0x3FF;

// Whether the delay slot word may run before the branch's test: it writes nothing the test reads
// (branch registers r1, r2, or the condition of its coprocessor) and reads nothing the branch writes.
bool slot_may_go_first(u32 w, u32 r1, u32 r2, bool loads_and_stores, bool fpu_condition) {
    if (w == 0) return true;
    const u32 op = w >> 26, rs = (w >> 21) & 0x1F, rt = (w >> 16) & 0x1F, rd = (w >> 11) & 0x1F, f = w & 0x3F;
    auto hits = [&](u32 written) { return written != 0 && (written == r1 || written == r2); };
    switch (op) {
    case 0:
        if (f == 15 || f == 26 || f == 27) return true; // SYNC, DIV, DIVU
        if (f <= 7 ? (f != 1 && f != 5) : (f == 10 || f == 11 || f == 20 || f == 22 || f == 23 || f == 24 || f == 25 ||
                                           (f >= 32 && f <= 39) || (f >= 42 && f <= 47) || f == 56 || f == 58 ||
                                           f == 59 || f == 60 || f == 62))
            return !hits(rd);
        return false;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 24: case 25: return !hits(rt);
    case 15: return !hits(rt);
    case 26: case 27: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 55: case 63:
        return loads_and_stores && !hits(rt);
    case 49: case 54: case 57: case 62: return true;
    case 16:
        if (rs == 0 || rs == 2) return !hits(rt);
        return rs == 4 || rs == 6;
    case 17:
        if (rs == 0 || rs == 2) return !hits(rt);
        // CTC1 may write the condition bit a BC1 tests.
        if (rs == 4) return true;
        if (rs == 6) return !fpu_condition;
        if (rs == 16) return (f & 0x3B) != 0x32 && f != 52;
        return rs == 20;
    case 18:
        if (rs == 8) return false;
        if (rs == 1 || rs == 2) return !hits(rt);
        return true;
    case 28:
        if (f == 8 || f == 9 || f == 10 || f == 40 || f == 41 || f == 52 || f == 54 || f == 55 || f == 60 ||
            f == 62 || f == 63)
            return !hits(rd);
        return false;
    default: return false;
    }
}

// The host register still holding guest register r at the test (only a loop's last branch keeps the
// cache's registers), or none: the test then reads r's home, which is current.
EmitterRegister held(u32 r) {
    const int host = r == 0 ? -1 : _x86HostHolding(r);
    return host < 0 ? x86::EmptyRegister : MakeReg(8, host);
}

// Flags for the condition; the jump taken when it does not hold.
ConditionCode emit_condition(Cond c) {
    switch (c) {
    case Cond::EQ:
    case Cond::NE: {
        EmitterRegister a = held(rs());
        if (a.IsEmpty()) {
            EmitMovLoad(RAX, gpr_op(rs()));
            a = RAX;
        }
        if (rt() == 0)
            EmitTestRegReg(a, a);
        else if (const EmitterRegister b = held(rt()); !b.IsEmpty())
            EmitAluRegReg(CMP, a, b);
        else
            EmitAluRegMem(CMP, a, gpr_op(rt()));
        return c == Cond::EQ ? CondNE : CondE;
    }
    case Cond::FpuTrue:
    case Cond::FpuFalse:
        EmitTestMemImm(state_op(&fpuRegs.fcr[31], 4), kFpuCondition);
        return c == Cond::FpuTrue ? CondE : CondNE;
    case Cond::Cop0True:
    case Cond::Cop0False:
        // Holds when every channel is done or not selected.
        EmitMovLoad(EAX, state_op(eeHw + kDPcr, 4));
        EmitGroup3Reg(NOT, EAX);
        EmitAluRegMem(x86::OR, EAX, state_op(eeHw + kDStat, 4));
        EmitAluRegImm(x86::AND, EAX, kDmaChannels);
        EmitAluRegImm(x86::CMP, EAX, kDmaChannels);
        return c == Cond::Cop0True ? CondNE : CondE;
    case Cond::Cop2True:
    case Cond::Cop2False:
        // The COP2 condition: VU1 is running.
        EmitTestMemImm(state_op(&eeVu0->VI[qor::vu::REG_VPU_STAT], 4), qor::vu::kVpuVu1Running);
        return c == Cond::Cop2True ? CondE : CondNE;
    default:
        if (const EmitterRegister a = held(rs()); !a.IsEmpty())
            EmitAluRegImm(CMP, a, 0);
        else
            EmitAluMemImm(CMP, gpr_op(rs()), 0);
        switch (c) {
        case Cond::LEZ: return CondG;
        case Cond::GTZ: return CondLE;
        case Cond::LTZ: return CondGE;
        default: return CondL;
        }
    }
}

// The condition decided at compile time when the registers it tests are known.
Cond decided(Cond c) {
    const ConstSnapshot& k = g.known;
    const auto holds = [](bool h) { return h ? Cond::Always : Cond::Never; };
    if ((c == Cond::EQ || c == Cond::NE) && k.has(rs()) && k.has(rt()))
        return holds((k.values[rs()] == k.values[rt()]) == (c == Cond::EQ));
    if (c < Cond::LEZ || c > Cond::GEZ || !k.has(rs())) return c;
    const s64 v = static_cast<s64>(k.values[rs()]);
    switch (c) {
    case Cond::LEZ: return holds(v <= 0);
    case Cond::GTZ: return holds(v > 0);
    case Cond::LTZ: return holds(v < 0);
    default: return holds(v >= 0);
    }
}

// The delay slot compiled now, before what the branch reads (r1, r2, the coprocessor condition), when it
// may go first; the branch's word is kept and the caches are left empty.
bool try_swap_delay_slot(u32 r1, u32 r2, bool loads_and_stores, bool fpu_condition) {
    if (g.delay_slot) return false;
    const u8* host = VtlbVirtualToHost(g.pc);
    if (!host) return false;
    u32 slot;
    std::memcpy(&slot, host, 4);
    if (!slot_may_go_first(slot, r1, r2, loads_and_stores, fpu_condition)) return false;
    const u32 code = g.code, code_pc = g.code_pc;
    compile_delay_slot();
    flush_before_branch(code_pc);
    g.code = code;
    g.code_pc = code_pc;
    return true;
}
bool try_swap_delay_slot(Cond c) {
    if (c == Cond::Cop2True || c == Cond::Cop2False) {
        // A COP2 word in the slot may start or reset VU1.
        const u8* host = VtlbVirtualToHost(g.pc);
        u32 slot = 0;
        if (host) std::memcpy(&slot, host, 4);
        if ((slot >> 26) == 18) return false;
    }
    const bool registers = c == Cond::EQ || c == Cond::NE || c == Cond::LEZ || c == Cond::GTZ || c == Cond::LTZ ||
                           c == Cond::GEZ;
    const u32 r1 = registers ? rs() : 0, r2 = c == Cond::EQ || c == Cond::NE ? rt() : 0;
    const bool cop0 = c == Cond::Cop0True || c == Cond::Cop0False;
    return try_swap_delay_slot(r1, r2, !cop0, c == Cond::FpuTrue || c == Cond::FpuFalse);
}

void branch(Cond c, bool likely, bool link) {
    const u32 target = g.pc + (static_cast<u32>(imm()) << 2);
    const u32 fall = g.pc + 4;
    if ((c == Cond::EQ || c == Cond::NE) && rs() == rt()) c = c == Cond::EQ ? Cond::Always : Cond::Never;
    c = decided(c);
    const bool tested = c != Cond::Always && c != Cond::Never;
    const bool swapped = tested && !likely && !link && try_swap_delay_slot(c);
    const ConditionCode skip = tested ? emit_condition(c) : Always;
    // The link register is written whatever the outcome, after the test read its operands; moves keep
    // the test's flags.
    if (link) {
        EmitMovRegImm(EAX, static_cast<s32>(fall), true);
        EmitMovStore(gpr_op(GPR_ra), RAX);
    }
    u8* not_taken = tested ? EmitJccNear(skip, 0) : nullptr;
    const u32 cycles = g.block_cycles;
    if (c != Cond::Never) {
        if (!swapped) compile_delay_slot();
        set_branch_imm(target);
    }
    if (c != Cond::Always) {
        if (not_taken) SetJump32Target(not_taken);
        g.block_cycles = cycles;
        if (!likely && !swapped) compile_delay_slot();
        set_branch_imm(fall);
    }
    g.pc = fall;
    g.branch_kind = 1;
}

// The link value is a constant the delay slot and the block end take from the compile state. Under the TLB
// game fix the target is the physical address of the game's mapping as it is now, so that the code goes on
// running when the game unmaps its pages.
void jump(bool link) {
    u32 target = (g.pc & 0xF0000000) | ((g.code & 0x03FFFFFF) << 2);
    if (VtlbTlbGameFix()) target = VtlbV2P(target);
    const u32 fall = g.pc + 4;
    if (link) _setConstGPR(GPR_ra, fall);
    compile_delay_slot();
    set_branch_imm(target);
    g.pc = fall;
}

// A known aligned target is jumped to as J does, linked when it can be; under the TLB game fix the target
// is translated when the jump runs.
void jump_register(u32 link_reg) {
    const u32 fall = g.pc + 4;
    const bool translate = VtlbTlbGameFix();
    if (!translate && g.known.has(rs()) && (g.known.values[rs()] & 3) == 0) {
        const u32 target = static_cast<u32>(g.known.values[rs()]);
        _setConstGPR(link_reg, fall);
        compile_delay_slot();
        set_branch_imm(target);
        g.pc = fall;
        return;
    }
    // The link is written before the slot runs; a slot that cannot change the target goes first and the
    // target is read after it, else the target waits in the PC write-back word.
    const u32 source = rs();
    _setConstGPR(link_reg, fall);
    if (!translate && link_reg != source && try_swap_delay_slot(source, 0, true, false)) {
        EmitMovLoad(EAX, gpr_op(source, 4));
    } else {
        EmitMovLoad(EAX, gpr_op(source, 4));
        EmitMovStore(state_op(&cpuRegs.pcWriteback, 4), EAX);
        compile_delay_slot();
        // Translated when the jump runs, after the slot (which may map pages); the call keeps no cache.
        if (translate) iFlushCall();
        EmitMovLoad(EAX, state_op(&cpuRegs.pcWriteback, 4));
        if (translate) {
            EmitMovRegReg(ArgumentRegister(0).WithWidth(4), EAX);
            VtlbGenV2P();
        }
    }
    EmitMovStore(state_op(&cpuRegs.pc, 4), EAX);
    EmitTestRegImm(EAX, 3);
    u8* aligned = EmitJccNear(CondE, 0);
    emit_unaligned_jump_exit();
    SetJump32Target(aligned);
    set_branch_stored();
    g.pc = fall;
}

// A COP0 or COP2 branch runs through its handler, which tests the condition and runs the delay slot
// itself when taken. Not taken, it leaves the PC on the slot (or past it for the likely forms): the
// slot then runs here, so that the block ends after it as the others do.
void handler_branch() {
    const R5900OpcodeInfo& info = R5900GetOpcodeInfo(g.code);
    const u32 slot = g.pc, fall = g.pc + 4;
    EmitMovMemImm(state_op(&cpuRegs.code, 4), static_cast<s32>(g.code));
    store_pc(slot);
    EmitCallRegArgs(reinterpret_cast<const void*>(info.interpret));
    EmitAluMemImm(CMP, state_op(&cpuRegs.pc, 4), static_cast<s32>(slot));
    u8* slot_pending = EmitJccNear(CondE, 0);
    const u32 cycles = g.block_cycles;
    set_branch_stored();
    SetJump32Target(slot_pending);
    g.block_cycles = cycles;
    compile_delay_slot();
    set_branch_imm(fall);
    g.pc = fall;
}

} // namespace

void J() { jump(false); }
void JAL() { jump(true); }
void JR() { jump_register(0); }
void JALR() { jump_register(rd()); }
void BEQ() { branch(Cond::EQ, false, false); }
void BNE() { branch(Cond::NE, false, false); }
void BLEZ() { branch(Cond::LEZ, false, false); }
void BGTZ() { branch(Cond::GTZ, false, false); }
void BEQL() { branch(Cond::EQ, true, false); }
void BNEL() { branch(Cond::NE, true, false); }
void BLEZL() { branch(Cond::LEZ, true, false); }
void BGTZL() { branch(Cond::GTZ, true, false); }
void BLTZ() { branch(Cond::LTZ, false, false); }
void BGEZ() { branch(Cond::GEZ, false, false); }
void BLTZL() { branch(Cond::LTZ, true, false); }
void BGEZL() { branch(Cond::GEZ, true, false); }
void BLTZAL() { branch(Cond::LTZ, false, true); }
void BGEZAL() { branch(Cond::GEZ, false, true); }
void BLTZALL() { branch(Cond::LTZ, true, true); }
void BGEZALL() { branch(Cond::GEZ, true, true); }
void BC0F() { branch(Cond::Cop0False, false, false); }
void BC0T() { branch(Cond::Cop0True, false, false); }
void BC0FL() { branch(Cond::Cop0False, true, false); }
void BC0TL() { branch(Cond::Cop0True, true, false); }
void BC1F() { branch(Cond::FpuFalse, false, false); }
void BC1T() { branch(Cond::FpuTrue, false, false); }
void BC1FL() { branch(Cond::FpuFalse, true, false); }
void BC1TL() { branch(Cond::FpuTrue, true, false); }
// The two system calls that only flush the console's caches are skipped when v1 names them at compile
// time: they cost their cycles and nothing else. Any other call raises its exception in the handler.
void SYSCALL() {
    constexpr u32 kFlushCacheCalls[] = {0x64, 0x68};
    constexpr u32 kSkippedCallCycles = 5650;
    const u64 call = g.known.values[GPR_v1] & 0xFF;
    if (g.known.has(GPR_v1) && (call == kFlushCacheCalls[0] || call == kFlushCacheCalls[1])) {
        g.block_cycles += kSkippedCallCycles;
        return;
    }
    emit_interpreter_call();
}
// Compiled on the caches: a VU0 operation or transfer keeps them (see cop2_word), a branch flushes them.
void COP2() {
    if (!is_cop2_branch()) return cop2_word();
    iFlushCall();
    if (!eeVu0 || rt() > 3) return handler_branch();
    const bool likely = rt() >= 2;
    branch(rt() & 1 ? Cond::Cop2True : Cond::Cop2False, likely, false);
}
bool is_cop2_branch() {
    return (g.code >> 26) == 18 && rs() == 8;
}

} // namespace eerec::ops
