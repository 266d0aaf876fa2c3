#pragma once
// Creating a memory card from the settings pages: the three dialogs (name, type, compression) and the
// creation itself in the memory-card folder, reported by a toast. GS thread.

#include "common/Types.h"

#include <string>

namespace FullscreenUI {

void OpenMemoryCardCreateDialog();
// kind: 1 file, 2 folder; capacity: 1-4 the PS2 sizes 8-64 MB, 5 a PS1 card, 0 for folders.
void DoCreateMemoryCard(std::string name, s32 kind, s32 capacity, bool compress);

} // namespace FullscreenUI
