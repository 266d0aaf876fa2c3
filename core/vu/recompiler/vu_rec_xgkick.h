#pragma once
// XGKICK transfers of VU1: a whole packet when its transfer is due, or under the timed-XGKICK option a
// share of it per block by the cycles that passed.

#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Emits the XGKICK whose transfer is due at this pair: kickGifImmediate with the kicked VI value.
void emitDelayedKick(VuRecState& s);
// Emits the timed step for a pair whose kickCycles is set: the elapsed cycles added to the transfer's
// count, and the transfer moved on once it has two. `flush` sends the rest of the packet.
void emitTimedKickStep(VuRecState& s, u32 kickCycles, bool flush);

// Run-time: sends the GIF packet at data-memory quadword (vi & 0x3FF) of VU1 whole, in two pieces when
// it runs past the end of data memory.
QOR_VU_REC_HOST_ABI void kickGifImmediate(VuRecState* s, u32 vi);
// Run-time: moves the active XGKICK transfer on by 8 bytes per counted cycle, or to its end.
QOR_VU_REC_HOST_ABI void kickGifTimed(VuRecState* s, u32 flush);

}  // namespace qor::vu::rec
