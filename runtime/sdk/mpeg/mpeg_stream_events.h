// What CD streaming tells the MPEG library (a stream starts, a read delivered bytes, the stream ended), and
// the reset at the start of a game run.
#pragma once

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

void mpeg_stream_restart(PS2Runtime* runtime);
void mpeg_note_stream_read(uint32_t bytes, bool ended);
void mpeg_stream_finished(PS2Runtime* runtime);
void mpeg_reset_all();

} // namespace ps2_stubs
