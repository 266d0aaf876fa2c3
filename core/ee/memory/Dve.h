#pragma once
// The video encoder's window at 0x1A000000: a register file and a small memory behind a command register.

#include "common/Types.h"

void DveReset();
void DveWrite16(u32 address, u16 value);
u16 DveRead16(u32 address);
