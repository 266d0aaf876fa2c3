/*
 * Wires the IOP's units into the memory map and hook tables, then brings the machine up or moves
 * it into PS1 mode. IopCoreReset settles the RAM size and the memory map first, has IopCoreInstall
 * hand out the hooks, and then resets the CPU and the PGIF. The PS1 switch is itself one of those
 * hooks, and it resets the CPU without rebuilding the memory map.
 */
#include "core/iop/machine/IopMachine.h"

#include "core/ee/hw/HwPages.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/bios/IopHostFiles.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/hw/IopHwPage1.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/pgif/IopPgif.h"

#include <type_traits>

namespace {
template <int Width>
auto generic_read(u32 address) {
    using T = std::conditional_t<Width == 8, u8, std::conditional_t<Width == 16, u16, u32>>;
    return static_cast<T>(IopHwEeGenericRead(address, Width));
}
template <typename T>
void generic_write(u32 address, T value) {
    IopHwEeGenericWrite(address, value, static_cast<int>(8 * sizeof(T)));
}

// The EE's view of the IOP hardware page: pages 1, 3 and 8 answer as the IOP's own accesses do, the rest
// as plain stores and loads at (address & 0xFFFF).
MemoryIopHwOps ee_side_ops() {
    MemoryIopHwOps ops;
    VtlbHandlerOps& generic = ops.sets[0];
    generic.r8 = generic_read<8>;
    generic.r16 = generic_read<16>;
    generic.r32 = generic_read<32>;
    generic.w8 = generic_write<u8>;
    generic.w16 = generic_write<u16>;
    generic.w32 = generic_write<u32>;
    // Sets 1 to 3 share the IOP's own access routines, so an EE access there reaches the same
    // device hooks, side effects included.
    for (int i = 1; i < 4; i++) {
        VtlbHandlerOps& page = ops.sets[i];
        page.r8 = IopMemRead8;
        page.r16 = IopMemRead16;
        page.r32 = IopMemRead32;
        page.w8 = IopMemWrite8;
        page.w16 = IopMemWrite16;
        page.w32 = IopMemWrite32;
    }
    return ops;
}
} // namespace

void IopCoreInstall() {
    IopHwInstall();
    MemorySetIopHwOps(ee_side_ops());
    HwSetPgifHooks({PgifEeRead32, PgifEeWrite32, PgifEeRead128, PgifEeWrite128});
    HwSetSbusHooks({[] { IopIntcRaise(1); }, IopSwitchToPs1Mode});
    iopNeighbours.host_handles_reset = IopHostHandlesReset;
    IopDmaBindSif();
}

void IopSwitchToPs1Mode() {
    // Both values are taken before IopCpuReset. The cycle count goes back last, so nothing called
    // in between can leave another value in it.
    const u64 cycle = iopRegs.cycle;
    const u32 speed = iopMemoryDevices.disc_speed ? iopMemoryDevices.disc_speed() : 0;
    IopCpuReset();
    iopClockHz = kIopPs1ClockHz;
    IopHwWrite32(kIopIcfg, 8);
    IopHwWrite32(kIopICtrl, 1);
    if (iopMemoryDevices.disc_ps1_mode) iopMemoryDevices.disc_ps1_mode(speed);
    if (iopMemoryDevices.spu2_ps1_mode) iopMemoryDevices.spu2_ps1_mode();
    iopRegs.cycle = cycle;
}

bool IopCoreReset(u32 ramSize) {
    if (!SysMemoryReserve()) return false;
    const bool extended = ramSize == kIopRamSizeExtended;
    MemorySetExtendedRam(extended ? 1 : 0);
    // IopMemReset derives the RAM repeat from iopRamSize, so the size must be set before that
    // call. A ramSize other than kIopRamSizeExtended selects the standard size.
    iopRamSize = extended ? kIopRamSizeExtended : kIopRamSize;
    if (!IopMemReset()) return false;
    IopCoreInstall();
    IopCpuReset();
    PgifReset();
    iopCpu = &IopInterpreterCpu;
    return true;
}
