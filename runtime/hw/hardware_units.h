// The register units of one memory and the table that finds a unit from an address, 256 bytes a slot;
// what no unit claims (the FIFOs, INTC) is a plain word store.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/hw/dmac_registers.h"
#include "runtime/hw/ee_timer_registers.h"
#include "runtime/hw/gif_registers.h"
#include "runtime/hw/gs_privileged_registers.h"
#include "runtime/hw/hardware_unit.h"
#include "runtime/hw/ipu_registers.h"
#include "runtime/hw/register_store.h"
#include "runtime/hw/sif_registers.h"
#include "runtime/hw/vif_registers.h"

class UnitMemory;

class HardwareUnits {
public:
    explicit HardwareUnits(UnitMemory& memory);
    HardwareUnits(const HardwareUnits&) = delete;
    HardwareUnits& operator=(const HardwareUnits&) = delete;

    HardwareUnit& unit(uint32_t address) {
        if (address - kPageBase < kPageSize) return *slots_[(address - kPageBase) >> kSlotShift];
        if (address - kGsBase < kGsSize) return gs_;
        return plain_;
    }
    // Every unit and the store back to their power-on state; the timing record stays.
    void reset();

    RegisterStore& store() { return store_; }
    const RegisterStore& store() const { return store_; }
    EeTimerRegisters& timers() { return timers_; }
    const EeTimerRegisters& timers() const { return timers_; }
    GifRegisters& gif() { return gif_; }
    const GifRegisters& gif() const { return gif_; }
    Vif0Registers& vif0() { return vif0_; }
    const Vif0Registers& vif0() const { return vif0_; }
    Vif1Registers& vif1() { return vif1_; }
    const Vif1Registers& vif1() const { return vif1_; }
    DmacRegisters& dmac() { return dmac_; }
    const DmacRegisters& dmac() const { return dmac_; }
    GsPrivilegedRegisters& gs() { return gs_; }
    const GsPrivilegedRegisters& gs() const { return gs_; }

private:
    static constexpr uint32_t kPageBase = 0x10000000;
    static constexpr uint32_t kPageSize = 0x10000;
    static constexpr uint32_t kSlotShift = 8;
    static constexpr uint32_t kGsBase = 0x12000000;
    static constexpr uint32_t kGsSize = 0x2000;
    void claim(uint32_t first, uint32_t end, HardwareUnit& unit);

    RegisterStore store_;
    HardwareUnit plain_{store_};
    GifRegisters gif_;
    EeTimerRegisters timers_;
    IpuRegisters ipu_{store_};
    Vif0Registers vif0_;
    Vif1Registers vif1_;
    DmacRegisters dmac_;
    SifRegisters sif_{store_};
    GsPrivilegedRegisters gs_;
    std::array<HardwareUnit*, (kPageSize >> kSlotShift)> slots_{};
};
