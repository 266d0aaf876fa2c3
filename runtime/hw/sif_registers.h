// The SIF's EE-side words, as an IOP that has finished booting shows them.
#pragma once

#include "runtime/hw/hardware_unit.h"

class SifRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
};
