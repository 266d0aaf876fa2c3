// The cores' interrupt: a match of a core's IRQA sets its flag in SPDIF_IRQINFO and queues a type 1 event.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

void spu2RaiseIrq(Spu2Instance& s, uint32_t core);

// Tests an address that the hardware touches against both cores' interrupt addresses.
inline void spu2CheckIrq(Spu2Instance& s, uint32_t address) {
    if (s.irqEnabledCores == 0) [[likely]]
        return;
    for (uint32_t k = 0; k < 2; ++k) {
        const Spu2Core& c = s.cores[k];
        if (c.irqEnable && c.IRQA == address) [[unlikely]]
            spu2RaiseIrq(s, k);
    }
}

} // namespace qor_spu2
