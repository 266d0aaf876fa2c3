#pragma once
// The two log channels of input recording, kept with the core's other console sources: its own messages and
// the per-frame description of the pads.

#include "core/debug/trace/TraceSources.h"

#include <string_view>

namespace RecordingLogs {
// "Input Recording Console": what the recording reports, each text as "[REC]: {}".
inline BufferedTraceSource& Recording() { return Consoles().recordingConsole; }
// "Controller Info": every frame's pad states.
inline BufferedTraceSource& Controller() { return Consoles().controlInfo; }
// The recording log's line for one text (nothing for an empty one).
void Log(std::string_view text);
} // namespace RecordingLogs
