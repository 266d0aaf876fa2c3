#pragma once
// The core IOP's processor state: the register record, its hardware register page, the thirteen device
// event slots with the event test that runs them, the interrupt test and the active CPU provider.

#include "common/Types.h"

#include <cstddef>
#include <string>
#include <vector>

struct IopRegisters {
    u32 gpr[32];
    u32 hi, lo;
    u32 cop0[32];
    u32 cop2Data[32];
    u32 cop2Control[32];
    u32 pc;
    u32 code;
    u64 cycle;
    u32 pendingEvents;
    u32 pcWriteback;
    u64 nextEventCycle;
    s32 breakCycles;
    s32 eeCyclesLeft;
    u32 ps1CycleRemainder;
    u32 pad;
    u64 eventStart[32];
    s32 eventDelta[32];
};
// The savestate's "cpuRegs" section holds the record whole after the EE's.
static_assert(offsetof(IopRegisters, hi) == 128 && offsetof(IopRegisters, lo) == 132);
static_assert(offsetof(IopRegisters, cop0) == 136 && offsetof(IopRegisters, cop2Data) == 264);
static_assert(offsetof(IopRegisters, cop2Control) == 392 && offsetof(IopRegisters, pc) == 520);
static_assert(offsetof(IopRegisters, code) == 524 && offsetof(IopRegisters, cycle) == 528);
static_assert(offsetof(IopRegisters, pendingEvents) == 536 && offsetof(IopRegisters, pcWriteback) == 540);
static_assert(offsetof(IopRegisters, nextEventCycle) == 544 && offsetof(IopRegisters, breakCycles) == 552);
static_assert(offsetof(IopRegisters, eeCyclesLeft) == 556 && offsetof(IopRegisters, ps1CycleRemainder) == 560);
static_assert(offsetof(IopRegisters, eventStart) == 568 && offsetof(IopRegisters, eventDelta) == 824);
static_assert(sizeof(IopRegisters) == 952);

extern IopRegisters iopRegs;

enum IopCop0 : u32 { IopCop0Status = 12, IopCop0Cause = 13, IopCop0Epc = 14, IopCop0PRid = 15 };
inline constexpr u32 kIopStatusIsolateCache = 1u << 16, kIopStatusBootVectors = 1u << 22;
inline constexpr u32 kIopCauseDelaySlot = 0x80000000;
inline constexpr u32 kIopExcSyscall = 0x20, kIopExcBreak = 0x24;
inline constexpr u32 kIopResetVector = 0xBFC00000;

// The IOP hardware page 0x1F800000-0x1F80FFFF, registers at their own offsets.
extern u8 iopHw[0x10000];
inline constexpr u32 kIopIStat = 0x1070, kIopIMask = 0x1074, kIopICtrl = 0x1078, kIopIcfg = 0x1450;
u32 IopHwRead32(u32 offset);
u16 IopHwRead16(u32 offset);
void IopHwWrite32(u32 offset, u32 value);
void IopHwWrite16(u32 offset, u16 value);

inline constexpr u32 kIopClockHz = 36'864'000, kIopPs1ClockHz = 33'868'800;
extern u32 iopClockHz;
// Something the running code must notice at its next check.
extern bool iopEventAction;
extern bool iopEventTestActive;

enum IopEventId : int {
    IopEventSif2 = 0, IopEventCdvd, IopEventSif0, IopEventSif1, IopEventSio2In, IopEventSio2Out, IopEventSio0,
    IopEventCdrom, IopEventCdromRead, IopEventCdvdRead, IopEventCdvdSector, IopEventDev9, IopEventUsb,
};
inline constexpr int kIopEventSlots = 13;

// The units around the CPU: each fills its entries in when it resets; a null entry is a device that is
// not there yet (it has no events, no time and no reset).
struct IopNeighbours {
    // A slot's handler, given the slot's start cycle and the cycles elapsed since it.
    void (*slot_handler[kIopEventSlots])(u32 start, u32 elapsed) = {};
    // The root counters: their next event's start and delta, and their update.
    u32 (*counters_next_start)() = nullptr;
    s32 (*counters_next_delta)() = nullptr;
    void (*counters_update)() = nullptr;
    // The hardware behind the register page, the host file handles and the console line.
    void (*hw_reset)() = nullptr;
    void (*host_handles_reset)() = nullptr;
    void (*console_flush)() = nullptr;
    // A guest error the user must see (title, text) and the pause it asks for: the VM manager's report
    // and pause, stand-ins until they are reached from here.
    void (*report_error)(const char* title, const char* text) = nullptr;
    void (*pause_vm)() = nullptr;
};
extern IopNeighbours iopNeighbours;

// What the core IOP reads of the machine's configuration; a stand-in for the VM manager's settings until
// they carry these keys.
struct IopCoreConfig {
    const char* irxPath = ""; // an extra module the boot module list names
    bool hostFs = false; // "host:" paths reach the booted ELF's folder
    bool waitLoop = true;
    bool generateSymbolsForIrxExports = true; // registered libraries' exports become named symbols
    std::string bootElfPath; // the ELF the VM booted, reachable read-only whatever hostFs says
};
extern IopCoreConfig iopCoreConfig;

// What the IOP kernel tells the debugger: where its thread and module lists live (set by the BIOS hooks as
// the kernel registers them) and how often SYSMEM restarted and cleared the module list. Breakpoints and
// memory checks are the debugger's own store (core/debug/breakpoints).
struct IopDebugRecord {
    u32 moduleListClears = 0;
    u32 iopThreadList = 0, iopModuleList = 0, eeThreadList = 0;
};
extern IopDebugRecord iopDebugRecord;

// The five operations through which the system drives an IOP CPU.
struct IopCpuProvider {
    void (*Reserve)();
    void (*Reset)();
    s32 (*ExecuteBlock)(s32 eeCycles);
    void (*Clear)(u32 address, u32 words);
    void (*Shutdown)();
};
extern const IopCpuProvider* iopCpu;

void IopCpuReset();
void IopException(u32 code, bool inDelaySlot);
void IopSetNextEvent(u32 startCycle, s32 delta);
void IopSetNextEventDelta(s32 delta);
void IopScheduleEvent(IopEventId n, s32 delta);
s32 IopEventElapsedPlusDelta(IopEventId n);
void IopTestEvents();
void IopTestInterrupt();
