#pragma once
// The video encoder's window at 0x1A000000: a register file and a small memory behind a command register.

#include "common/Types.h"

#include <cstddef>

void DveReset();
// Its registers and memory (255 halfwords each), the busy and error flags and the last address.
inline constexpr size_t kDveFreezeSize = 510 + 510 + 1 + 1 + 2;
void DveFreeze(u8* out);
void DveDefrost(const u8* in);
void DveWrite16(u32 address, u16 value);
u16 DveRead16(u32 address);
