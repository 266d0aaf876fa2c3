#pragma once
// PNG files of GS images in the seven dump formats.

#include "common/Types.h"

#include <string>

namespace GSPng {

enum Format : int { RGBA_PNG = 0, RGB_PNG = 1, RGB_A_PNG = 2, ALPHA_PNG = 3, R8I_PNG = 4, R16I_PNG = 5, R32I_PNG = 6 };

// path's last four characters (its extension) give way to the format's suffixes.
bool Save(int format, const std::string& path, const u8* pixels, int width, int height, int pitch,
          int compression, bool swap_rb);

} // namespace GSPng
