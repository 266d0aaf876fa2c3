#pragma once
// The SPU2's block of a save state (the entry "SPU2.bin"): raw registers, sound RAM, both core records in
// their stored layout, the digital-output registers and the clock. Version 14.

#include "common/Types.h"

#include "core/VMManager/VMStateNeighbours.h"

inline constexpr u32 kSpu2FreezeSize = 2'178'992;
inline constexpr u32 kSpu2FreezeIdentifier = 0x01227521;
inline constexpr u32 kSpu2FreezeVersion = 14;
inline constexpr u32 kSpu2CoreRecordSize = 0x1FC0;

// Mode 0 loads, 1 saves, 2 asks for the size; 0, or -1 for a null data pointer.
s32 Spu2CoreFreeze(s32 mode, FreezeData* data);
