// The DMA library's handlers and the channel look-up they share.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

// A channel number 0-9, a register-block address or an address inside a block's first 256 bytes, or a
// guest record whose first or second word names a block; 0 when none of these.
uint32_t dma_resolve_channel(uint8_t* rdram, uint32_t x);
// The channel number of a register-block address, -1 for none.
int dma_channel_number(uint32_t block);

void sceDmaGetChan(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaGetEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaPutEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaReset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaPutStallAddr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaSend(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaSendN(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceDmaSync(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

} // namespace ps2_stubs
