// The device's place in the IOP: its register window and the 0x1F80146E byte, DMA channel 8, the interrupt
// its event raises and the counters' millisecond tick.
#include "core/DEV9/speed/Dev9State.h"

#include "core/iop/counters/IopCounters.h"
#include "core/iop/memory/IopMemory.h"

namespace {
u32 read(u32 address, int width) {
    switch (width) {
    case 8: return DEV9Read8(address);
    case 16: return DEV9Read16(address);
    default: return DEV9Read32(address);
    }
}
void write(u32 address, u32 value, int width) {
    switch (width) {
    case 8: DEV9Write8(address, static_cast<u8>(value)); return;
    case 16: DEV9Write16(address, static_cast<u16>(value)); return;
    default: DEV9Write32(address, value); return;
    }
}
void dma(u8* ptr, int size, bool to_device) {
    if (to_device)
        DEV9writeDMA8Mem(ptr, size);
    else
        DEV9readDMA8Mem(ptr, size);
}
} // namespace

void Dev9InstallIop() {
    iopMemoryDevices.dev9_read = read;
    iopMemoryDevices.dev9_write = write;
    iopMemoryDevices.dev9_dma = dma;
    iopMemoryDevices.dev9_irq_pending = DEV9IrqPending;
    iopCounterNeighbours.dev9_periodic = DEV9Tick;
}
