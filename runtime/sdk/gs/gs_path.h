// How the GS library reaches the GS: whether the graphics library is bound, the binding of the GS path,
// and whole GIF packets sent on the emulated GIF DMA channel.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>
#include <vector>

class PS2Runtime;

namespace ps2_stubs {

bool gs_library_bound(PS2Runtime* runtime);
bool gs_sync(PS2Runtime* runtime);
// Sends the packet on channel 2 in normal mode through a small staging buffer of the runtime's guest heap,
// one transfer per filling of it, all delivered before it returns: the heap holds far less than a large
// image, and one transfer moves at most 0xFFFF quadwords. False when nothing could be sent.
// The caller's stack argument word at sp + offset, 0 when it does not map.
uint32_t stack_word(uint8_t* rdram, R5900Context* ctx, uint32_t offset);
bool gs_send_packet(uint8_t* rdram, PS2Runtime* runtime, const std::vector<uint8_t>& packet);

} // namespace ps2_stubs
