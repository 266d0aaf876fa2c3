#pragma once
// The GIF DMA channel of the EE machine: the DMAC's channel 2 and its MFIFO drain run by the landed GIF
// DMA over the GIF unit, with the channel's registers kept in the register image.

#include "common/Types.h"

namespace Gif {
class GifUnit;
}

// Binds the GIF DMA to the DMAC, the event slots 2 and 11, the MFIFO drain and the unit's interrupt line,
// and the GIF registers' soft reset and PATH3 mask to the unit.
// A machine that has a GS thread calls it after EeMachineReset, which empties the event slots.
void EeGifReset();
Gif::GifUnit& EeGifUnit();
