/*
 * Holds the EE's register, FPU and TLB records as globals and turns a guest exception into changes
 * of Status, Cause, EPC and pc. TLB misses fill in the address registers first and then go through
 * cpuException. Reset zeroes the records, writes the non-zero start values and resets the
 * scheduler.
 */
#include "core/ee/state/R5900.h"

#include "common/Console.h"
#include "core/ee/state/EeEvents.h"

#include <cstring>

R5900Regs cpuRegs;
R5900FpuRegs fpuRegs;
R5900Tlb tlb;
const R5900Cpu* Cpu = nullptr;
const R5900Cpu* InterpreterCpu = nullptr;

const char* const R5900GprNames[32] = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra",
};
const char* const R5900Cop0Names[32] = {
    "Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired",  "C0r7",
    "BadVaddr", "Count", "EntryHi", "Compare", "Status", "Cause", "EPC", "PRId",
    "Config", "C0r17", "C0r18", "C0r19", "C0r20", "C0r21", "C0r22", "C0r23",
    "Debug", "Perf", "C0r26", "C0r27", "TagLo", "TagHi", "ErrorPC", "C0r31",
};

namespace {
constexpr u32 kResetVector = 0xBFC00000, kBootVectorBase = 0xBFC00200, kVectorBase = 0x80000000;

u32& status() { return cpuRegs.cp0[COP0_Status]; }
u32& cause() { return cpuRegs.cp0[COP0_Cause]; }
} // namespace

void cpuException(u32 code, u32 inDelaySlot) {
    cpuRegs.inDelaySlot = 0;
    // Drops the bits above 15, BD among them; the delay-slot branch below sets that one again.
    cause() = code & 0xFFFF;
    u32 offset;
    bool boot_vectors;
    if (status() & StatusBits::ERL) {
        LogError("Level 2 exception not handled");
        const u32 kind = code & 0x38000;
        if (kind <= 0x8000) {
            LogWarning("Reset request");
            cpuRegs.pc = kResetVector;
            return;
        }
        if (kind == 0x10000)
            offset = 0x80;
        else if (kind == 0x18000)
            offset = 0x100;
        else {
            LogError("Unknown Level 2 Exception!! Cause %x", code);
            offset = 0;
        }
        boot_vectors = (status() & StatusBits::DEV) != 0;
    } else {
        // The TLB codes 0x08 and 0x0C give 2 and 3, so offset 0; an interrupt's 0x400 or 0x800
        // gives 0, so offset 0x200; other values go to 0x180.
        const u32 exc = (code >> 2) & 0x1F;
        offset = (exc == 2 || exc == 3) ? 0 : exc == 0 ? 0x200 : 0x180;
        boot_vectors = (status() & StatusBits::BEV) != 0;
    }
    if (status() & StatusBits::EXL) {
        // A second exception does not nest: the general vector, EPC kept.
        if (status() & StatusBits::ERL) LogWarning("cpuException: Status.EXL = 1 cause %x", code);
        offset = 0x180;
    } else {
        status() |= StatusBits::EXL;
        if (inDelaySlot) {
            LogWarning("branch delay!!");
            // The branch has to run again, so EPC names it rather than the instruction in its
            // slot.
            cpuRegs.cp0[COP0_EPC] = cpuRegs.pc - 4;
            cause() |= CauseBits::BD;
        } else {
            cpuRegs.cp0[COP0_EPC] = cpuRegs.pc;
            cause() &= ~CauseBits::BD;
        }
    }
    cpuRegs.pc = (boot_vectors ? kBootVectorBase : kVectorBase) + offset;
}

void cpuTlbMiss(u32 address, u32 inDelaySlot, u32 code) {
    if (!CpuIsInterpreter())
        LogError("cpuTlbMiss pc:%x, cycl:%llx, addr: %x, status=%x, code=%x", cpuRegs.pc,
                 static_cast<unsigned long long>(cpuRegs.cycle), address, status(), code);
    cpuRegs.cp0[COP0_BadVAddr] = address;
    // For address 0x12345678, Context receives 0x91A20 and EntryHi 0x12344000. The masks keep the
    // top 9 and low 4 bits of the first and the low 13 bits of the second.
    cpuRegs.cp0[COP0_Context] = (cpuRegs.cp0[COP0_Context] & 0xFF80000F) | ((address >> 9) & 0xFFFFFFF0);
    cpuRegs.cp0[COP0_EntryHi] = (cpuRegs.cp0[COP0_EntryHi] & 0x1FFF) | (address & 0xFFFFE000);
    // cpuException saves pc as EPC, so the step back has to come first.
    cpuRegs.pc -= 4;
    cpuException(code, inDelaySlot);
}

void EeTlbMissLoad(u32 address, u32 inDelaySlot) {
    cpuTlbMiss(address, inDelaySlot, 0x08);
}

void EeTlbMissStore(u32 address, u32 inDelaySlot) {
    cpuTlbMiss(address, inDelaySlot, 0x0C);
}

void EeCpuReset() {
    std::memset(&cpuRegs, 0, sizeof cpuRegs);
    std::memset(&fpuRegs, 0, sizeof fpuRegs);
    std::memset(&tlb, 0, sizeof tlb);
    cpuRegs.pc = kResetVector;
    // ERL is among the bits set, so the interrupt tests of the scheduler fail until the guest
    // clears it.
    status() = 0x70400004;
    cpuRegs.cp0[COP0_PRId] = 0x2E20;
    // Bit 16 is clear, so the vtlb leaves the data cache out until the guest sets it.
    cpuRegs.cp0[COP0_Config] = 0x440;
    fpuRegs.fcr[0] = 0x2E30;
    fpuRegs.fcr[31] = 0x01000001;
    cpuRegs.nextEventCycle = 4;
    EeEventsReset();
}
