#include "runtime/sdk/mpeg/mpeg_stream_events.h"

namespace ps2_stubs {

// No decoder takes the stream's data yet: the CD stream reports into nothing.
void mpeg_stream_restart(PS2Runtime*) {}
void mpeg_note_stream_read(uint32_t, bool) {}
void mpeg_stream_finished(PS2Runtime*) {}

} // namespace ps2_stubs
