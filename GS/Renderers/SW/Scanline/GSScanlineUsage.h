#pragma once
// The usage file named by USE_C_DRAW_SCANLINE: which span keys run the portable routine.

#include "common/Types.h"

#include <string>

bool UsePortableScanline(u64 key);
std::string FormatScanlineKey(u64 key);
