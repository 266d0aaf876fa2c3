#pragma once
// The two log channels of input recording: its own messages and the per-frame description of the pads.
// Each gathers printable text into lines and writes a line to the log when it ends.

#include "common/Console.h"

#include <string>
#include <string_view>

class ConsoleLogSource {
public:
    static constexpr size_t kMaxLine = 4096;

    ConsoleLogSource(const char* name, const char* short_name, const char* description, LogColour colour)
        : name(name), short_name(short_name), description(description), colour(colour) {}

    // Printable characters join the line; a newline, or a line of kMaxLine characters, writes it out.
    void Write(std::string_view text);

    const char* name;
    const char* short_name;
    const char* description;
    LogColour colour;
    bool enabled = false;

private:
    void Emit();
    std::string line;
};

namespace RecordingLogs {
// "Input Recording Console": what the recording reports, each text as "[REC]: {}".
ConsoleLogSource& Recording();
// "Controller Info": every frame's pad states.
ConsoleLogSource& Controller();
// The recording log's line for one text (nothing for an empty one).
void Log(std::string_view text);
} // namespace RecordingLogs
