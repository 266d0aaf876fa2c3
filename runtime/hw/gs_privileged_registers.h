// The GS privileged registers as the EE sees them: a 64-bit mirror per register (CSR changed atomically,
// since the GS side sets its bits from another thread), reached through the GS window and, in 32-bit halves,
// through the hardware-register path.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/gscpu/gs_privileged_slots.h"
#include "runtime/hw/hardware_unit.h"

class UnitMemory;

// Mirror slot of a GS privileged-register address (AND NOT 7 applied by the caller), or -1.
int gs_privileged_slot(uint32_t address);

class GsPrivilegedRegisters final : public HardwareUnit {
public:
    // The memory's GS packet port takes the GS reset that CSR asks for.
    GsPrivilegedRegisters(RegisterStore& store, UnitMemory& memory) : HardwareUnit(store), memory_(memory) {}
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;

    // Power-on values: the display circuits at their boot framebuffer and size, the rest 0.
    void reset();
    uint64_t get(GsPrivilegedSlot slot) const;
    void set(GsPrivilegedSlot slot, uint64_t value);
    void orCsr(uint64_t bits);
    uint64_t* data() { return regs_.data(); }
    // Accesses of the GS window (0x12000000-0x12001FFF) of 4 or 8 bytes; false for an address outside it.
    bool mirrorRead(uint32_t address, unsigned width, uint64_t& value) const;
    bool mirrorWrite(uint32_t address, unsigned width, uint64_t value);

private:
    void writeCsr(uint32_t address, unsigned width, uint64_t value);

    UnitMemory& memory_;
    std::array<uint64_t, kGsPrivilegedSlots> regs_{};
};
