// The CD library's handlers, bound by their SDK names.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

// Every handler has this one signature and returns void: a result for the guest goes into the
// register context, not through the C++ return value. The macro is undefined at the end of the
// header, so files that include it do not inherit it.
#define QOR_CD_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)

namespace ps2_stubs {

QOR_CD_HANDLER(sceCdInit);
QOR_CD_HANDLER(sceCdStatus);
QOR_CD_HANDLER(sceCdDiskReady);
QOR_CD_HANDLER(sceCdGetDiskType);
QOR_CD_HANDLER(sceCdGetError);
QOR_CD_HANDLER(sceCdGetReadPos);
QOR_CD_HANDLER(sceCdMmode);
QOR_CD_HANDLER(sceCdTrayReq);
QOR_CD_HANDLER(sceCdGetToc);
QOR_CD_HANDLER(sceCdIntToPos);
QOR_CD_HANDLER(sceCdPosToInt);
QOR_CD_HANDLER(sceCdReadClock);
QOR_CD_HANDLER(sceCdRead);
QOR_CD_HANDLER(sceCdReadChain);
QOR_CD_HANDLER(sceCdSearchFile);
QOR_CD_HANDLER(sceCdSeek);
QOR_CD_HANDLER(sceCdStInit);
QOR_CD_HANDLER(sceCdStStart);
QOR_CD_HANDLER(sceCdStRead);
QOR_CD_HANDLER(sceCdStStat);
QOR_CD_HANDLER(sceCdStPause);
QOR_CD_HANDLER(sceCdStResume);
QOR_CD_HANDLER(sceCdStStop);

} // namespace ps2_stubs

#undef QOR_CD_HANDLER
