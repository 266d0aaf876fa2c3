// The interpolation taps arranged by phase: row i serves the 8-bit phase i of the pitch counter.
#pragma once

#include "spu2/voices/gauss_taps.h"

#include <array>

namespace qor_spu2 {

using GaussRow = std::array<int16_t, 4>;

inline constexpr std::array<GaussRow, 256> kGaussTable = [] {
    std::array<GaussRow, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = {kGaussTaps[0xFF - i], kGaussTaps[0x1FF - i], kGaussTaps[0x100 + i], kGaussTaps[i]};
    return t;
}();

} // namespace qor_spu2
