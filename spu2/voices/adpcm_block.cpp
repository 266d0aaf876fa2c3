/*
 * Expands one ADPCM block in order, each sample predicted from the two before it, which carry over
 * between calls.
 */
#include "spu2/voices/adpcm_block.h"

#include <algorithm>

namespace qor_spu2 {

void spu2DecodeBlock(const int16_t* words, int16_t* samples, int32_t& prev1, int32_t& prev2) {
    const uint32_t header = static_cast<uint16_t>(words[0]);
    const int32_t shift = header & 0xF;
    const int32_t* k = kAdpcmFilters[(header >> 4) & 0xF];
    for (int i = 0; i < 28; ++i) {
        const uint32_t nibble = (static_cast<uint16_t>(words[1 + i / 4]) >> (4 * (i % 4))) & 0xF;
        // Moving the nibble to the top bits gives it its sign: 0xF with shift 0 becomes -4096.
        const int32_t raw = static_cast<int32_t>(nibble << 28) >> (16 + shift);
        const int32_t x = std::clamp(raw + ((k[0] * prev1 + k[1] * prev2 + 32) >> 6), -32768, 32767);
        samples[i] = static_cast<int16_t>(x);
        prev2 = prev1;
        prev1 = x;
    }
}

} // namespace qor_spu2
