// Handlers of the guest's formatted output.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {
// The namespace keeps these apart from the host's C functions of the same names. Arguments are
// read from ctx, and results, where a handler gives one, go to v0 there.
void printf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void scePrintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void snprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void vsprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_stubs
