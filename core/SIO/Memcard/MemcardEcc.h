#pragma once
// The error-correcting code of a PS2 card page: three bytes for each 128-byte quarter of its data, kept
// in the page's 16 spare bytes.

#include "common/Types.h"

#include <array>

inline constexpr u32 kMcdPageData = 512, kMcdPageSpare = 16, kMcdPageRaw = 528;
inline constexpr u32 kMcdEraseBlockPages = 16, kMcdEraseBlockRaw = kMcdEraseBlockPages * kMcdPageRaw;

std::array<u8, 3> McdEcc128(const u8* data);
// The spare bytes of one page's 512 data bytes: the four codes, then `tail` four times.
void McdPageSpare(const u8* data, u8* spare, u8 tail);
