#pragma once
// What a save state reaches of the components' freeze hooks.

#include "common/Types.h"

class StateWrapper;

// The block of a component's freeze hook (the SPU2's, the GS's).
struct FreezeData {
    s32 size;
    u8* data;
};
