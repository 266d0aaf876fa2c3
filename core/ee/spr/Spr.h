#pragma once
// The scratchpad's two DMA channels: SPR0 (channel 8) copies out of the 16 KiB scratchpad into memory, the
// VU memories or the MFIFO ring; SPR1 (channel 9) copies into it. Normal, chain and interleave modes; the
// scratchpad wraps at 16 KiB.

#include "common/Types.h"

#include <cstddef>

void SprReset();
// The "SPRdma" block: spr0finished, spr1finished (a byte each) and the reserved word.
inline constexpr size_t kSprFreezeSize = 6;
void SprFreeze(u8* out);
void SprDefrost(const u8* in);
void DmaSpr0Start();
void DmaSpr0Step();
void DmaSpr1Start();
void DmaSpr1Event();
