#pragma once
// The VU divider (DIV, SQRT, RSQRT) rounds its result once to nearest, as the EE's FPU divider does, while
// the FMAC truncates: a program's Q is one unit above the truncated quotient wherever the exact one lies
// past the halfway point. These give that rounding under whatever mode the calling thread runs in. They take
// ordinary nonzero floats; a result outside the normal float range is left to the caller's own rules.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vu_divider {

namespace detail {

constexpr uint64_t kFloatUlp = uint64_t{1} << 29;  // one float ulp in the bits of a double of the same size

// A double within a double ulp or two of an exact quotient or root of floats, rounded to the nearest float.
// Such a value is never a halfway point and stays far from one, so truncating the half-ulp sum is exact.
inline double nearest24(double v) {
    return std::bit_cast<double>((std::bit_cast<uint64_t>(v) + kFloatUlp / 2) & ~(kFloatUlp - 1));
}

inline std::optional<float> normal_float(double v) {
    const double m = std::fabs(v);
    if (!(m >= 0x1p-126 && m <= 0x1.fffffep127)) return std::nullopt;
    return float(v);
}

// Whether x / sqrt(y) >= t for positive x, y and a t of 25 significant bits: x^2 >= t^2 y, with x^2 and t^2
// exact in doubles and the product t^2 y split exactly into its high and low parts.
inline bool root_quotient_at_least(double x, double y, double t) {
    const double t2 = t * t, high = t2 * y, low = std::fma(t2, y, -high);
    return x * x - high >= low;
}

}  // namespace detail

// a / b, both ordinary nonzero floats.
inline std::optional<float> quotient(float a, float b) {
    return detail::normal_float(detail::nearest24(double(a) / double(b)));
}

// sqrt(|a|), a an ordinary nonzero float.
inline std::optional<float> root(float a) {
    return detail::normal_float(detail::nearest24(std::sqrt(std::fabs(double(a)))));
}

// a / sqrt(|b|), both ordinary nonzero floats. Unlike a quotient or a root, this can come within a few double
// ulps of a halfway point without lying on it; there the side is decided exactly.
inline std::optional<float> root_quotient(float a, float b) {
    const double x = std::fabs(double(a)), y = std::fabs(double(b));
    const uint64_t q = std::bit_cast<uint64_t>(x / std::sqrt(y));
    constexpr uint64_t kStep = detail::kFloatUlp, kHalf = kStep / 2, kNear = 16;
    uint64_t t = (q + kHalf) & ~(kStep - 1);
    if (((q + kHalf + kNear) & (kStep - 1)) < 2 * kNear) {
        const uint64_t halfway = ((q + kHalf + kNear) & ~(kStep - 1)) - kHalf;
        t = detail::root_quotient_at_least(x, y, std::bit_cast<double>(halfway)) ? halfway + kHalf : halfway - kHalf;
    }
    const double r = std::bit_cast<double>(t);
    return detail::normal_float(std::signbit(a) ? -r : r);
}

}  // namespace vu_divider
