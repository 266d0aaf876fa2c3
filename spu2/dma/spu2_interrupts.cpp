/*
 * Latches a core's flag, 4 for core 0 and 8 for core 1; while it stays set, further matches queue
 * nothing.
 */
#include "spu2/dma/spu2_interrupts.h"

#include "spu2/qor_spu2.h"
#include "spu2/instance/spu2_events.h"

namespace qor_spu2 {

void spu2RaiseIrq(Spu2Instance& s, uint32_t core) {
    const uint16_t bit = static_cast<uint16_t>(4u << core);
    if ((s.spdif.IRQINFO & bit) || !s.cores[core].irqEnable) return;
    s.spdif.IRQINFO |= bit;
    spu2PushEvent(s, s.inMix ? s.mixedCycle : s.cycle, kSpu2EventIrq);
}

} // namespace qor_spu2
