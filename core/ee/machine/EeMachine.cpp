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
#include "core/vu/vu_interpreter.h"

namespace {
using namespace qor::vu;

// What the VUs ask of the VIF and the GIF, which this machine does not have yet: no TOP, no interrupt
// line, no path 1.
struct StandInGlue final : VuGlue {
    VuState* vu1 = nullptr;
    u32 vif_top() override { return 0; }
    u32 vif_itop(u32) override { return 0; }
    void raise_interrupt(u32) override {}
    u32 gif_packet_size(const u8*, u32) override { return 0; }
    void gif_send(const u8*, u32) override {}
    void gif_packet_dropped() override {}
    void wait_vu1_stopped() override { vu_execute(*vu1, 3'000'000); }
};

VuState g_vu0, g_vu1;
StandInGlue g_glue;
} // namespace

bool EeMachineReset(bool extended_ram) {
    if (!SysMemoryReserve()) return false;
    PageProtectResetAll();
    MemorySetExtendedRam(extended_ram ? 1 : 0);
    SysMemoryReset();
    eeEventNeighbours = EeEventNeighbours{};
    eeEventNeighbours.perf_counters_update = UpdatePerfCounters;
    // The processor first: the timers start their phases at its cycle.
    EeCpuReset();
    HwReset();
    DmacReset();
    SprReset();
    EeSyscallObserverReset(false);
    EeBootHooksReset();
    u8* vu = VuMemory();
    vu_bind(g_vu0, 0, vu + kVu0DataOffset, vu + kVu0MicroOffset, &g_vu1, &g_glue);
    vu_bind(g_vu1, 1, vu + kVu1DataOffset, vu + kVu1MicroOffset, &g_vu0, &g_glue);
    vu_interp_reset(g_vu0);
    vu_interp_reset(g_vu1);
    g_glue.vu1 = &g_vu1;
    eeVu0 = &g_vu0;
    intSelect();
    intCpu.Reset();
    interpCycleAccumulator = 0;
    return true;
}

VuState& EeMachineVu0() {
    return g_vu0;
}
VuState& EeMachineVu1() {
    return g_vu1;
}
