#include "setup/disc/chd/chd_crc16.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qor_chd {
namespace {

constexpr uint16_t kPolynomial = 0x1021;

// Slicing by eight tables for short runs and machines without carry-less multiply.
struct Crc16Tables {
    std::array<std::array<uint16_t, 256>, 8> t{};
    constexpr Crc16Tables() {
        for (uint32_t i = 0; i < 256; i++) {
            uint16_t crc = uint16_t(i << 8);
            for (int bit = 0; bit < 8; bit++)
                crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
            t[0][i] = crc;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++)
                t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    }
};
constexpr Crc16Tables kCrc;

uint16_t crc16_tables(uint16_t crc, const uint8_t* data, size_t length) {
    while (length >= 8) {
        crc = uint16_t(kCrc.t[7][uint8_t((crc >> 8) ^ data[0])] ^ kCrc.t[6][uint8_t(crc ^ data[1])] ^
                       kCrc.t[5][data[2]] ^ kCrc.t[4][data[3]] ^ kCrc.t[3][data[4]] ^ kCrc.t[2][data[5]] ^
                       kCrc.t[1][data[6]] ^ kCrc.t[0][data[7]]);
        data += 8;
        length -= 8;
    }
    while (length--)
        crc = uint16_t((crc << 8) ^ kCrc.t[0][uint8_t((crc >> 8) ^ *data++)]);
    return crc;
}

#if defined(__x86_64__)
// x^n mod the polynomial.
constexpr uint64_t x_power_mod(int n) {
    uint32_t r = 1;
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x10000 | kPolynomial;
    }
    return r;
}

// Folds 16-byte blocks as polynomials: a block followed by 128 more bits is its high half times
// x^192 plus its low half times x^128, both taken mod the polynomial, so the running value stays
// 128 bits and equal to the message so far mod the polynomial. Its bytes then go through the tables
// from 0, which multiplies by x^16 and reduces, as the CRC of them does.
__attribute__((target("pclmul,ssse3"))) uint16_t crc16_folded(const uint8_t* data, size_t length) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i fold = _mm_set_epi64x(int64_t(x_power_mod(192)), int64_t(x_power_mod(128)));
    __m128i value = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), reverse);
    // The start value 0xFFFF is the first 16 message bits inverted.
    value = _mm_xor_si128(value, _mm_set_epi64x(int64_t(0xFFFFull << 48), 0));
    size_t at = 16;
    for (; at + 16 <= length; at += 16) {
        const __m128i block =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), reverse);
        value = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(value, fold, 0x11),
                                            _mm_clmulepi64_si128(value, fold, 0x00)),
                              block);
    }
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), _mm_shuffle_epi8(value, reverse));
    return crc16_tables(crc16_tables(0, folded, 16), data + at, length - at);
}

// Set before main; the CPU's features may not be known yet by then.
const bool kHasCarrylessMultiply = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}();
#endif

} // namespace

uint16_t crc16_ccitt(const uint8_t* data, size_t length) {
#if defined(__x86_64__)
    if (length >= 64 && kHasCarrylessMultiply) return crc16_folded(data, length);
#endif
    return crc16_tables(0xFFFF, data, length);
}

} // namespace qor_chd
