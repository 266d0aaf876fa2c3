// The guest's mem and str functions: every guest byte they touch is reached through the bounded accessors,
// and strings end at their region's end when they have no terminator before it.
#pragma once

#include "runtime/kernel/ee_context.h"

#include <cstdint>
#include <cstring>

class PS2Runtime;

namespace ps2_stubs {
void memcpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void memset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void memclr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void memmove(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void memcmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void memchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strcpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strncpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strcat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strncat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strlen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strcmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strncmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strrchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strstr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void strcasecmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_stubs

// The whole 128-bit a0 slot is the result.
inline void return_a0(R5900Context& ctx) {
    std::memcpy(ee_ctx::raw(ctx) + ee_ctx::kV0 * 16u, ee_ctx::raw(ctx) + ee_ctx::kA0 * 16u, 16);
}
