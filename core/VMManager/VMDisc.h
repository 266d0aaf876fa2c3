#pragma once
// Who the game in the drive is: serial, boot-ELF name, version, CRC and a display title, re-read at boot,
// at a disc change and for a GS dump, with every per-game thing moved along after it; and the disc changes
// that the user interface asks for, reverted when the new disc cannot be opened.

#include "common/Types.h"

#include <string>
#include <string_view>

namespace VMManager {

void RefreshDiscDetails(bool always);
void ClearDiscDetails();
// type: 0 image file, 1 disc drive, 2 no disc.
void ChangeDisc(u32 type, std::string path);
bool IsDiscFileName(std::string_view path);
bool IsElfFileName(std::string_view path);

namespace Internal {
// The play time since the last booking, taken out (the counter starts again at 0).
u64 TakePlayTicks();
} // namespace Internal

} // namespace VMManager
