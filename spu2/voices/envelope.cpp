/*
 * Unpacks the two ADSR registers into phases 1 to 4, so that a step reads no bit fields; phase 0
 * is left alone.
 */
#include "spu2/voices/envelope.h"

#include <algorithm>

namespace qor_spu2 {
namespace {

EnvelopePhase makePhase(bool decreasing, bool exponential, uint32_t shift, int32_t step, int32_t target) {
    EnvelopePhase p;
    p.decreasing = decreasing;
    p.exponential = exponential;
    p.shift = static_cast<uint8_t>(shift);
    p.step = static_cast<int8_t>(step);
    p.target = target;
    p.levelStep = step * (1 << std::max(0, 11 - static_cast<int32_t>(shift)));
    const int32_t down = std::max(0, static_cast<int32_t>(shift) - 11);
    // Above 11 the shift slows the counter instead: 13 makes this 0x2000, a level change every
    // fourth step. The floor of 1 keeps the counter moving.
    p.counterStep8000 = std::max(1u, 0x8000u >> down);
    p.counterStep2000 = std::max(1u, 0x2000u >> down);
    return p;
}

} // namespace

void spu2UpdateEnvelopeTable(Envelope& e) {
    const uint32_t a1 = e.adsr1;
    const uint32_t a2 = e.adsr2;
    e.phases[1] = makePhase(false, a1 & 0x8000, (a1 >> 10) & 0x1F, 7 - static_cast<int32_t>((a1 >> 8) & 3), 0x7FFF);
    // Nibble 15 gives a target of 0x8000, above the highest level, so decay then ends on its first
    // step.
    e.phases[2] = makePhase(true, true, (a1 >> 4) & 0xF, -8, static_cast<int32_t>((a1 & 0xF) + 1) << 11);
    const bool sustainDown = a2 & 0x4000;
    const int32_t sustainBits = static_cast<int32_t>((a2 >> 6) & 3);
    e.phases[3] = makePhase(sustainDown, a2 & 0x8000, (a2 >> 8) & 0x1F, sustainDown ? -8 + sustainBits : 7 - sustainBits, 0);
    e.phases[4] = makePhase(true, a2 & 0x20, a2 & 0x1F, -8, 0);
}

} // namespace qor_spu2
