#include "runtime/hw/hardware_unit_types.h"
#include "runtime/memory/guest_memory.h"

uint32_t GsPrivilegedRegisters::read(uint32_t a) {
    const int slot = gs_privileged_slot(a & ~7u);
    if (slot < 0) return 0;
    return static_cast<uint32_t>(memory_.gsPrivileged(static_cast<GsPrivilegedSlot>(slot)) >> ((a & 7) * 8));
}

void GsPrivilegedRegisters::write(uint32_t a, uint32_t v) {
    memory_.storeRegister(a, v);
    const int slot = gs_privileged_slot(a & ~7u);
    if (slot == kGsCsr) {
        memory_.writeCsr(a, 4, v);
    } else if (slot >= 0) {
        uint64_t& reg = memory_.gsRegs_[slot];
        const unsigned shift = (a & 7) * 8;
        reg = (reg & ~(0xFFFFFFFFull << shift)) | (uint64_t{v} << shift);
    }
}
