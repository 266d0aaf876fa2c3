// Integer arithmetic, logic, shifts, multiply and divide, HI/LO and SA moves, branches and jumps.
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/vtlb/GameTlb.h"
#include "core/ee/vtlb/Vtlb.h"
#include "sdk/r5900/kiro_ops.h"

namespace EeInterp {
namespace {
// Exception code 12, arithmetic overflow, already shifted to its place in the Cause register: 12
// << 2 is 0x30.
constexpr u32 kOverflow = 0x30;

s64 rs64() { return gpr(Rs()).SD[0]; }
s64 rt64() { return gpr(Rt()).SD[0]; }
u64 rsu() { return gpr(Rs()).UD[0]; }
u64 rtu() { return gpr(Rt()).UD[0]; }
u32 rs32() { return gpr(Rs()).UL[0]; }
u32 rt32() { return gpr(Rt()).UL[0]; }

// Callers return right after this, so a trapping instruction leaves its destination unchanged. The
// delay-slot flag tells the exception whether the instruction sat behind a branch.
void overflow() {
    cpuException(kOverflow, cpuRegs.inDelaySlot);
}

// The offset counts words from the delay slot, where pc already points: with pc 0x2004 and an
// offset of 3, the target is 0x2010.
u32 branch_target() {
    return cpuRegs.pc + (static_cast<u32>(Imm()) << 2);
}

// Not taken: BEQ and BNE still test events; the likely forms skip their delay slot.
void not_taken_test() {
    EeCpuEventTest();
    ee_interp_exit_check();
}
// The skip comes before the event test, so the test already sees the pc at which execution goes
// on.
void likely_not_taken() {
    cpuRegs.pc += 4;
    not_taken_test();
}

// pc is at the delay slot, so the return address is the instruction after it: a call at 0x1000
// links 0x1008.
void link_ra() {
    cpuRegs.gpr[GPR_ra].UD[0] = cpuRegs.pc + 4;
}

// Pipe 0 is the low doubleword of HI and LO, pipe 1 the high one; the other pipe is not touched.
void set_hilo(kiro_guest::HiLo r, int pipe) {
    cpuRegs.lo.SD[pipe] = r.lo;
    cpuRegs.hi.SD[pipe] = r.hi;
}
} // namespace

// The sum is formed in 64 bits and overflows if it does not survive a cast to 32: 0x7FFFFFFF + 1
// is 2147483648, but the cast gives -2147483648. ADD and SUB test the same way; the U forms wrap
// without a trap.
void ADDI() {
    const s64 sum = static_cast<s64>(static_cast<s32>(rs32())) + Imm();
    if (sum != static_cast<s32>(sum)) return overflow();
    set32(Rt(), static_cast<u32>(sum));
}
void ADDIU() { set32(Rt(), rs32() + static_cast<u32>(Imm())); }
void DADDI() {
    s64 r;
    if (__builtin_add_overflow(rs64(), static_cast<s64>(Imm()), &r)) return overflow();
    set64(Rt(), static_cast<u64>(r));
}
void DADDIU() { set64(Rt(), rsu() + static_cast<u64>(static_cast<s64>(Imm()))); }
void SLTI() { set64(Rt(), rs64() < Imm() ? 1 : 0); }
// The immediate is sign-extended first and then compared as unsigned, so 0xFFFF stands for the
// largest 64-bit value, not 65535.
void SLTIU() { set64(Rt(), rsu() < static_cast<u64>(static_cast<s64>(Imm())) ? 1 : 0); }
// The logical immediates are zero-extended, so ANDI clears bits 16-63 while ORI and XORI keep
// them.
void ANDI() { set64(Rt(), rsu() & ImmU()); }
void ORI() { set64(Rt(), rsu() | ImmU()); }
void XORI() { set64(Rt(), rsu() ^ ImmU()); }
void LUI() { set32(Rt(), ImmU() << 16); }

void ADD() {
    const s64 sum = static_cast<s64>(static_cast<s32>(rs32())) + static_cast<s32>(rt32());
    if (sum != static_cast<s32>(sum)) return overflow();
    set32(Rd(), static_cast<u32>(sum));
}
void ADDU() { set32(Rd(), rs32() + rt32()); }
void SUB() {
    const s64 diff = static_cast<s64>(static_cast<s32>(rs32())) - static_cast<s32>(rt32());
    if (diff != static_cast<s32>(diff)) return overflow();
    set32(Rd(), static_cast<u32>(diff));
}
void SUBU() { set32(Rd(), rs32() - rt32()); }
void DADD() {
    s64 r;
    if (__builtin_add_overflow(rs64(), rt64(), &r)) return overflow();
    set64(Rd(), static_cast<u64>(r));
}
void DADDU() { set64(Rd(), rsu() + rtu()); }
void DSUB() {
    // rs + (-rt), the negation wrapping: the most negative rt negates to itself.
    const s64 neg = static_cast<s64>(0 - rtu());
    s64 r;
    if (__builtin_add_overflow(rs64(), neg, &r)) return overflow();
    set64(Rd(), static_cast<u64>(r));
}
void DSUBU() { set64(Rd(), rsu() - rtu()); }
void AND() { set64(Rd(), rsu() & rtu()); }
void OR() { set64(Rd(), rsu() | rtu()); }
void XOR() { set64(Rd(), rsu() ^ rtu()); }
void NOR() { set64(Rd(), ~(rsu() | rtu())); }
void SLT() { set64(Rd(), rs64() < rt64() ? 1 : 0); }
void SLTU() { set64(Rd(), rsu() < rtu() ? 1 : 0); }
// The test covers all 64 bits of rt. When it fails, rd keeps its old value.
void MOVZ() {
    if (rtu() == 0) set64(Rd(), rsu());
}
void MOVN() {
    if (rtu() != 0) set64(Rd(), rsu());
}

// The 32-bit shifts ignore the upper half of rt and sign-extend the result, so even a shift by
// zero can change bits 32-63. The all-zero instruction word lands here with rd 0 and does nothing.
void SLL() { set32(Rd(), rt32() << Sa()); }
void SRL() { set32(Rd(), rt32() >> Sa()); }
void SRA() { set32(Rd(), static_cast<u32>(static_cast<s32>(rt32()) >> Sa())); }
// Only the low five bits of rs count, so 33 shifts by 1. The mask also keeps the C++ shift within
// its defined range.
void SLLV() { set32(Rd(), rt32() << (rs32() & 31)); }
void SRLV() { set32(Rd(), rt32() >> (rs32() & 31)); }
void SRAV() { set32(Rd(), static_cast<u32>(static_cast<s32>(rt32()) >> (rs32() & 31))); }
void DSLL() { set64(Rd(), rtu() << Sa()); }
void DSRL() { set64(Rd(), rtu() >> Sa()); }
void DSRA() { set64(Rd(), static_cast<u64>(rt64() >> Sa())); }
// The sa field reaches only 31; the forms ending in 32 add the rest and cover 32-63.
void DSLL32() { set64(Rd(), rtu() << (Sa() + 32)); }
void DSRL32() { set64(Rd(), rtu() >> (Sa() + 32)); }
void DSRA32() { set64(Rd(), static_cast<u64>(rt64() >> (Sa() + 32))); }
void DSLLV() { set64(Rd(), rtu() << (rs32() & 63)); }
void DSRLV() { set64(Rd(), rtu() >> (rs32() & 63)); }
void DSRAV() { set64(Rd(), static_cast<u64>(rt64() >> (rs32() & 63))); }

// Besides HI and LO, the low result also goes to rd; with rd 0 only HI and LO change.
void MULT() {
    const auto r = kiro_guest::mult(rs32(), rt32());
    set_hilo(r, 0);
    set64(Rd(), static_cast<u64>(r.lo));
}
void MULTU() {
    const auto r = kiro_guest::multu(rs32(), rt32());
    set_hilo(r, 0);
    set64(Rd(), static_cast<u64>(r.lo));
}
void DIV() { set_hilo(kiro_guest::div(rs32(), rt32()), 0); }
void DIVU() { set_hilo(kiro_guest::divu(rs32(), rt32()), 0); }
void MFHI() { set64(Rd(), cpuRegs.hi.UD[0]); }
void MFLO() { set64(Rd(), cpuRegs.lo.UD[0]); }
void MTHI() { cpuRegs.hi.UD[0] = rsu(); }
void MTLO() { cpuRegs.lo.UD[0] = rsu(); }
void MFSA() { set64(Rd(), cpuRegs.sa); }
void MTSA() { cpuRegs.sa = rs32(); }
// MTSAB counts bytes and MTSAH halfwords, doubled so that both leave bytes in sa. With rs 5 and an
// immediate of 3, the XOR gives 6: MTSAB stores 6 and MTSAH 12.
void MTSAB() { cpuRegs.sa = (rs32() ^ ImmU()) & 0xF; }
void MTSAH() { cpuRegs.sa = ((rs32() ^ ImmU()) & 7) * 2; }

// Under the TLB game fix the game's loaders need its own TLB table mapped: the call that frees a set of
// mappings unloads them, and the jumps into the loaded code map them first.
u32 jump_target() { return (cpuRegs.pc & 0xF0000000) + (Target() << 2); }

// The target keeps the top four bits of the delay slot's address, so a jump stays within its 256
// MB region.
void J() { ee_interp_do_branch(jump_target()); }
// The link must be taken before J, which moves pc. The address is compared first, so the fix
// setting is looked up only for that one call.
void JAL() {
    if (jump_target() == kGameTlbUnloadCall && VtlbTlbGameFix()) GameTlbUnload(gpr(GPR_a0).UL[0]);
    link_ra();
    J();
}
void JR() {
    const u32 target = rs32();
    if ((target == kGameTlbLoaderA || target == kGameTlbLoaderB) && VtlbTlbGameFix()) GameTlbPreload();
    ee_interp_do_branch(target);
}
// The target is read before the link is written, because rd may be the same register as rs.
void JALR() {
    const u32 target = rs32();
    set64(Rd(), cpuRegs.pc + 4);
    ee_interp_do_branch(target);
}

void BEQ() {
    if (rsu() == rtu()) return ee_interp_do_branch(branch_target());
    not_taken_test();
}
void BNE() {
    if (rsu() != rtu()) return ee_interp_do_branch(branch_target());
    not_taken_test();
}
// Unlike BEQ and BNE, a branch against zero that is not taken simply falls through, with no event
// test. Its likely form does test.
void BLEZ() {
    if (rs64() <= 0) ee_interp_do_branch(branch_target());
}
void BGTZ() {
    if (rs64() > 0) ee_interp_do_branch(branch_target());
}
void BLTZ() {
    if (rs64() < 0) ee_interp_do_branch(branch_target());
}
void BGEZ() {
    if (rs64() >= 0) ee_interp_do_branch(branch_target());
}
// The condition is settled before linking, since rs may be ra itself. The link is written whether
// or not the branch is taken.
void BLTZAL() {
    const bool taken = rs64() < 0;
    link_ra();
    if (taken) ee_interp_do_branch(branch_target());
}
void BGEZAL() {
    const bool taken = rs64() >= 0;
    link_ra();
    if (taken) ee_interp_do_branch(branch_target());
}
void BEQL() {
    if (rsu() == rtu()) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
void BNEL() {
    if (rsu() != rtu()) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
void BLEZL() {
    if (rs64() <= 0) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
void BGTZL() {
    if (rs64() > 0) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
void BLTZL() {
    if (rs64() < 0) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
void BGEZL() {
    if (rs64() >= 0) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
// ra must be set before likely_not_taken moves pc, or it would be 4 too high. With pc 0x1004, both
// ra and the not-taken pc end up at 0x1008.
void BLTZALL() {
    const bool taken = rs64() < 0;
    link_ra();
    if (taken) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
void BGEZALL() {
    const bool taken = rs64() >= 0;
    link_ra();
    if (taken) return ee_interp_do_branch(branch_target());
    likely_not_taken();
}
} // namespace EeInterp
