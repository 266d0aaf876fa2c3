// The handlers of the font library's functions.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {
// Arguments and results travel in the guest registers of ctx, which lets these handlers share one
// signature and sit in one table.
void sceeFontInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontLoadFont(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontGenerateString(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Draws over the stored screen size, left-aligned, with the stored colour, scale and font slot.
void sceeFontPrintfAt(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// As above, but the caller gives the box and the alignment.
void sceeFontPrintfAt2(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontClose(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontSetColour(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontSetMode(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontSetFont(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceeFontSetScale(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_stubs
