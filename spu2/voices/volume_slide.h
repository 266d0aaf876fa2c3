// Volume slides: a fixed level, or a sweep that moves the level by one step whenever its counter fills.
// They serve the voices' left and right volumes and the cores' master volumes.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

void spu2SetVolumeRegister(VolumeSlide& slide, uint16_t value);

void spu2SweepVolume(VolumeSlide& slide);

// One sample's step; a fixed volume does not move.
inline void spu2UpdateVolumeSlide(VolumeSlide& slide) {
    if (slide.reg & 0x8000) spu2SweepVolume(slide);
}

} // namespace qor_spu2
