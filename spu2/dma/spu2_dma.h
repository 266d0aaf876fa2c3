// Block DMA in both directions, auto-DMA into the input areas, the DATA port and ADMAS: the transfers that
// move sound memory, timed at 24 cycles per halfword, and their completion events.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

inline constexpr int32_t kCyclesPerHalfword = 24;

// Both start a transfer of n halfwords already in (write) or taken from (read) the core's staging; the
// caller has caught the clock up to `cycle`.
void spu2StartDmaWrite(Spu2Instance& s, uint32_t core, uint32_t halfwords);
void spu2StartDmaRead(Spu2Instance& s, uint32_t core, uint32_t halfwords);

// Runs the core's transfer countdown against `cycle`: further steps, held interrupts and completion.
void spu2DmaCountdown(Spu2Instance& s, uint32_t core);
void spu2DmaDone(Spu2Instance& s, uint32_t core);
void spu2AutoDmaFill(Spu2Instance& s, uint32_t core);

void spu2WriteData(Spu2Instance& s, uint32_t core, uint16_t value);
void spu2WriteAdmas(Spu2Instance& s, uint32_t core, uint16_t value);

} // namespace qor_spu2
