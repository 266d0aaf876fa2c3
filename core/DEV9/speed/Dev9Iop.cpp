// The device's place in the IOP: its register window and the 0x1F80146E byte, DMA channel 8, the interrupt
// its event raises and the counters' millisecond tick.
#include "core/DEV9/speed/Dev9State.h"

#include "common/Console.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/memory/IopMemory.h"

namespace {
// Widths 8 and 16 are matched by name and every other width goes to the 32-bit path. The narrow
// results are zero-extended into the u32.
u32 read(u32 address, int width) {
    switch (width) {
    case 8: return DEV9Read8(address);
    case 16: return DEV9Read16(address);
    default: return DEV9Read32(address);
    }
}
// The casts keep only the low 8 or 16 bits of `value`, so stray upper bits from the IOP never
// reach a narrow register.
void write(u32 address, u32 value, int width) {
    switch (width) {
    case 8: DEV9Write8(address, static_cast<u8>(value)); return;
    case 16: DEV9Write16(address, static_cast<u16>(value)); return;
    default: DEV9Write32(address, value); return;
    }
}
// `size` is handed on untouched; dma8 behind both calls halves it, so it must not be scaled here.
void dma(u8* ptr, int size, bool to_device) {
    if (to_device)
        DEV9writeDMA8Mem(ptr, size);
    else
        DEV9readDMA8Mem(ptr, size);
}
} // namespace

namespace {
// The EE reaches the same registers through its window at 0x14000000, masked into the IOP's view.
constexpr u32 kEeMask = 0x5BFFFFFF;
u8 ee_read8(u32 a) {
    const u8 v = DEV9Read8(a & kEeMask);
    LogDev("DEV9 read8 %8.8lx: %2.2lx", static_cast<unsigned long>(a), static_cast<unsigned long>(v));
    return v;
}
u16 ee_read16(u32 a) {
    const u16 v = DEV9Read16(a & kEeMask);
    LogDev("DEV9 read16 %8.8lx: %4.4lx", static_cast<unsigned long>(a), static_cast<unsigned long>(v));
    return v;
}
u32 ee_read32(u32 a) {
    const u32 v = DEV9Read32(a & kEeMask);
    LogDev("DEV9 read32 %8.8lx: %8.8lx", static_cast<unsigned long>(a), static_cast<unsigned long>(v));
    return v;
}
// Writes are logged before they are carried out, so whatever the register logs in response follows
// its cause.
void ee_write8(u32 a, u8 v) {
    LogDev("DEV9 write8 %8.8lx: %2.2lx", static_cast<unsigned long>(a), static_cast<unsigned long>(v));
    DEV9Write8(a & kEeMask, v);
}
void ee_write16(u32 a, u16 v) {
    LogDev("DEV9 write16 %8.8lx: %4.4lx", static_cast<unsigned long>(a), static_cast<unsigned long>(v));
    DEV9Write16(a & kEeMask, v);
}
void ee_write32(u32 a, u32 v) {
    LogDev("DEV9 write32 %8.8lx: %8.8lx", static_cast<unsigned long>(a), static_cast<unsigned long>(v));
    DEV9Write32(a & kEeMask, v);
}
} // namespace

void Dev9InstallEe() {
    VtlbHandlerOps ops;
    ops.r8 = ee_read8;
    ops.r16 = ee_read16;
    ops.r32 = ee_read32;
    ops.w8 = ee_write8;
    ops.w16 = ee_write16;
    ops.w32 = ee_write32;
    MemorySetDev9Ops(ops);
}

// Both processors end in the same DEV9Read and DEV9Write functions and share one `dev9` state;
// only the IOP also gets the DMA, interrupt and periodic hooks.
void Dev9InstallIop() {
    iopMemoryDevices.dev9_read = read;
    iopMemoryDevices.dev9_write = write;
    iopMemoryDevices.dev9_dma = dma;
    iopMemoryDevices.dev9_irq_pending = DEV9IrqPending;
    iopCounterNeighbours.dev9_periodic = DEV9Tick;
}
