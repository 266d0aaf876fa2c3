// The GIF and VIF1 packet builders bound to the SDK's packet calls.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

// Gives each builder the one signature the handler table accepts. Guest arguments are read from
// the registers in ctx, a0 being the packet record, and results go back there.
#define QOR_PACKET_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
QOR_PACKET_HANDLER(sceGifPkInit)
QOR_PACKET_HANDLER(sceGifPkReset)
QOR_PACKET_HANDLER(sceGifPkTerminate)
QOR_PACKET_HANDLER(sceGifPkCnt)
QOR_PACKET_HANDLER(sceGifPkEnd)
QOR_PACKET_HANDLER(sceGifPkRef)
QOR_PACKET_HANDLER(sceGifPkOpenGifTag)
QOR_PACKET_HANDLER(sceGifPkCloseGifTag)
QOR_PACKET_HANDLER(sceGifPkAddGsData)
QOR_PACKET_HANDLER(sceGifPkAddGsAD)
QOR_PACKET_HANDLER(sceGifPkReserve)
QOR_PACKET_HANDLER(sceGifPkRefLoadImage)
QOR_PACKET_HANDLER(sceVif1PkInit)
QOR_PACKET_HANDLER(sceVif1PkReset)
QOR_PACKET_HANDLER(sceVif1PkCnt)
QOR_PACKET_HANDLER(sceVif1PkEnd)
QOR_PACKET_HANDLER(sceVif1PkCall)
QOR_PACKET_HANDLER(sceVif1PkOpenDirectCode)
QOR_PACKET_HANDLER(sceVif1PkCloseDirectCode)
QOR_PACKET_HANDLER(sceVif1PkOpenGifTag)
QOR_PACKET_HANDLER(sceVif1PkCloseGifTag)
QOR_PACKET_HANDLER(sceVif1PkAddGsAD)
QOR_PACKET_HANDLER(sceVif1PkAlign)
QOR_PACKET_HANDLER(sceVif1PkReserve)
#undef QOR_PACKET_HANDLER

// Shared by both record kinds.
void pk_init(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool vif1);
// Rewinds to the record's base and answers it; vif1 also clears the GIF tag field that only VIF1
// records have.
void pk_reset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool vif1);
// Takes the register number from a1 and the full 64-bit value from a2.
void pk_add_ad(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void pk_reserve(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// The field is the record offset that remembers the open tag; closeGifTag must be given the same
// one.
void pk_open_gif_tag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t field);

} // namespace ps2_stubs
