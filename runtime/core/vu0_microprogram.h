#pragma once

#include <cstdint>

#include "sdk/host/game_module/r5900_context.h"

// The VU0 microprogram call entry; returns the new VPU-STAT word.
uint32_t vu0_call_microprogram(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t start);
