// The units with behaviour, one file each.
#pragma once

#include "runtime/hw/hardware_unit.h"

// The four EE timers: COUNT, MODE, COMP and HOLD of each, brought up to date before every access.
class EeTimerRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;
};

// IPU_CMD, IPU_CTRL (its reset), IPU_BP, IPU_TOP.
class IpuRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;
};

// GIF_CTRL, GIF_MODE and GIF_STAT, whose status bits mirror the other two and the PATH3 mask.
class GifRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
};

// VIF1's register block: FBRST and the words VIF codes also set.
class Vif1Registers final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    void write(uint32_t address, uint32_t value) override;
};

// The DMA channels and the controller: CHCR starts a transfer, which completes inside the write; D_STAT.
class DmacRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;
};

// The SIF's EE-side words, as an IOP that has finished booting shows them.
class SifRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
};

// The GS privileged registers seen through the hardware-register path (32-bit halves of the mirror).
class GsPrivilegedRegisters final : public HardwareUnit {
public:
    using HardwareUnit::HardwareUnit;
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;
};
