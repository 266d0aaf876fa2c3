#pragma once
// The IOP console source (switched by the settings) and the two roads guest text takes to it: byte writes to 0x1F80380C and,
// in PS1 mode, the PS1 BIOS character-output calls.

#include "common/Types.h"

#include <string>
#include <string_view>

namespace IopConsoleLog {
// Characters below 0x20 are not kept; a LF or a full buffer of 4,096 bytes emits the line.
void Write(std::string_view text);
// Whoever reads the channel besides the log (a tool printing the guest's lines); null when none.
void SetListener(void (*listener)(std::string_view line));
bool Enabled();
} // namespace IopConsoleLog

inline constexpr u32 kIopConsoleRegister = 0x1F80380C;
inline constexpr u32 kIopConsoleRegisterLine = 1023;

void IopConsoleRegisterWrite(u32 address, u8 value);
// The PS1 BIOS calls A(03h), A(09h), A(3Ch), A(3Eh) and their B twins, observed at a block start.
void Ps1BiosConsoleHook();
void Ps1ConsoleFlush(bool force);
// Empties both line buffers and the repeat count.
void IopConsoleReset();
