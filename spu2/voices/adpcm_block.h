// 4-bit ADPCM blocks: 16 bytes (a shift and filter byte, a flag byte, 28 nibbles) decoded to 28 samples.
#pragma once

#include <cstdint>

namespace qor_spu2 {

inline constexpr int32_t kAdpcmFilters[16][2] = {
    {0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0},  {0, 0},     {0, 0},    {0, 0},     {0, 0}, {0, 0}, {0, 0},
};

// Decodes the 8 words of a block into 28 samples, carrying the predictor history in prev1 and prev2.
void spu2DecodeBlock(const int16_t* words, int16_t* samples, int32_t& prev1, int32_t& prev2);

} // namespace qor_spu2
