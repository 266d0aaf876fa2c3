/*
 * Turns a volume register into a level. A value with bit 15 clear sets the level at once, doubled;
 * with bit 15 set the level stays put and the per-sample update calls the sweep, which fills a
 * counter and moves the level when that reaches 0x8000.
 */
#include "spu2/voices/volume_slide.h"

#include <algorithm>

namespace qor_spu2 {

void spu2SetVolumeRegister(VolumeSlide& slide, uint16_t value) {
    slide.reg = value;
    if (!(value & 0x8000)) slide.level = static_cast<int16_t>(static_cast<uint16_t>(value << 1));
}

void spu2SweepVolume(VolumeSlide& slide) {
    const uint32_t reg = slide.reg;
    const int32_t t = reg & 3;
    const int32_t shift = (reg >> 2) & 0x1F;
    const bool inverted = reg & 0x1000;
    const bool decreasing = reg & 0x2000;
    const bool exponential = reg & 0x4000;

    // With shift 0 and t 0 a rise steps by 7 * 2048 = 14336 and a fall by -16384. Past shift 11
    // the step stops shrinking and the counter slows instead.
    int32_t step = (decreasing ? -8 + t : 7 - t) * (1 << std::max(0, 11 - shift));
    uint32_t base = 0x8000;
    if (exponential) {
        if (decreasing)
            step = static_cast<int16_t>((static_cast<int64_t>(step) * slide.level) >> 15);
        else if (slide.level > 0x6000)
            base = 0x2000;
    }
    uint32_t counterStep = base >> std::max(0, shift - 11);
    if (counterStep == 0 && shift != 31 && t != 3) counterStep = 1;
    slide.counter += counterStep;

    const int32_t change = inverted && !(decreasing && exponential) ? -step : step;
    if (slide.counter < 0x8000) return;
    slide.counter = 0;
    int32_t low = -0x8000, high = 0x7FFF;
    if (decreasing) {
        if (exponential || !inverted)
            low = 0;
        else
            high = 0;
    }
    slide.level = static_cast<int32_t>(std::clamp<int64_t>(int64_t{slide.level} + change, low, high));
}

} // namespace qor_spu2
