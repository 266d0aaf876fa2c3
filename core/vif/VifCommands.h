#pragma once
// The VIFcode stream: the transfer entry DMA and FIFO writes feed, the command loop and one handler per
// code and VIF.

#include "core/vif/VifState.h"

namespace qor::vif {

// Feeds count words; isTag marks the upper half of a DMA tag. False when the stream stalled.
bool VifTransfer(u32 idx, const u32* words, u32 count, bool isTag);
inline bool Vif0Transfer(const u32* words, u32 count, bool isTag) { return VifTransfer(0, words, count, isTag); }
inline bool Vif1Transfer(const u32* words, u32 count, bool isTag) { return VifTransfer(1, words, count, isTag); }

// A handler takes the code's pass, the words from where it stands on and the code itself, and answers the
// words it consumed (0 offers the same code again later) and the pass it goes on with.
using VifCodeHandler = VifStep (*)(u32 pass, const u32* words, VifCode code);
VifCodeHandler VifCodeHandlerFor(u32 idx, u32 cmd);

} // namespace qor::vif
