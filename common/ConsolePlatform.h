#pragma once

#include <string_view>

// The system's console and debugger output as the log sees them.
namespace ConsolePlatform {

// Makes a console available; true when the log attached or created it itself (and must release it).
bool Attach();
void Release();
// One whole line (already decorated) to the output or the error stream, in one write.
void Write(bool error_stream, std::string_view text);
// One line to an attached debugger; nothing where there is no such channel.
void WriteDebugger(std::string_view line);

} // namespace ConsolePlatform
