// The five-phase envelope (off, attack, decay, sustain, release) that shapes each voice.
#pragma once

#include "spu2/instance/spu2_state.h"

#include <algorithm>

namespace qor_spu2 {

// Rebuilds the phase table from ADSR1 and ADSR2.
void spu2UpdateEnvelopeTable(Envelope& envelope);

// One step of an envelope held apart from its table, as a run of samples keeps it; false when the voice
// has ended.
inline bool spu2StepEnvelopeState(const EnvelopePhase* phases, uint8_t& phase, uint32_t& counter, int32_t& level) {
    const EnvelopePhase& p = phases[phase];
    int32_t levelStep = p.levelStep;
    uint32_t counterStep = p.counterStep8000;
    if (p.exponential) {
        if (p.decreasing)
            levelStep = static_cast<int16_t>((static_cast<int64_t>(levelStep) * level) >> 15);
        else if (level > 0x6000)
            counterStep = p.counterStep2000;
    }
    counter += counterStep;
    if (counter >= 0x8000) {
        counter = 0;
        level = std::clamp(level + levelStep, 0, 0x7FFF);
    }
    if (phase == 3) return level != 0;
    if (p.decreasing ? level <= p.target : level >= p.target) ++phase;
    return phase < 5;
}

// One step; false when the voice has ended.
inline bool spu2StepEnvelope(Envelope& e) { return spu2StepEnvelopeState(e.phases, e.phase, e.counter, e.level); }

} // namespace qor_spu2
