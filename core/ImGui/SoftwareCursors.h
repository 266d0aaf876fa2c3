#pragma once
// Five cursor images drawn over everything else: slot 0 follows pointer 0, slots 1-4 sit where their
// owner puts them. Slots start empty and nothing in the core fills them; a slot only draws once its
// image is set and its texture made on the GS thread.

#include "common/Types.h"

#include <string>

namespace ImGuiManager {

inline constexpr u32 kSoftwareCursorCount = 5;

// Any thread: the slot has an image path (false for slots past the last). The input manager asks it
// through its HasSoftwareCursor while the overlay's router is installed.
bool SoftwareCursorHasImage(u32 slot);

// Any thread: what a slot shows. The texture follows at the slot's next UpdateSoftwareCursorTexture.
void SetSoftwareCursor(u32 slot, std::string image_path, u32 colour = 0xFFFFFFFFu, float scale = 1.0f);
void SetSoftwareCursorPosition(u32 slot, float x, float y);

// GS thread: (re)makes the slot's texture from its image; without an image the texture goes.
void UpdateSoftwareCursorTexture(u32 slot);

// GS thread, inside a frame: each slot with a texture, centred on its position, into the foreground list.
void DrawSoftwareCursors();

// GS thread, while the device lives: gives every texture back and empties the slots.
void ReleaseSoftwareCursors();

// The slot's half extent in pixels, for inspection (0 without a texture).
std::pair<float, float> GetSoftwareCursorHalfExtent(u32 slot);

} // namespace ImGuiManager
