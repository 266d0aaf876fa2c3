// The guest's stdio streams on guest FILE handles.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {
// Inside ps2_stubs a bare fopen means this handler and hides the C library's, so host calls there
// need std::.
void fopen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fclose(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fwrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Takes the address of an argument list as its third argument, where fprintf reads the values from
// the call itself.
void vfprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fseek(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void ftell(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fflush(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_stubs
