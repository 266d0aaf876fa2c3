#pragma once
// Stand-ins for what a save state reaches that the machine does not hold yet, under the names their units
// will have: the VU microprogram recompilers' state blocks (the machine runs the VU interpreters, so no
// recompiler state exists to save). Each keeps a little state of its own so that a save and a load can be
// checked.

#include "common/Types.h"

class StateWrapper;

// The VU microprogram recompilers' two state blocks.
namespace VuRecompilerState {
inline constexpr u32 kBlockSize = 96;
u8* Block(u32 vu);
} // namespace VuRecompilerState

// The block of a component's freeze hook (the SPU2's, the GS's).
struct FreezeData {
    s32 size;
    u8* data;
};
