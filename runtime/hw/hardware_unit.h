// The EE's hardware registers as units: each owns a range of the register page and gives its words their
// behaviour on read and write; what no unit claims is a plain word store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class PS2Memory;

class HardwareUnit {
public:
    explicit HardwareUnit(PS2Memory& memory) : memory_(memory) {}
    virtual ~HardwareUnit() = default;
    HardwareUnit(const HardwareUnit&) = delete;
    HardwareUnit& operator=(const HardwareUnit&) = delete;
    virtual uint32_t read(uint32_t address);
    virtual void write(uint32_t address, uint32_t value);

protected:
    PS2Memory& memory_;
};

// The units of one memory and the table that finds a unit from an address, 256 bytes a slot.
class HardwareUnits {
public:
    explicit HardwareUnits(PS2Memory& memory);
    ~HardwareUnits();
    HardwareUnit& unit(uint32_t address) const {
        if (address - kPageBase < kPageSize) return *slots_[(address - kPageBase) >> kSlotShift];
        if (address - kGsBase < kGsSize) return *gs_;
        return *store_;
    }

private:
    static constexpr uint32_t kPageBase = 0x10000000;
    static constexpr uint32_t kPageSize = 0x10000;
    static constexpr uint32_t kSlotShift = 8;
    static constexpr uint32_t kGsBase = 0x12000000;
    static constexpr uint32_t kGsSize = 0x2000;
    void claim(uint32_t first, uint32_t end, HardwareUnit& unit);

    std::unique_ptr<HardwareUnit> store_, timers_, ipu_, gif_, vif1_, dmac_, sif_, gs_;
    std::array<HardwareUnit*, (kPageSize >> kSlotShift)> slots_{};
};
