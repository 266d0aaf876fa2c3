// Runs of samples whose voices step one voice at a time: legal while nothing a voice reads changes under it
// and no voice can reach an interrupt address, which the plan checks before the run.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

// Fills the reaches of a run of `samples`; false when a voice might read memory that the mix writes, or
// touch an address that raises an interrupt, during the run.
bool spu2PlanVoiceBatch(const Spu2Instance& s, VoiceBatch& b, uint32_t samples);

// True when another sounding voice may read the decoded samples of the block at `address` during the run.
bool spu2BlockShared(const VoiceBatch& b, const Spu2Core& core, int voice, uint32_t address);

// Steps one voice through the whole run; `lastOuts` holds the previous voice's output per sample on entry
// and this voice's on return. False when the voice would decode over samples another voice reads.
bool spu2StepVoiceBatch(Spu2Instance& s, Spu2Core& core, int voice, VoiceBatch& b, int32_t* lastOuts);

// Steps all 48 voices through a run of `samples` (at most kMixBatchSamples) into `s.batch`, with the noise
// they read; false, with every voice as it was, when the run cannot be batched.
bool spu2StepVoicesBatched(Spu2Instance& s, uint32_t samples);

} // namespace qor_spu2
