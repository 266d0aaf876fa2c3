#include "core/iop/machine/IopMachine.h"

#include "core/ee/memory/EeMemory.h"
#include "core/iop/bios/IopHostFiles.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/hw/IopHwPage1.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/pgif/IopPgif.h"

void IopCoreInstall() {
    IopHwInstall();
    iopNeighbours.host_handles_reset = IopHostHandlesReset;
    IopDmaBindSif();
}

bool IopCoreReset(u32 ramSize) {
    if (!SysMemoryReserve()) return false;
    const bool extended = ramSize == kIopRamSizeExtended;
    MemorySetExtendedRam(extended ? 1 : 0);
    iopRamSize = extended ? kIopRamSizeExtended : kIopRamSize;
    if (!IopMemReset()) return false;
    IopCoreInstall();
    IopCpuReset();
    PgifReset();
    iopCpu = &IopInterpreterCpu;
    return true;
}
