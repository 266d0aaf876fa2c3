// Branches and jumps: the condition is tested on the guest registers before the delay slot, which is
// compiled on both paths; each path ends the block with its own target, linked when it can be.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"

#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"

using namespace x86;

namespace eerec::ops {
namespace {

enum class Cond { Always, Never, EQ, NE, LEZ, GTZ, LTZ, GEZ, FpuTrue, FpuFalse };

// FCR31's condition bit, which C.cond.S sets and BC1x tests.
constexpr u32 kFpuCondition = 1u << 23;

// Flags for the condition; the jump taken when it does not hold.
ConditionCode emit_condition(Cond c) {
    switch (c) {
    case Cond::EQ:
    case Cond::NE:
        EmitMovLoad(RAX, gpr_op(rs()));
        if (rt() == 0)
            EmitTestRegReg(RAX, RAX);
        else
            EmitAluRegMem(CMP, RAX, gpr_op(rt()));
        return c == Cond::EQ ? CondNE : CondE;
    case Cond::FpuTrue:
    case Cond::FpuFalse:
        EmitTestMemImm(state_op(&fpuRegs.fcr[31], 4), kFpuCondition);
        return c == Cond::FpuTrue ? CondE : CondNE;
    default:
        EmitAluMemImm(CMP, gpr_op(rs()), 0);
        switch (c) {
        case Cond::LEZ: return CondG;
        case Cond::GTZ: return CondLE;
        case Cond::LTZ: return CondGE;
        default: return CondL;
        }
    }
}

void branch(Cond c, bool likely, bool link) {
    const u32 target = g.pc + (static_cast<u32>(imm()) << 2);
    const u32 fall = g.pc + 4;
    if ((c == Cond::EQ || c == Cond::NE) && rs() == rt()) c = c == Cond::EQ ? Cond::Always : Cond::Never;
    const bool tested = c != Cond::Always && c != Cond::Never;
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
        compile_delay_slot();
        set_branch_imm(target);
    }
    if (c != Cond::Always) {
        if (not_taken) SetJump32Target(not_taken);
        g.block_cycles = cycles;
        if (!likely) compile_delay_slot();
        set_branch_imm(fall);
    }
    g.pc = fall;
    g.branch_kind = 1;
}

void jump(bool link) {
    const u32 target = (g.pc & 0xF0000000) | ((g.code & 0x03FFFFFF) << 2);
    const u32 fall = g.pc + 4;
    if (link) store_link(GPR_ra, fall);
    compile_delay_slot();
    set_branch_imm(target);
    g.pc = fall;
}

void jump_register(u32 link_reg) {
    const u32 fall = g.pc + 4;
    EmitMovLoad(EAX, gpr_op(rs(), 4));
    EmitMovStore(state_op(&cpuRegs.pcWriteback, 4), EAX);
    store_link(link_reg, fall);
    compile_delay_slot();
    EmitMovLoad(EAX, state_op(&cpuRegs.pcWriteback, 4));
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
void BC0F() { handler_branch(); }
void BC0T() { handler_branch(); }
void BC0FL() { handler_branch(); }
void BC0TL() { handler_branch(); }
void BC1F() { branch(Cond::FpuFalse, false, false); }
void BC1T() { branch(Cond::FpuTrue, false, false); }
void BC1FL() { branch(Cond::FpuFalse, true, false); }
void BC1TL() { branch(Cond::FpuTrue, true, false); }
void COP2() {
    if (is_cop2_branch())
        handler_branch();
    else
        emit_interpreter_call();
}
bool is_cop2_branch() {
    return (g.code >> 26) == 18 && rs() == 8;
}

} // namespace eerec::ops
