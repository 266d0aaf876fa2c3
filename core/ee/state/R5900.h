#pragma once
// The EE processor's state as every EE unit sees it: the register record, the FPU record, the raising of
// guest exceptions and the active CPU provider.

#include "common/Types.h"

#include <cstddef>

union GPR_reg {
    u64 UD[2];
    s64 SD[2];
    u32 UL[4];
    s32 SL[4];
    u16 US[8];
    s16 SS[8];
    u8 UC[16];
    s8 SC[16];
};
static_assert(sizeof(GPR_reg) == 16);

enum GprName : u32 {
    GPR_zero, GPR_at, GPR_v0, GPR_v1, GPR_a0, GPR_a1, GPR_a2, GPR_a3,
    GPR_t0, GPR_t1, GPR_t2, GPR_t3, GPR_t4, GPR_t5, GPR_t6, GPR_t7,
    GPR_s0, GPR_s1, GPR_s2, GPR_s3, GPR_s4, GPR_s5, GPR_s6, GPR_s7,
    GPR_t8, GPR_t9, GPR_k0, GPR_k1, GPR_gp, GPR_sp, GPR_fp, GPR_ra,
};

enum Cop0Reg : u32 {
    COP0_Index = 0, COP0_Random, COP0_EntryLo0, COP0_EntryLo1, COP0_Context, COP0_PageMask, COP0_Wired,
    COP0_BadVAddr = 8, COP0_Count, COP0_EntryHi, COP0_Compare, COP0_Status, COP0_Cause, COP0_EPC, COP0_PRId,
    COP0_Config, COP0_Debug = 24, COP0_Perf, COP0_TagLo = 28, COP0_TagHi, COP0_ErrorPC,
};

namespace StatusBits {
inline constexpr u32 IE = 1u << 0, EXL = 1u << 1, ERL = 1u << 2, IM2 = 1u << 10, IM3 = 1u << 11,
                     IM7 = 1u << 15, EIE = 1u << 16, BEV = 1u << 22, DEV = 1u << 23;
}
namespace CauseBits {
inline constexpr u32 BD = 1u << 31;
}
// Config bit 18: dual issue halves every instruction's charge.
inline constexpr u32 kConfigDIE = 1u << 18;

struct R5900Regs {
    GPR_reg gpr[32];
    GPR_reg hi; // HI in UD[0], HI1 in UD[1]
    GPR_reg lo;
    u32 cp0[32];
    u32 sa;
    u32 pc;
    u32 code;
    u32 perf[3];
    s32 eventDelta[32];
    u64 eventStart[32];
    u64 cycle;
    u32 pendingEvents;
    u32 inDelaySlot;
    u32 stalledEvents;
    u32 pcWriteback;
    u64 nextEventCycle;
    u64 lastEventCycle;
    u64 lastCountCycle;
    u64 lastPerfCycle[2];
};
static_assert(offsetof(R5900Regs, hi) == 512);
static_assert(offsetof(R5900Regs, lo) == 528);
static_assert(offsetof(R5900Regs, cp0) == 544);
static_assert(offsetof(R5900Regs, sa) == 672);
static_assert(offsetof(R5900Regs, pc) == 676);
static_assert(offsetof(R5900Regs, code) == 680);
static_assert(offsetof(R5900Regs, eventDelta) == 696);
static_assert(offsetof(R5900Regs, eventStart) == 824);
static_assert(offsetof(R5900Regs, cycle) == 1080);
static_assert(offsetof(R5900Regs, nextEventCycle) == 1104);
static_assert(sizeof(R5900Regs) == 1144);

struct R5900FpuRegs {
    u32 fpr[32];
    u32 fcr[32];
    u32 acc;
    u32 accOverflow;
};
static_assert(offsetof(R5900FpuRegs, fcr) == 128);
static_assert(offsetof(R5900FpuRegs, acc) == 256);
static_assert(sizeof(R5900FpuRegs) == 264);

// The 48 TLB entries as TLBWI and TLBWR wrote them, and after them the ranges the data cache treats as
// cacheable.
struct TlbEntry {
    u32 PageMask, EntryHi, EntryLo0, EntryLo1;
};
inline constexpr u32 kTlbEntries = 48;
struct CachedRanges {
    u32 count;
    u32 mask[kTlbEntries];
    u32 oddBase[kTlbEntries];
    u32 oddFlag[kTlbEntries];
    u32 evenBase[kTlbEntries];
    u32 evenFlag[kTlbEntries];
};
struct R5900Tlb {
    TlbEntry entries[kTlbEntries];
    CachedRanges cached;
};
static_assert(sizeof(R5900Tlb) == 48 * 16 + 4 + 5 * 48 * 4);

extern R5900Regs cpuRegs;
extern R5900FpuRegs fpuRegs;
extern R5900Tlb tlb;

// The operations of one R5900 CPU provider, the interpreter or the recompiler.
struct R5900Cpu {
    void (*Reserve)();
    void (*Shutdown)();
    void (*Reset)();
    void (*Step)();
    int (*Execute)();
    void (*ExitExecution)();
    void (*CancelInstruction)();
    void (*Clear)(u32 address, u32 count);
};
// The provider that runs, null until one is chosen; the interpreter's record, which it names when it is linked.
extern const R5900Cpu* Cpu;
extern const R5900Cpu* InterpreterCpu;
inline bool CpuIsInterpreter() {
    return Cpu != nullptr && Cpu == InterpreterCpu;
}

extern const char* const R5900GprNames[32];
extern const char* const R5900Cop0Names[32];

// Raises a guest exception: ExcCode in bits 2-6 of code; pc holds the vector after it.
void cpuException(u32 code, u32 inDelaySlot);
void cpuTlbMiss(u32 address, u32 inDelaySlot, u32 code);
void EeTlbMissLoad(u32 address, u32 inDelaySlot);
void EeTlbMissStore(u32 address, u32 inDelaySlot);

// Clears the register records and sets the reset values, then resets the scheduler.
void EeCpuReset();
