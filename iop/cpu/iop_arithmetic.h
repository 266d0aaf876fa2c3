// Results of the R3000 operations with corner cases of their own, shared by the plain interpreter and the
// block runner so both give the same bits.
#pragma once

#include <cstdint>

namespace kiro::iop {

struct IopHiLo {
    uint32_t hi, lo;
};

// Division by zero and the one overflowing quotient give the console's fixed results.
constexpr IopHiLo iop_div(uint32_t rs, uint32_t rt) {
    const int32_t n = int32_t(rs), m = int32_t(rt);
    if (m == 0) return {rs, n >= 0 ? 0xFFFFFFFFu : 1u};
    if (rs == 0x80000000u && m == -1) return {0, 0x80000000u};
    return {uint32_t(n % m), uint32_t(n / m)};
}
constexpr IopHiLo iop_divu(uint32_t rs, uint32_t rt) {
    if (rt == 0) return {rs, 0xFFFFFFFFu};
    return {rs % rt, rs / rt};
}

// The unaligned loads' merges of the word read with what the register holds, by the address's low bits.
constexpr uint32_t iop_lwl_merge(uint32_t word, uint32_t reg, unsigned k) {
    constexpr uint32_t keep[4] = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0};
    return (word << (24 - 8 * k)) | (reg & keep[k]);
}
constexpr uint32_t iop_lwr_merge(uint32_t word, uint32_t reg, unsigned k) {
    constexpr uint32_t keep[4] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
    return (word >> (8 * k)) | (reg & keep[k]);
}
// The unaligned stores' merges of the register into the memory word.
constexpr uint32_t iop_swl_merge(uint32_t memory, uint32_t reg, unsigned k) {
    constexpr uint32_t keep[4] = {0xFFFFFF00u, 0xFFFF0000u, 0xFF000000u, 0};
    return (memory & keep[k]) | (reg >> (24 - 8 * k));
}
constexpr uint32_t iop_swr_merge(uint32_t memory, uint32_t reg, unsigned k) {
    constexpr uint32_t keep[4] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu};
    return (memory & keep[k]) | (reg << (8 * k));
}

} // namespace kiro::iop
