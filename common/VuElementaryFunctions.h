#pragma once
// The VU's elementary-function unit (EFU), shared by both VU interpreters: the P result of each function
// from the raw patterns of its operand, as the console gives it. The unit's numbers have no infinities or
// NaNs: exponent 255 is an ordinary exponent, a result beyond it is the largest value of its sign
// (0x7FFFFFFF) and a result below the smallest normal is a zero of its sign. Sums and products truncate;
// reciprocals round to nearest, roots to nearest or toward zero by their operand's exponent. The series
// take their powers and terms as the unit's products and keep two more bits in their running sums.

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace vu_efu {

enum class Function { Esadd, Ersadd, Eleng, Erleng, Eatanxy, Eatanxz, Esum, Esqrt, Ersqrt, Ercpr, Esin, Eatan, Eexp };

namespace detail {

constexpr uint32_t kLargest = 0x7FFFFFFF;
constexpr uint32_t kSign = 0x80000000u;

inline double value(uint32_t bits) {
    const int e = int((bits >> 23) & 0xFF);
    const double m = e ? std::ldexp(double(0x800000 | (bits & 0x7FFFFF)), e - 150) : 0.0;
    return (bits & kSign) ? -m : m;
}

// v to the unit's format: truncated, or to nearest where `nearest` (v is then a quotient or root of the
// unit's numbers in double precision, never close enough to a halfway point for its own rounding to matter).
inline uint32_t bits_of(double v, bool nearest = false) {
    const uint32_t sign = std::signbit(v) ? kSign : 0;
    const double m = std::fabs(v);
    if (m == 0.0) return sign;
    if (std::isnan(m) || m >= 0x1p129) return sign | kLargest;
    int e = std::ilogb(m);
    const double exact = std::ldexp(m, 23 - e);  // in [2^23, 2^24)
    double mantissa = std::floor(exact);
    const double rest = exact - mantissa;
    if (nearest && (rest > 0.5 || (rest == 0.5 && std::fmod(mantissa, 2.0) == 1.0))) mantissa += 1.0;
    if (mantissa >= 0x1p24) mantissa /= 2, e++;
    if (e > 128) return sign | kLargest;
    if (e < -126) return sign;
    return sign | uint32_t(e + 127) << 23 | (uint32_t(mantissa) & 0x7FFFFF);
}
inline double truncated(double v) { return value(bits_of(v)); }
inline double rounded(double v) { return value(bits_of(v, true)); }
inline double largest(bool negative) { return value(negative ? kSign | kLargest : kLargest); }
// Sums stay within the unit's range, as its own products do.
inline double within_range(double v) { return std::fabs(v) > largest(false) ? largest(std::signbit(v)) : v; }

inline double add(double a, double b) { return truncated(a + b); }
inline double mul(double a, double b) { return truncated(a * b); }
inline double reciprocal(double a) { return a == 0.0 ? largest(std::signbit(a)) : rounded(1.0 / a); }
// The root of an operand with an even exponent rounds to nearest, of one with an odd exponent truncates, as
// the console gives them: sqrt(7.4) is 0x402E1FEF (0.73 unit past 0x402E1FEE), sqrt(pi) 0x3FE2DFC4 (0.76
// past it) and sqrt(14) 0x406F7750 (0.54 past).
inline double root(double a) {
    const double m = std::fabs(a);
    if (m == 0.0) return 0.0;
    return (std::ilogb(m) & 1) ? truncated(std::sqrt(m)) : rounded(std::sqrt(m));
}
inline double square_sum(double x, double y, double z) { return add(add(mul(x, x), mul(y, y)), mul(z, z)); }
inline double reciprocal_root(double a) { return a == 0.0 ? largest(false) : truncated(1.0 / root(a)); }

// The series' sums keep two bits below the unit's format, toward zero; their products, like the unit's
// own, are truncated floats. So the sine of 1 (1 + s3 + s5 + s7 + s9) is the truncated exact sum, as the
// console gives it, where sums in the unit's format fall two units short.
constexpr int kSumBits = 26;
inline double series_sum(double a, double b) {
    const double v = within_range(a + b);
    if (v == 0.0) return 0.0;
    const int e = std::ilogb(v);
    if (e < -126) return 0.0;
    return std::ldexp(std::trunc(std::ldexp(v, kSumBits - 1 - e)), e - (kSumBits - 1));
}

// The seventh-power coefficient is -0.13908534 (0xBE0E6C63): with it the series of 1 is pi/4, as the
// console's arctangent of its largest values shows; -0.13085337 (0xBE05FE6D) leaves it 0.008 above.
constexpr uint32_t kAtanCoeff[8] = {0x3F7FFFF5, 0xBEAAA61C, 0x3E4C40A6, 0xBE0E6C63,
                                    0x3DC577DF, 0xBD6501C4, 0x3CB31652, 0xBB84D7E7};
constexpr uint32_t kPiOver4 = 0x3F490FDA;
// pi/4 + the series of t = (n / d): the unit takes the arctangent of n / d as pi/4 plus that of
// (n - d) / (n + d), whose series converges; the caller gives those two. The quotient truncates.
inline double atan_series(double n, double d) {
    // A zero d gives the largest value of the quotient's sign.
    const double u = d == 0.0 ? largest(std::signbit(n) != std::signbit(d)) : truncated(n / d);
    double power = u;
    double acc = mul(u, value(kAtanCoeff[0]));
    for (int k = 1; k < 8; k++) {
        power = mul(mul(power, u), u);
        acc = series_sum(acc, mul(power, value(kAtanCoeff[k])));
    }
    return add(truncated(acc), value(kPiOver4));
}

constexpr uint32_t kSinCoeff[4] = {0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14};
inline double sine_series(double a) {
    const double square = mul(a, a);
    double power = mul(square, a);
    double acc = a;
    for (int k = 0; k < 4; k++) {
        acc = series_sum(acc, mul(power, value(kSinCoeff[k])));
        power = mul(power, square);
    }
    return truncated(acc);
}

// About e to the power -a: the reciprocal of the fourth power (two squares) of a series in a.
constexpr uint32_t kExpCoeff[6] = {0x3E7FFFA8, 0x3D0007F4, 0x3B29D3FF, 0x3933E553, 0x36B63510, 0x353961AC};
inline double exp_series(double a) {
    double power = a;
    double acc = series_sum(1.0, mul(a, value(kExpCoeff[0])));
    for (int k = 1; k < 6; k++) {
        power = mul(power, a);
        acc = series_sum(acc, mul(power, value(kExpCoeff[k])));
    }
    const double v = truncated(acc);
    const double square = mul(v, v);
    return reciprocal(mul(square, square));
}

// Every step truncates in double precision whatever the caller's mode; nearest steps round themselves.
// The caller's whole environment comes back: the x87 and SSE rounding modes may differ (VU code runs with
// the SSE unit toward zero), and the rounding mode alone would be read from the x87 one.
class TowardZero {
public:
    TowardZero() {
        std::fegetenv(&saved_);
        std::fesetround(FE_TOWARDZERO);
    }
    ~TowardZero() { std::fesetenv(&saved_); }
    TowardZero(const TowardZero&) = delete;
    TowardZero& operator=(const TowardZero&) = delete;

private:
    std::fenv_t saved_;
};

}  // namespace detail

// fs: the four fields of the operand register; fsf: the field the one-operand functions read.
inline uint32_t evaluate(Function f, const uint32_t (&fs)[4], uint32_t fsf) {
    using namespace detail;
    const TowardZero mode;
    const double x = value(fs[0]), y = value(fs[1]), z = value(fs[2]), w = value(fs[3]);
    const double a = value(fs[fsf & 3]);
    double p = 0.0;
    switch (f) {
        case Function::Esadd: p = square_sum(x, y, z); break;
        case Function::Ersadd: p = reciprocal(square_sum(x, y, z)); break;
        case Function::Eleng: p = root(square_sum(x, y, z)); break;
        case Function::Erleng: p = reciprocal_root(square_sum(x, y, z)); break;
        case Function::Eatanxy: p = atan_series(add(y, -x), add(y, x)); break;
        case Function::Eatanxz: p = atan_series(add(z, -x), add(z, x)); break;
        case Function::Esum: p = add(add(add(x, y), z), w); break;
        case Function::Esqrt: p = root(a); break;
        case Function::Ersqrt: p = reciprocal_root(a); break;
        case Function::Ercpr: p = reciprocal(a); break;
        case Function::Esin: p = sine_series(a); break;
        case Function::Eatan: p = atan_series(add(a, -1.0), add(a, 1.0)); break;
        case Function::Eexp: p = exp_series(a); break;
    }
    return bits_of(p);
}

}  // namespace vu_efu
