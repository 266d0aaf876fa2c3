/*
 * Brings the EE side to its reset state in one fixed order: memory, the event table, the
 * processor, the devices, then the VUs and the interpreter. The two accessors hand out the VU
 * states that the glue owns.
 */
#include "core/ee/machine/EeMachine.h"

#include "core/ee/dmac/Dmac.h"
#include "core/ee/hw/HwPages.h"
#include "core/ee/interpreter/BootHooks.h"
#include "core/ee/interpreter/Cop0.h"
#include "core/ee/interpreter/Cop2.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/PageProtect.h"
#include "core/ee/spr/Spr.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/vif/VifDma.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/vu_glue/VuExec.h"


bool EeMachineReset(bool extended_ram) {
    // Without host memory nothing further is reset, so the machine must not be run after false.
    if (!SysMemoryReserve()) return false;
    PageProtectResetAll();
    MemorySetExtendedRam(extended_ram ? 1 : 0);
    SysMemoryReset();
    // This empties the whole table, so it must come before any reset that installs a handler;
    // later it would drop them.
    eeEventNeighbours = EeEventNeighbours{};
    eeEventNeighbours.perf_counters_update = UpdatePerfCounters;
    // The processor first: the timers start their phases at its cycle.
    EeCpuReset();
    HwReset();
    DmacReset();
    SprReset();
    EeSyscallObserverReset(false);
    EeBootHooksReset();
    qor::vu::VuGlueReset();
    qor::vif::VifInstall();
    qor::vu::VU1ThreadInstall();
    eeVu0 = &qor::vu::vu0Regs;
    intSelect();
    intCpu.Reset();
    interpCycleAccumulator = 0;
    return true;
}

qor::vu::VuState& EeMachineVu0() {
    return qor::vu::vu0Regs;
}
qor::vu::VuState& EeMachineVu1() {
    return qor::vu::vu1Regs;
}
