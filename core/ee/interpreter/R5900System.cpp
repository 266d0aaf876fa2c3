// SYSCALL with its observer, BREAK, the traps, the unknown entries and the COP0 instructions.
#include "common/Console.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/interpreter/Syscall.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"

EeSyscallHook eeSyscallHook = nullptr;

namespace EeInterp {
namespace {
constexpr u32 kSyscall = 0x20, kBreak = 0x24, kTrap = 0x34;

void trap_if(bool condition) {
    if (!condition) return;
    cpuRegs.pc -= 4;
    LogWarning("Trap exception at 0x%08x", cpuRegs.pc);
    cpuException(kTrap, cpuRegs.inDelaySlot);
}
s64 rs64() { return gpr(Rs()).SD[0]; }
s64 rt64() { return gpr(Rt()).SD[0]; }
u64 rsu() { return gpr(Rs()).UD[0]; }
u64 rtu() { return gpr(Rt()).UD[0]; }

// The BIOS calls that the core answers or watches before the kernel sees them; true when answered.
bool observe(u32 n) {
    switch (n) {
    case 60:
        // Thread setup: with extended RAM the stack top "end of RAM" is the larger size.
        if (MemoryIsExtendedRam() && cpuRegs.gpr[GPR_a1].UL[0] == 0xFFFFFFFF)
            cpuRegs.gpr[GPR_a1].UL[0] = eeRamSize - cpuRegs.gpr[GPR_a2].UL[0];
        return false;
    case 127:
        if (!MemoryIsExtendedRam()) return false;
        cpuRegs.gpr[GPR_v0].UL[0] = eeRamSize;
        return true;
    default:
        return false;
    }
}

void count_up() {
    cpuRegs.cp0[COP0_Count] += static_cast<u32>(cpuRegs.cycle - cpuRegs.lastCountCycle);
    cpuRegs.lastCountCycle = cpuRegs.cycle;
}
} // namespace

void SYSCALL() {
    const s32 v1 = static_cast<s32>(cpuRegs.gpr[GPR_v1].UL[0]);
    u8 n = static_cast<u8>(v1);
    if (v1 < 0) n = static_cast<u8>(-n);
    if (observe(n)) return;
    if (eeSyscallHook && eeSyscallHook(n)) return;
    cpuRegs.pc -= 4;
    cpuException(kSyscall, cpuRegs.inDelaySlot);
}

void BREAK() {
    cpuRegs.pc -= 4;
    cpuException(kBreak, cpuRegs.inDelaySlot);
}
void SYNC() {}

void TGE() { trap_if(rs64() >= rt64()); }
void TGEU() { trap_if(rsu() >= rtu()); }
void TLT() { trap_if(rs64() < rt64()); }
void TLTU() { trap_if(rsu() < rtu()); }
void TEQ() { trap_if(rsu() == rtu()); }
void TNE() { trap_if(rsu() != rtu()); }
void TGEI() { trap_if(rs64() >= Imm()); }
void TGEIU() { trap_if(rsu() >= static_cast<u64>(static_cast<s64>(Imm()))); }
void TLTI() { trap_if(rs64() < Imm()); }
void TLTIU() { trap_if(rsu() < static_cast<u64>(static_cast<s64>(Imm()))); }
void TEQI() { trap_if(rs64() == Imm()); }
void TNEI() { trap_if(rs64() != Imm()); }

// Unknown encodings only log: the console raises no reserved-instruction exception.
void Unknown() {}
void MMI_Unknown() { LogWarning("Unknown MMI opcode called"); }
void COP0_Unknown() { LogWarning("Unknown COP0 opcode called"); }
void COP1_Unknown() { LogWarning("Unknown FPU/COP1 opcode called"); }

void MFC0() {
    const u32 r = Rd();
    if (r == COP0_Count) count_up();
    set32(Rt(), cpuRegs.cp0[r]);
}
void MTC0() {
    const u32 r = Rd(), v = gpr(Rt()).UL[0];
    if (r == COP0_Count) cpuRegs.lastCountCycle = cpuRegs.cycle;
    cpuRegs.cp0[r] = v;
    if (r == COP0_Status) {
        EeTestIntcInterrupt();
        EeTestDmacInterrupt();
    }
}

// The COP0 condition is the DMAC's: no channel holds it here.
void BC0F() { ee_interp_do_branch_any(cpuRegs.pc + (static_cast<u32>(Imm()) << 2)); }
void BC0T() {}
void BC0FL() { ee_interp_do_branch_any(cpuRegs.pc + (static_cast<u32>(Imm()) << 2)); }
void BC0TL() { cpuRegs.pc += 4; }

void TLBR() {}
void TLBWI() {}
void TLBWR() {}
void TLBP() {}

void ERET() {
    u32& status = cpuRegs.cp0[COP0_Status];
    if (status & StatusBits::ERL) {
        cpuRegs.pc = cpuRegs.cp0[COP0_ErrorPC];
        status &= ~StatusBits::ERL;
    } else {
        cpuRegs.pc = cpuRegs.cp0[COP0_EPC];
        status &= ~StatusBits::EXL;
    }
    EeTestIntcInterrupt();
    EeTestDmacInterrupt();
    ee_interp_event_test_and_exit();
}

namespace {
// EI and DI work in kernel mode, at an exception level, or with Status.EDI (bit 17) set.
bool may_change_eie() {
    const u32 status = cpuRegs.cp0[COP0_Status];
    return (status & 0x20006) != 0 || (status & 0x18) == 0;
}
} // namespace
void EI() {
    if (!may_change_eie()) return;
    cpuRegs.cp0[COP0_Status] |= StatusBits::EIE;
    EeTestIntcInterrupt();
    EeTestDmacInterrupt();
}
void DI() {
    if (may_change_eie()) cpuRegs.cp0[COP0_Status] &= ~StatusBits::EIE;
}
} // namespace EeInterp
