#pragma once
// The scratchpad's two DMA channels: SPR0 (channel 8) copies out of the 16 KiB scratchpad into memory, the
// VU memories or the MFIFO ring; SPR1 (channel 9) copies into it. Normal, chain and interleave modes; the
// scratchpad wraps at 16 KiB.

#include "common/Types.h"

void SprReset();
void DmaSpr0Start();
void DmaSpr0Step();
void DmaSpr1Start();
void DmaSpr1Event();
