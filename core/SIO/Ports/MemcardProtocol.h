#pragma once
// The memory-card commands after the serial unit took the address byte: the PS2 commands (sector
// addressing, page reads and writes with XOR check bytes, block erase, geometry and terminator) and the
// PS1 frame protocol, on the card `currentMcd` names.

#include "common/Types.h"

struct Ps1FrameState {
    u64 counter = 2; // the next byte of the command; 0 and 1 are the address and the command
    u8 sectorMsb = 0, sectorLsb = 0;
    u8 checksum = 0, expectedChecksum = 0;
    u8 frame[128] = {};
};
extern Ps1FrameState g_Ps1Frame;

namespace MemcardProtocol {
// Runs one PS2 card command whose byte the serial unit removed; the status bytes are in the output.
void RunPs2Command(u8 command);
void ResetPS1State();
u8 PS1Read(u8 data);
u8 PS1State(u8 data);
u8 PS1Write(u8 data);
u8 PS1Command58(u8 data);
bool IsPs1Command(u8 command);
// The handler of an accepted PS1 command, one byte at a time.
u8 PS1Byte(u8 command, u8 data);
} // namespace MemcardProtocol
