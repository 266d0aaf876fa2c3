/*
 * Builds the register units over one shared store and fills the table that unit() uses to route an
 * address.
 */
#include "runtime/hw/hardware_units.h"

HardwareUnits::HardwareUnits(UnitMemory& memory)
    : gif_(store_, memory), timers_(store_, gif_), vif0_(store_, memory), vif1_(store_, memory, gif_),
      dmac_(store_, memory, gif_, vif0_, vif1_), gs_(store_, memory) {
    // Filled first, so slots left unclaimed point to the plain store and never to null.
    slots_.fill(&plain_);
    claim(0x10000000, 0x10002000, timers_);
    claim(0x10002000, 0x10003000, ipu_);
    claim(0x10003000, 0x10003800, gif_);
    claim(0x10003800, 0x10003C00, vif0_);
    claim(0x10003C00, 0x10004000, vif1_);
    claim(0x10008000, 0x1000F000, dmac_);
    claim(0x1000F200, 0x1000F300, sif_);
}

void HardwareUnits::reset() {
    // The shared store is emptied before the units reset, so whatever a reset writes there
    // remains.
    store_.clear();
    gif_.reset();
    timers_.reset();
    vif0_.reset();
    vif1_.reset();
    dmac_.reset();
    gs_.reset();
}

// end is exclusive, and bounds are multiples of 256: 0x1000F200 to 0x1000F300 fills just slot
// 0xF2.
void HardwareUnits::claim(uint32_t first, uint32_t end, HardwareUnit& unit) {
    for (uint32_t a = first; a < end; a += 1u << kSlotShift)
        slots_[(a - kPageBase) >> kSlotShift] = &unit;
}
