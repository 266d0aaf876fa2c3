// MULT, DIV and their kin: the HI and LO results.
#pragma once

#include "kiro_ops_base.h"

namespace kiro_guest {

// ---- multiply and divide ---------------------------------------------------------------------------

KIRO_INLINE int64_t sext32(uint64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

struct HiLo {
    int64_t lo, hi;
};
// One widened product for both halves. (LO as a product of words of its own shortens a chain of products, a
// random number generator's, by its widening, but it moved the host's register allocation of the loops that
// share the function: a transform 7% slower.)
KIRO_INLINE HiLo mult(uint32_t a, uint32_t b) {
    const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
    return {sext32(static_cast<uint64_t>(p)), sext32(static_cast<uint64_t>(p) >> 32)};
}
KIRO_INLINE HiLo multu(uint32_t a, uint32_t b) {
    const uint64_t p = static_cast<uint64_t>(a) * b;
    return {sext32(p), sext32(p >> 32)};
}
// HI of a product whose LO the caller makes as a product of words: nothing in the function reads HI before the
// next product, so the host makes this widened one only on the ways that store it to the context.
KIRO_INLINE int64_t mult_hi(uint32_t a, uint32_t b) {
    const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
    return sext32(static_cast<uint64_t>(p) >> 32);
}
KIRO_INLINE int64_t multu_hi(uint32_t a, uint32_t b) {
    return sext32((static_cast<uint64_t>(a) * b) >> 32);
}
KIRO_INLINE HiLo madd(int64_t lo, int64_t hi, uint32_t a, uint32_t b) {
    const uint64_t acc = (static_cast<uint64_t>(hi) << 32) | static_cast<uint32_t>(lo);
    const uint64_t p =
        acc + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b));
    return {sext32(p), sext32(p >> 32)};
}
KIRO_INLINE HiLo maddu(int64_t lo, int64_t hi, uint32_t a, uint32_t b) {
    const uint64_t acc = (static_cast<uint64_t>(hi) << 32) | static_cast<uint32_t>(lo);
    const uint64_t p = acc + static_cast<uint64_t>(a) * b;
    return {sext32(p), sext32(p >> 32)};
}
// Division by zero and the one overflowing quotient give what the console gives.
KIRO_INLINE HiLo div(uint32_t a, uint32_t b) {
    const int32_t n = static_cast<int32_t>(a), d = static_cast<int32_t>(b);
    if (d == 0) return {n >= 0 ? -1 : 1, n};
    if (n == INT32_MIN && d == -1) return {INT32_MIN, 0};
    return {n / d, n % d};
}
KIRO_INLINE HiLo divu(uint32_t a, uint32_t b) {
    if (b == 0) return {-1, sext32(a)};
    return {sext32(a / b), sext32(a % b)};
}

} // namespace kiro_guest
