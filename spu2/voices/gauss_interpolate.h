// Four taps over four samples in a row, each product shifted before the sum.
#pragma once

#include "spu2/voices/gauss_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {

// `x` holds the four samples; `phase` is the pitch counter's 8-bit phase.
inline int32_t spu2Interpolate(const int16_t* x, uint32_t phase) {
    const GaussRow& row = kGaussTable[phase & 0xFF];
#if defined(__SSE2__)
    const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x));
    const __m128i taps = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.data()));
    const __m128i products = _mm_unpacklo_epi16(_mm_mullo_epi16(samples, taps), _mm_mulhi_epi16(samples, taps));
    __m128i sum = _mm_srai_epi32(products, 15);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
#else
    return ((row[0] * x[0]) >> 15) + ((row[1] * x[1]) >> 15) + ((row[2] * x[2]) >> 15) + ((row[3] * x[3]) >> 15);
#endif
}

} // namespace qor_spu2
