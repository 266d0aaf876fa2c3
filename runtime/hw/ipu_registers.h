// IPU_CMD, IPU_CTRL (its reset), IPU_BP, IPU_TOP.
#pragma once

#include "runtime/hw/hardware_unit.h"

class IpuRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;
};
