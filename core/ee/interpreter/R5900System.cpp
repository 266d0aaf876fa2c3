// SYSCALL with its observer, BREAK, the traps and the unknown entries.
#include "common/Console.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/interpreter/Syscall.h"
#include "core/ee/interpreter/SyscallObserver.h"

// While this is null, SYSCALL skips it and raises the exception for any call the observer leaves
// unanswered.
EeSyscallHook eeSyscallHook = nullptr;

namespace EeInterp {
namespace {
// MIPS exception codes already shifted to bit 2: 8 << 2 = 0x20, 9 << 2 = 0x24 and 13 << 2 = 0x34.
constexpr u32 kSyscall = 0x20, kBreak = 0x24, kTrap = 0x34;

void trap_if(bool condition) {
    if (!condition) return;
    // Steps back one instruction, so that the log and the exception both see the trap's own
    // address.
    cpuRegs.pc -= 4;
    LogWarning("Trap exception at 0x%08x", cpuRegs.pc);
    cpuException(kTrap, cpuRegs.inDelaySlot);
}
s64 rs64() { return gpr(Rs()).SD[0]; }
s64 rt64() { return gpr(Rt()).SD[0]; }
u64 rsu() { return gpr(Rs()).UD[0]; }
u64 rtu() { return gpr(Rt()).UD[0]; }

} // namespace

void SYSCALL() {
    const s32 v1 = static_cast<s32>(cpuRegs.gpr[GPR_v1].UL[0]);
    u8 n = static_cast<u8>(v1);
    // Callers may pass the number negated. For -74 the low byte is 0xB6, and negating that in
    // eight bits gives 74 again.
    if (v1 < 0) n = static_cast<u8>(-n);
    // The observer comes first, so the hook sees only calls it left unanswered. An answered call
    // returns with pc untouched.
    if (EeObserveSyscall(n)) return;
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
// The immediate is sign-extended before it is taken as unsigned, so -1 compares as the largest
// 64-bit value.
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

} // namespace EeInterp
