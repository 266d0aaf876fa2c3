#include "runtime/hw/hardware_unit.h"

#include "runtime/hw/hardware_unit_types.h"
#include "runtime/memory/guest_memory.h"

uint32_t HardwareUnit::read(uint32_t a) {
    return memory_.storedRegister(a);
}

void HardwareUnit::write(uint32_t a, uint32_t v) {
    memory_.storeRegister(a, v);
}

HardwareUnits::HardwareUnits(PS2Memory& memory)
    : store_(std::make_unique<HardwareUnit>(memory)), timers_(std::make_unique<EeTimerRegisters>(memory)),
      ipu_(std::make_unique<IpuRegisters>(memory)), gif_(std::make_unique<GifRegisters>(memory)),
      vif1_(std::make_unique<Vif1Registers>(memory)), dmac_(std::make_unique<DmacRegisters>(memory)),
      sif_(std::make_unique<SifRegisters>(memory)), gs_(std::make_unique<GsPrivilegedRegisters>(memory)) {
    slots_.fill(store_.get()); // VIF0, the FIFOs and INTC keep what is written
    claim(0x10000000, 0x10002000, *timers_);
    claim(0x10002000, 0x10003000, *ipu_);
    claim(0x10003000, 0x10003800, *gif_);
    claim(0x10003C00, 0x10004000, *vif1_);
    claim(0x10008000, 0x1000F000, *dmac_);
    claim(0x1000F200, 0x1000F300, *sif_);
}

HardwareUnits::~HardwareUnits() = default;

void HardwareUnits::claim(uint32_t first, uint32_t end, HardwareUnit& unit) {
    for (uint32_t a = first; a < end; a += 1u << kSlotShift)
        slots_[(a - kPageBase) >> kSlotShift] = &unit;
}
