// Dependent chains of ADD.S, SUB.S and MUL.S in host floats, in a loop that runs with the host's rounding toward
// zero (kiro_fpu_sums.h): no proof, every test of the exact forms kept, but off the chain's path.
#pragma once

#include "kiro_fpu_sums.h"

namespace kiro_guest {

// ---- chains in host floats ------------------------------------------------------------------------------
// A register that such a loop holds keeps a third form beside its bits and exact double: its bits as a host
// float, which the next operation of a chain reads, so that each operation's latency on the chain is one host
// float operation (the double's truncation and the bits' round trips through the general registers stay beside
// it). The loop runs with denormal operands read as zeros (MXCSR's DAZ), as the console reads every zero
// exponent; exponent 255 is an infinity or a NaN to the host, whose results fail the tests below and are made
// again from the bits.
// Round toward zero and denormals as zeros for the loop; the mode to go back to.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_chain_enter() {
    return fpu_mode_enter<0x6040u>();
}
// Back to the saved mode, the exception flags the loop raised kept.
[[gnu::always_inline]] KIRO_INLINE void fpu_chain_leave(uint32_t saved) {
    fpu_mode_leave<0x6040u>(saved);
}
// Under round toward zero the host's float sum of operands at most 24 exponents apart, and its product, are the
// console's truncated results wherever the result has exponent 2-253 (fpu_fast_result's range: neither clamped
// nor flushed, nor a host largest value that a clamp would also give); a product is one unit short where ft
// has mantissa bit 1 and the exact product has no bits past the float's (fpu_product_short).
[[gnu::always_inline]] KIRO_INLINE bool fpu_chain_in_range(float q) {
    return ((bit_cast<uint32_t>(q) + (2u << 23)) & 0x7F800000u & ~((4u << 23) - 1)) != 0;
}
// Magnitudes less than 24 exponents apart (fpu_doubles_near on the floats' bits; fpu_floats_near wraps round
// exponents far apart, which a bounded copy never holds, but these operands may).
[[gnu::always_inline]] KIRO_INLINE bool fpu_chain_near(float a, float b) {
    return (bit_cast<uint32_t>(a) & kFpuMax) - (bit_cast<uint32_t>(b) & kFpuMax) + (24u << 23) < (48u << 23);
}
// The form's result where the fast way does not hold: the rules' slow path on the bits, with its flags.
template <uint32_t (*slow)(uint32_t, uint32_t, uint32_t&)>
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_chain_slow(uint32_t a, uint32_t b, uint32_t& fcr31) {
    return fpu_slow_fcr31<slow>(fpu_value(a), fpu_value(b), fcr31);
}
template <uint32_t (*slow)(uint32_t, uint32_t, uint32_t&)>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_chain_made_again(uint32_t a, uint32_t b, double& out, float& g,
                                                                   uint32_t& fcr31, uint32_t* slow_pass,
                                                                   uint32_t pass) {
    uint32_t f = fcr31;
    const uint32_t r = fpu_chain_slow<slow>(a, b, f);
    fcr31 = f;
    if (slow_pass) *slow_pass = pass;
    g = bit_cast<float>(r);
    out = fpu_value(r);
    return r;
}
// The host's result q, which is the console's: neither flag.
template <bool clear>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_chain_taken(float q, double& out, float& g, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    g = q;
    out = q;
    return bit_cast<uint32_t>(q);
}
// MUL.S: fd's bits, its exact double (out) and its float (g). A zero operand gives the host's signed zero,
// which is the console's, with neither flag (a NaN where the other is past the host's floats). clear, slow_pass and pass as for fpu_fcr31_form.
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_chain_mul(uint32_t a, float x, uint32_t b, float y, double& out,
                                                            float& g, uint32_t& fcr31, uint32_t* slow_pass = nullptr,
                                                            uint32_t pass = 0) {
    const float q = fpu_float_mul_zero(x, y);
    if (__builtin_expect(fpu_chain_in_range(q), 1)) {
        if (__builtin_expect((b & 2) == 0, 1) || static_cast<double>(q) != static_cast<double>(x) * y)
            return fpu_chain_taken<clear>(q, out, g, fcr31);
    } else if (q == 0 && (x == 0 || y == 0)) {
        return fpu_chain_taken<clear>(q, out, g, fcr31);
    }
    return fpu_chain_made_again<fpu_mul_slow>(a, b, out, g, fcr31, slow_pass, pass);
}
// ADD.S of a and b (difference: SUB.S, x - y in the vector registers, where y negated would take a constant
// and an operation; only the slow way adds b negated). Operands farther apart than 24 exponents take the slow
// way, but for a zero operand, to which the host adds exactly, as the console does (two zeros give +0 unless
// both are -0 under round toward zero as on the console), unless the other is past the host's floats.
template <bool clear = true, bool difference = false>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_chain_add(uint32_t a, float x, uint32_t b, float y, double& out,
                                                            float& g, uint32_t& fcr31, uint32_t* slow_pass = nullptr,
                                                            uint32_t pass = 0) {
    const float q = difference ? fpu_float_difference_zero(x, y) : fpu_float_sum_zero(x, y);
    if (__builtin_expect(fpu_chain_near(x, y) && fpu_chain_in_range(q), 1) || ((x == 0 || y == 0) && __builtin_fabsf(q) <= 0x1.fffffep127f))
        return fpu_chain_taken<clear>(q, out, g, fcr31);
    return fpu_chain_made_again<fpu_add_slow>(a, difference ? b ^ 0x80000000u : b, out, g, fcr31, slow_pass, pass);
}
template <bool clear = true>
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_chain_sub(uint32_t a, float x, uint32_t b, float y, double& out,
                                                            float& g, uint32_t& fcr31, uint32_t* slow_pass = nullptr,
                                                            uint32_t pass = 0) {
    return fpu_chain_add<clear, true>(a, x, b, y, out, g, fcr31, slow_pass, pass);
}

} // namespace kiro_guest
