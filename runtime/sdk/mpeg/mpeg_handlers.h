// The MPEG library's handlers bound to the SDK's sceMpeg names.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

#define QOR_MPEG_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
QOR_MPEG_HANDLER(sceMpegInit)
QOR_MPEG_HANDLER(sceMpegCreate)
QOR_MPEG_HANDLER(sceMpegDelete)
QOR_MPEG_HANDLER(sceMpegReset)
QOR_MPEG_HANDLER(sceMpegAddCallback)
QOR_MPEG_HANDLER(sceMpegAddStrCallback)
QOR_MPEG_HANDLER(sceMpegAddBs)
QOR_MPEG_HANDLER(sceMpegFlush)
QOR_MPEG_HANDLER(sceMpegGetPicture)
QOR_MPEG_HANDLER(sceMpegIsEnd)
QOR_MPEG_HANDLER(sceMpegIsRefBuffEmpty)
QOR_MPEG_HANDLER(sceMpegSetDecodeMode)
QOR_MPEG_HANDLER(sceMpegGetDecodeMode)
QOR_MPEG_HANDLER(sceMpegSetImageBuff)
QOR_MPEG_HANDLER(sceMpegDispWidth)
QOR_MPEG_HANDLER(sceMpegDispHeight)
QOR_MPEG_HANDLER(sceMpegDemuxPss)
QOR_MPEG_HANDLER(sceMpegDemuxPssRing)
#undef QOR_MPEG_HANDLER

// Guest words through the address rule, one access at a time.
void mpeg_put32(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t value);
void mpeg_put64(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint64_t value);
// The little-endian word at RDRAM offset (sp + 16) & 0x1FFFFFF, its bytes wrapping at the end of RDRAM.
uint32_t mpeg_stack_word(uint8_t* rdram, const R5900Context& ctx);
// Writes a picture into the guest image buffer as 16-pixel columns of RGBA rows with alpha 0x80.
void mpeg_write_picture(uint8_t* rdram, PS2Runtime* runtime, uint32_t image, int32_t width, int32_t height,
                        const uint8_t* rgba);

} // namespace ps2_stubs
