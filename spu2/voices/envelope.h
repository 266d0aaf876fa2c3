// The five-phase envelope (off, attack, decay, sustain, release) that shapes each voice.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// Rebuilds the phase table from ADSR1 and ADSR2.
void spu2UpdateEnvelopeTable(Envelope& envelope);

// One step; false when the voice has ended.
bool spu2StepEnvelope(Envelope& envelope);

} // namespace qor_spu2
