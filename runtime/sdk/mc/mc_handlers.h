// The memory-card and save-dialog libraries' handlers, bound by their SDK names.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

#define QOR_MC_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)

namespace ps2_stubs {

QOR_MC_HANDLER(sceMcInit);
QOR_MC_HANDLER(sceMcEnd);
QOR_MC_HANDLER(sceMcGetInfo);
QOR_MC_HANDLER(sceMcOpen);
QOR_MC_HANDLER(sceMcClose);
QOR_MC_HANDLER(sceMcSeek);
QOR_MC_HANDLER(sceMcRead);
QOR_MC_HANDLER(sceMcWrite);
QOR_MC_HANDLER(sceMcFlush);
QOR_MC_HANDLER(sceMcChdir);
QOR_MC_HANDLER(sceMcGetDir);
QOR_MC_HANDLER(sceMcSetFileInfo);
QOR_MC_HANDLER(sceMcDelete);
QOR_MC_HANDLER(sceMcFormat);
QOR_MC_HANDLER(sceMcUnformat);
QOR_MC_HANDLER(sceMcMkdir);
QOR_MC_HANDLER(sceMcRename);
QOR_MC_HANDLER(sceMcGetEntSpace);
QOR_MC_HANDLER(sceMcSync);

QOR_MC_HANDLER(mcGetConfigCapacitySize);
QOR_MC_HANDLER(mcGetFreeCapacitySize);
QOR_MC_HANDLER(mcGetIconCapacitySize);
QOR_MC_HANDLER(mcGetIconFileCapacitySize);
QOR_MC_HANDLER(mcGetSaveFileCapacitySize);
QOR_MC_HANDLER(mcGetStringEnd);
QOR_MC_HANDLER(mcGetFileSelectWindowCursol);
QOR_MC_HANDLER(mcSetFileSelectWindowCursol);
QOR_MC_HANDLER(mcMoveFileSelectWindowCursor);
QOR_MC_HANDLER(mcSetFileSelectWindowCursolInit);
QOR_MC_HANDLER(mcSelectFileInfoInit);

// The card operation of that number (0 sceMcInit ... 14 sceMcMkdir) for the IOP's card service, on a
// register record of its own; answers the latch's result, which stays pending for the game.
int32_t mc_run_operation(uint8_t* rdram, PS2Runtime* runtime, int32_t operation, const int32_t args[5]);

} // namespace ps2_stubs

#undef QOR_MC_HANDLER
