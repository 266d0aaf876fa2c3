// The pad library's handlers, bound by their SDK names, and the port layout the host configures.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

#define QOR_PAD_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)

namespace ps2_stubs {

QOR_PAD_HANDLER(scePadInit);
QOR_PAD_HANDLER(scePadPortOpen);
QOR_PAD_HANDLER(scePadPortClose);
QOR_PAD_HANDLER(scePadRead);
QOR_PAD_HANDLER(scePadGetState);
QOR_PAD_HANDLER(scePadGetReqState);
QOR_PAD_HANDLER(scePadSetReqState);
QOR_PAD_HANDLER(scePadStateIntToStr);
QOR_PAD_HANDLER(scePadReqIntToStr);
QOR_PAD_HANDLER(scePadInfoMode);
QOR_PAD_HANDLER(scePadSetMainMode);
QOR_PAD_HANDLER(scePadInfoPressMode);
QOR_PAD_HANDLER(scePadEnterPressMode);
QOR_PAD_HANDLER(scePadExitPressMode);
QOR_PAD_HANDLER(scePadSetButtonInfo);
QOR_PAD_HANDLER(scePadGetButtonMask);
QOR_PAD_HANDLER(scePadInfoAct);
QOR_PAD_HANDLER(scePadSetActAlign);
QOR_PAD_HANDLER(scePadSetActDirect);
QOR_PAD_HANDLER(scePadGetPortMax);
QOR_PAD_HANDLER(scePadGetSlotMax);
QOR_PAD_HANDLER(scePadGetFrameCount);
QOR_PAD_HANDLER(scePadGetModVersion);
QOR_PAD_HANDLER(scePadGetDmaStr);

// The host's port and slot counts (at most 2 ports of 4 slots); records are left as they are.
void pad_configure_ports(uint32_t count, const uint32_t* slots);

} // namespace ps2_stubs

#undef QOR_PAD_HANDLER
