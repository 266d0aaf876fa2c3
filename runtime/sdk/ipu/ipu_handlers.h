// The IPU library's set-up and the small SDK calls that need only a fixed answer.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

void sceIpuInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceIoctl(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void builtin_set_imask(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

} // namespace ps2_stubs
