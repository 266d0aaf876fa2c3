#pragma once
// The VIFcode stream: the transfer entry DMA and FIFO writes feed, the command loop and one handler per
// code and VIF.

#include "core/vif/VifState.h"

namespace qor::vif {

// Feeds count words; isTag marks the upper half of a DMA tag. False when the stream stalled.
bool VifTransfer(u32 idx, const u32* words, u32 count, bool isTag);
inline bool Vif0Transfer(const u32* words, u32 count, bool isTag) { return VifTransfer(0, words, count, isTag); }
inline bool Vif1Transfer(const u32* words, u32 count, bool isTag) { return VifTransfer(1, words, count, isTag); }

// A handler takes (pass, words) and returns the words consumed; 0 offers the same code again later.
using VifCodeHandler = u32 (*)(u32 idx, u32 pass, const u32* words);
VifCodeHandler VifCodeHandlerFor(u32 idx, u32 cmd);

} // namespace qor::vif
