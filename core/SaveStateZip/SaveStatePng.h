#pragma once
// The save-state screenshot as PNG bytes: written 8-bit RGBA, and read back only as 8-bit RGB or RGBA no
// larger than the writer makes.

#include "common/Types.h"

#include <vector>

namespace SaveState {

inline constexpr u32 kScreenshotWidth = 640, kScreenshotHeight = 480;

// Sets every pixel's alpha to 255 first; false on an encoder error.
bool EncodeScreenshotPng(u32 width, u32 height, std::vector<u32>& pixels, std::vector<u8>* png);
bool DecodeScreenshotPng(const std::vector<u8>& png, u32* width, u32* height, std::vector<u32>* pixels);

} // namespace SaveState
