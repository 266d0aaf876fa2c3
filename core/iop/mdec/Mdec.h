#pragma once
// The PS1 motion decoder of the IOP side: run-length coded 8x8 blocks dequantised, inverse transformed and
// converted into 16x16 macroblocks of 15-bit or 24-bit pixels, fed by IOP DMA channel 0 and drained by
// channel 1.

#include "common/Types.h"

inline constexpr u32 kMdecBufferWords = 0x100000;

void MdecReset();
void MdecWriteCommand(u32 value);
void MdecResetOnStatusWrite(u32 value);
u32 MdecReadStatus();
// The channel starts, with the channel's (MADR, BCR, CHCR).
void MdecDmaIn(u32 madr, u32 bcr, u32 chcr);
void MdecDmaOut(u32 madr, u32 bcr, u32 chcr);
