// The GS library's handlers, bound by their SDK names.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

// Gives each declaration the one signature handlers are called with: guest memory, the registers
// that bring the arguments and take the result, and the runtime. It is undefined again at the end
// so that the macro does not reach files including this header.
#define QOR_GS_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)

namespace ps2_stubs {

QOR_GS_HANDLER(sceGsResetGraph);
QOR_GS_HANDLER(sceGsGetGParam);
QOR_GS_HANDLER(sceGszbufaddr);
QOR_GS_HANDLER(sceGsSetDefDispEnv);
QOR_GS_HANDLER(sceGsSetDefDrawEnv);
QOR_GS_HANDLER(sceGsSetDefDrawEnv2);
QOR_GS_HANDLER(sceGsSetDefDBuff);
QOR_GS_HANDLER(sceGsSetDefDBuffDc);
QOR_GS_HANDLER(sceGsPutDispEnv);
QOR_GS_HANDLER(sceGsPutDrawEnv);
QOR_GS_HANDLER(sceGsSwapDBuff);
QOR_GS_HANDLER(sceGsSwapDBuffDc);
QOR_GS_HANDLER(sceGsSetDefLoadImage);
QOR_GS_HANDLER(sceGsExecLoadImage);
QOR_GS_HANDLER(sceGsExecStoreImage);
QOR_GS_HANDLER(sceGsSyncPath);
QOR_GS_HANDLER(sceGsSyncV);
QOR_GS_HANDLER(sceGsSyncVCallback);

} // namespace ps2_stubs

#undef QOR_GS_HANDLER
