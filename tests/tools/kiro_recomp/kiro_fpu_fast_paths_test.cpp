// The FPU operations of the generated code against a plain reference of the console's rules, written
// with integers only: a float is m * 2^e with a 24-bit m (exponent 0 reads as zero, 255 is an ordinary
// exponent), results clamp to the largest magnitude and flush to a signed zero below the smallest
// normal; sums and products are truncated toward zero, quotients and roots rounded to nearest; the adder
// drops an operand more than 24 exponents smaller.
// Built with the game module's code generation flags, so that the fast paths under test are the ones
// the modules run.
#include "sdk/r5900/kiro_ops.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ref {

constexpr uint32_t kSign = 0x80000000u;

struct Num {
    bool neg, zero;
    uint64_t m; // 24 bits with the hidden one
    int e;      // value m * 2^e
};

Num parse(uint32_t x) {
    const int field = static_cast<int>((x >> 23) & 0xFF);
    return {(x & kSign) != 0, field == 0, 0x800000u | (x & 0x7FFFFFu), field - 150};
}

// m * 2^e to a console float.
uint32_t console(bool neg, uint64_t m, int e) {
    const uint32_t sign = neg ? kSign : 0;
    if (m == 0) return sign;
    const int top = 63 - __builtin_clzll(m);
    if (top > 23) {
        m >>= top - 23;
        e += top - 23;
    } else {
        m <<= 23 - top;
        e -= 23 - top;
    }
    const int field = e + 150;
    if (field >= 256) return sign | 0x7FFFFFFFu;
    if (field <= 0) return sign;
    return sign | static_cast<uint32_t>(field) << 23 | static_cast<uint32_t>(m & 0x7FFFFF);
}

// m * 2^e, or a little more when inexact, rounded to the nearest console float; m has at least 25
// significant bits, and a value below the smallest normal is zero whatever it rounds to.
uint32_t console_nearest(bool neg, uint64_t m, int e, bool inexact) {
    const uint32_t sign = neg ? kSign : 0;
    const int shift = 63 - __builtin_clzll(m) - 23;
    EXPECT_GE(shift, 1);
    uint64_t kept = m >> shift;
    const uint64_t rest = m & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
    e += shift;
    if (e + 150 <= 0) return sign;
    if (rest > half || (rest == half && (inexact || (kept & 1)))) ++kept;
    if (kept >> 24) {
        kept >>= 1;
        ++e;
    }
    if (e + 150 >= 256) return sign | 0x7FFFFFFFu;
    return sign | static_cast<uint32_t>(e + 150) << 23 | static_cast<uint32_t>(kept & 0x7FFFFF);
}

uint64_t isqrt(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

uint32_t mul(uint32_t a, uint32_t b) {
    const Num x = parse(a), y = parse(b);
    if (x.zero || y.zero) return (a ^ b) & kSign;
    return console(x.neg != y.neg, x.m * y.m, x.e + y.e);
}

uint32_t add(uint32_t a, uint32_t b) {
    const Num x = parse(a), y = parse(b);
    if (x.zero && y.zero) return a & b & kSign; // -0 only from -0 + -0
    if (x.zero) return b;
    if (y.zero) return a;
    if (x.e > y.e + 24) return a;
    if (y.e > x.e + 24) return b;
    const int low = x.e < y.e ? x.e : y.e;
    const int64_t sum = (x.neg ? -1 : 1) * static_cast<int64_t>(x.m << (x.e - low)) +
                        (y.neg ? -1 : 1) * static_cast<int64_t>(y.m << (y.e - low));
    if (sum == 0) return 0;
    return console(sum < 0, static_cast<uint64_t>(sum < 0 ? -sum : sum), low);
}

uint32_t sub(uint32_t a, uint32_t b) {
    return add(a, b ^ kSign);
}

uint32_t div(uint32_t a, uint32_t b) {
    const Num x = parse(a), y = parse(b);
    if (y.zero) return ((a ^ b) & kSign) | 0x7FFFFFFFu;
    if (x.zero) return (a ^ b) & kSign;
    const uint64_t n = x.m << 28;
    return console_nearest(x.neg != y.neg, n / y.m, x.e - y.e - 28, n % y.m != 0);
}

uint32_t sqrt(uint32_t b) {
    Num y = parse(b);
    if (y.zero) return 0;
    if (y.e & 1) y.m <<= 1, --y.e;
    const uint64_t n = y.m << 28, r = isqrt(n);
    return console_nearest(false, r, y.e / 2 - 14, r * r != n);
}

uint32_t rsqrt(uint32_t a, uint32_t b) {
    const Num x = parse(a);
    Num y = parse(b);
    if (y.zero) return (a & kSign) | 0x7FFFFFFFu;
    if (x.zero) return a & kSign;
    if (y.e & 1) y.m <<= 1, --y.e;
    // sqrt(x.m^2 * 2^30 / y.m) * 2^(x.e - y.e / 2 - 15); its floor is that of the floored quotient's root.
    const unsigned __int128 square = static_cast<unsigned __int128>(x.m * x.m) << 30;
    const uint64_t n = static_cast<uint64_t>(square / y.m), r = isqrt(n);
    return console_nearest(x.neg, r, x.e - y.e / 2 - 15, square % y.m != 0 || r * r != n);
}

uint32_t cvt_s_w(uint32_t w) {
    const int64_t v = static_cast<int32_t>(w);
    return console(v < 0, static_cast<uint64_t>(v < 0 ? -v : v), 0);
}

uint32_t cvt_w_s(uint32_t b) {
    const Num x = parse(b);
    if (x.zero) return 0;
    if (x.e + 150 >= 158) return x.neg ? 0x80000000u : 0x7FFFFFFFu;
    const int64_t v = static_cast<int64_t>(x.e >= 0 ? x.m << x.e : x.e > -64 ? x.m >> -x.e : 0);
    return static_cast<uint32_t>(x.neg ? -v : v);
}

// -1, 0 or 1 as a's value is below, equal to or above b's.
int compare(uint32_t a, uint32_t b) {
    const Num x = parse(a), y = parse(b);
    const int sx = x.zero ? 0 : x.neg ? -1 : 1, sy = y.zero ? 0 : y.neg ? -1 : 1;
    if (sx != sy) return sx < sy ? -1 : 1;
    if (sx == 0) return 0;
    const int magnitude = x.e != y.e ? (x.e < y.e ? -1 : 1) : x.m != y.m ? (x.m < y.m ? -1 : 1) : 0;
    return sx * magnitude;
}

} // namespace ref

using namespace kiro_guest;

std::string hex(uint32_t v) {
    char buf[12];
    snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// Fails with the first few differing operands of each operation.
struct Differences {
    std::vector<std::string> shown;
    size_t count = 0;
    void note(const char* op, std::initializer_list<uint32_t> in, uint32_t got, uint32_t want) {
        if (got == want) return;
        if (++count > 10) return;
        std::string s = op;
        for (uint32_t v : in)
            s += " " + hex(v);
        shown.push_back(s + ": " + hex(got) + ", the rules give " + hex(want));
    }
    void check_all(uint32_t a, uint32_t b) {
        note("add", {a, b}, fpu_add(a, b), ref::add(a, b));
        note("sub", {a, b}, fpu_sub(a, b), ref::sub(a, b));
        note("mul", {a, b}, fpu_mul(a, b), ref::mul(a, b));
    }
    void check_compare(uint32_t a, uint32_t b) {
        const int c = ref::compare(a, b);
        note("c.eq", {a, b}, fpu_eq(a, b), c == 0);
        note("c.lt", {a, b}, fpu_lt(a, b), c < 0);
        note("c.le", {a, b}, fpu_le(a, b), c <= 0);
    }
    void check_madd(uint32_t acc, uint32_t a, uint32_t b) {
        note("madd", {acc, a, b}, fpu_madd(acc, a, b), ref::add(acc, ref::mul(a, b)));
        note("msub", {acc, a, b}, fpu_msub(acc, a, b), ref::sub(acc, ref::mul(a, b)));
    }
    void check_slow_ops(uint32_t a, uint32_t b) {
        note("div", {a, b}, fpu_div(a, b), ref::div(a, b));
        note("rsqrt", {a, b}, fpu_rsqrt(a, b), ref::rsqrt(a, b));
        note("sqrt", {b}, fpu_sqrt(b), ref::sqrt(b));
    }
    void check_conversions(uint32_t w) {
        note("cvt.s.w", {w}, fpu_cvt_s_w(w), ref::cvt_s_w(w));
        note("cvt.w.s", {w}, fpu_cvt_w_s(w), ref::cvt_w_s(w));
    }
    // The generated code's forms on both forms of their operands: the bits of the complete rules, the
    // exact value of those bits beside them, and FCR31 and ACC's overflow mark as the rules leave them.
    void both(const char* op, std::initializer_list<uint32_t> in, uint32_t got, double got_value,
              uint32_t want, uint32_t got_fcr31, uint32_t want_fcr31) {
        note(op, in, got, want);
        note(op, in, static_cast<uint32_t>(bit_cast<uint64_t>(got_value) >> 32),
             static_cast<uint32_t>(bit_cast<uint64_t>(fpu_value(got)) >> 32));
        note(op, in, static_cast<uint32_t>(bit_cast<uint64_t>(got_value)),
             static_cast<uint32_t>(bit_cast<uint64_t>(fpu_value(got))));
        note(op, in, got_fcr31, want_fcr31);
    }
    void check_both_forms(uint32_t a, uint32_t b, uint32_t fcr31) {
        const double av = fpu_value(a), bv = fpu_value(b);
        double out;
        uint32_t f = fcr31, want_f = fcr31;
        uint32_t want = fpu_sqrt_slow_fcr31(b, want_f), r = fpu_sqrt_d(b, bv, out, f);
        both("sqrt_d", {b, fcr31}, r, out, want, f, want_f);
        // Rounded in the host's float registers, as where the result's readers take it there alone.
        f = fcr31;
        r = fpu_sqrt_d(b, bv, out, f, kFpuInFloats);
        both("sqrt_d in floats", {b, fcr31}, r, out, want, f, want_f);
        // And the quotient's double (fpu_div_d's), rounded both ways.
        if (fpu_exponent(a) != 0 && fpu_exponent(b) != 0) {
            const double q = av / bv;
            const uint64_t got = bit_cast<uint64_t>(fpu_round24(q, kFpuInFloats)), want_q = bit_cast<uint64_t>(fpu_round24(q));
            note("div rounded in floats", {a, b}, static_cast<uint32_t>(got >> 32), static_cast<uint32_t>(want_q >> 32));
            note("div rounded in floats", {a, b}, static_cast<uint32_t>(got), static_cast<uint32_t>(want_q));
        }
        f = want_f = fcr31;
        want = fpu_rsqrt_slow_fcr31(a, b, want_f);
        r = fpu_rsqrt_d(a, av, b, bv, out, f);
        both("rsqrt_d", {a, b, fcr31}, r, out, want, f, want_f);
        f = fcr31;
        r = fpu_abs_d(a, av, out, f);
        both("abs_d", {a, fcr31}, r, out, a & 0x7FFFFFFFu, f, fcr31 & ~kFpuOverUnder);
        f = fcr31;
        r = fpu_neg_d(a, av, out, f);
        both("neg_d", {a, fcr31}, r, out, a ^ 0x80000000u, f, fcr31 & ~kFpuOverUnder);
        note("cvt_w_s_d", {a}, fpu_cvt_w_s_d(av), ref::cvt_w_s(a));
        // Sums, differences and products (by a power of two too): each clears O and U on its fast path, or
        // leaves them to the end of a pass, where what its slow path noted decides (fpu_fcr31_at_exit).
        using Form = uint32_t (*)(uint32_t, double, uint32_t, double, double&, uint32_t&, uint32_t*, uint32_t);
        struct Pair {
            const char* op;
            Form clears, keeps;
            uint32_t (*slow)(uint32_t, uint32_t, uint32_t&);
            uint32_t sign;
            bool by_power_of_two, of_one_sign, square = false;
        };
        for (const Pair& p :
             {Pair{"add_d", fpu_add_d<true>, fpu_add_d<false>, fpu_add_slow, 0, false, false},
              Pair{"sub_d", fpu_sub_d<true>, fpu_sub_d<false>, fpu_add_slow, 0x80000000u, false, false},
              Pair{"mul_d", fpu_mul_d<true>, fpu_mul_d<false>, fpu_mul_slow, 0, false, false},
              Pair{"mul_scaled", fpu_mul_by<fpu_scale_fast, true>, fpu_mul_by<fpu_scale_fast, false>, fpu_mul_slow, 0, true, false},
              Pair{"add_same_sign_d", fpu_add_same_sign_d<true>, fpu_add_same_sign_d<false>, fpu_add_slow, 0, false, true},
              Pair{"sub_other_sign_d", fpu_sub_other_sign_d<true>, fpu_sub_other_sign_d<false>, fpu_add_slow,
                   0x80000000u, false, true},
              Pair{"mul_square_d", fpu_mul_by<fpu_square_fast, true>,
                   fpu_mul_by<fpu_square_fast, false>, fpu_mul_slow, 0, false, false,
                   true}}) {
            if (p.square && a != b) continue;
            if (p.by_power_of_two && ((b & 0x7FFFFFu) || !(b & 0x7F800000u))) continue;
            // Only the operands whose sign bits the recompiler has found to make a sum of one sign.
            if (p.of_one_sign && ((a ^ b ^ p.sign) & 0x80000000u)) continue;
            f = fcr31;
            uint32_t flags;
            want = p.slow(a, b ^ p.sign, flags);
            want_f = (fcr31 & ~kFpuOverUnder) | flags;
            r = p.clears(a, av, b, bv, out, f, nullptr, 0);
            both(p.op, {a, b, fcr31}, r, out, want, f, want_f);
            f = fcr31;
            uint32_t slow_pass = 1;
            r = p.keeps(a, av, b, bv, out, f, &slow_pass, 2);
            both(p.op, {a, b, fcr31, 2}, r, out, want, fpu_fcr31_at_exit(f, slow_pass, 2), want_f);
        }
    }
    // An ACC that overflowed is marked and holds the largest magnitude, which an exact result can also give.
    void check_acc_forms(uint32_t acc, uint32_t a, uint32_t b, uint32_t fcr31) {
        check_acc_forms(acc, 0, a, b, fcr31);
        if ((acc & 0x7FFFFFFFu) == 0x7FFFFFFFu) check_acc_forms(acc, 1, a, b, fcr31);
    }
    void check_acc_forms(uint32_t acc, uint32_t start_mark, uint32_t a, uint32_t b, uint32_t fcr31) {
        const double av = fpu_value(a), bv = fpu_value(b);
        for (const bool sub : {false, true}) {
            double out;
            uint32_t f = fcr31, want_f = fcr31, mark = start_mark;
            bool overflowed;
            const uint32_t want = fpu_madd_slow(acc, start_mark != 0, a, b, sub, want_f, overflowed);
            const uint32_t r = fpu_madd_d(acc, mark, a, av, b, bv, sub, out, f);
            both(sub ? "msub_d" : "madd_d", {acc, a, b, fcr31}, r, out, want, f, want_f);
            f = fcr31;
            note(sub ? "msuba_d" : "madda_d", {acc, a, b, fcr31},
                 fpu_madda_d(acc, a, av, b, bv, sub, f, mark), want);
            note(sub ? "msuba_d mark" : "madda_d mark", {acc, a, b, fcr31}, mark, overflowed);
        }
        struct To {
            const char* op;
            uint32_t (*form)(uint32_t, double, uint32_t, double, uint32_t&, uint32_t&);
            uint32_t (*slow)(uint32_t, uint32_t, uint32_t&);
            uint32_t sign;
        };
        for (const To& t :
             {To{"adda_d", fpu_adda_d, fpu_add_slow, 0}, To{"suba_d", fpu_suba_d, fpu_add_slow, 0x80000000u},
              To{"mula_d", fpu_mula_d, fpu_mul_slow, 0}}) {
            uint32_t f = fcr31, mark = start_mark, flags;
            const uint32_t want = t.slow(a, b ^ t.sign, flags);
            note(t.op, {a, b, fcr31}, t.form(a, av, b, bv, f, mark), want);
            note(t.op, {a, b, fcr31}, f, (fcr31 & ~kFpuOverUnder) | flags);
            note(t.op, {a, b, fcr31}, mark, flags == kFpuOverflow);
        }
    }
    std::string report() const {
        std::string s = std::to_string(count) + " differences";
        for (const std::string& line : shown)
            s += "\n  " + line;
        return s;
    }
};

// Magnitudes at the edges: zeros and denormals, exponents 1, 2, 25, 26 (what the fast adder needs), 29,
// 30 (its bound), 127, 157/158 (the word conversion's limit), 254, 255 and the largest bit pattern; and
// 1.5 with an ft of bit 1 set and 23 significant bits, whose product is short.
const uint32_t kEdges[] = {
    0x3FC00000, 0x3F800002,
    0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x00800001, 0x00FFFFFF, 0x01000000, 0x01000001,
    0x0C800000, 0x0CFFFFFF, 0x0D000000, 0x0D7FFFFF, 0x0E800000, 0x0EFFFFFF, 0x0F000000, 0x0F7FFFFF, 0x33800000, 0x33FFFFFF, 0x34000000, 0x3E800000,
    0x3F000000, 0x3F7FFFFF, 0x3F800000, 0x3F800001, 0x3FBFFFFF, 0x3FFFFFFF, 0x40000000, 0x40400000,
    0x4B000000, 0x4B7FFFFF, 0x4EFFFFFF, 0x4F000000, 0x4F000001, 0x5F800000, 0x7F000000, 0x7F7FFFFF,
    0x7F800000, 0x7F800001, 0x7FBFFFFF, 0x7FFFFFFF,
};

std::vector<uint32_t> edges_both_signs() {
    std::vector<uint32_t> v;
    for (uint32_t e : kEdges) {
        v.push_back(e);
        v.push_back(e | ref::kSign);
    }
    return v;
}

TEST(FpuFastPaths, EdgeOperandsFollowTheRules) {
    const std::vector<uint32_t> edges = edges_both_signs();
    Differences d;
    for (uint32_t a : edges)
        for (uint32_t b : edges) {
            d.check_all(a, b);
            d.check_compare(a, b);
            d.check_slow_ops(a, b);
            for (uint32_t acc : edges)
                d.check_madd(acc, a, b);
        }
    for (uint32_t w : edges)
        d.check_conversions(w);
    EXPECT_EQ(0u, d.count) << d.report();
}

// Every flag and none set before, as a run leaves FCR31.
TEST(FpuFastPaths, BothFormsAtTheEdgesFollowTheRules) {
    const std::vector<uint32_t> edges = edges_both_signs();
    Differences d;
    for (const uint32_t fcr31 : {0u, 0x0003C078u})
        for (uint32_t a : edges)
            for (uint32_t b : edges) {
                d.check_both_forms(a, b, fcr31);
                for (uint32_t acc : edges)
                    d.check_acc_forms(acc, a, b, fcr31);
            }
    EXPECT_EQ(0u, d.count) << d.report();
}

TEST(FpuFastPaths, ChosenCasesGiveTheConsoleResults) {
    struct Case {
        const char* what;
        uint32_t got, expect;
    };
    const Case cases[] = {
        {"product just below the smallest normal flushes", fpu_mul(0x00800000, 0x3F7FFFFF), 0x00000000},
        {"negative one flushes to -0", fpu_mul(0x00800000, 0xBF7FFFFF), 0x80000000},
        {"product exactly the smallest normal stays", fpu_mul(0x01000000, 0x3F000000), 0x00800000},
        {"product of exponent 255 in range", fpu_mul(0x7F800000, 0x00800000), 0x40800000},
        {"product just past the largest exponent clamps", fpu_mul(0x7F800000, 0x40000000), 0x7FFFFFFF},
        {"exponent 255 times one stays", fpu_mul(0x7FBFFFFF, 0x3F800000), 0x7FBFFFFF},
        {"sum carries into exponent 255", fpu_add(0x7F7FFFFF, 0x7F7FFFFF), 0x7FFFFFFF},
        {"sum of exponent-254 halves", fpu_add(0x7F000000, 0x7F000000), 0x7F800000},
        {"cancellation is +0", fpu_sub(0x3F800001, 0x3F800001), 0x00000000},
        {"cancellation to the last bit", fpu_sub(0x3F800000, 0x3F7FFFFF), 0x33800000},
        {"24 exponents apart, opposite signs, truncates", fpu_sub(0x3F800000, 0x33800001), 0x3F7FFFFE},
        {"25 exponents apart, the smaller is dropped", fpu_sub(0x3F800000, 0x33000001), 0x3F800000},
        {"a denormal subtrahend reads as zero", fpu_sub(0x00800001, 0x00000002), 0x00800001},
        {"difference of normals below the smallest normal", fpu_sub(0x00800001, 0x00800000), 0x00000000},
        {"a denormal addend reads as zero", fpu_add(0x00000001, 0x00800000), 0x00800000},
        {"madd truncates the product first", fpu_madd(0xBF800002, 0x3F800001, 0x3F800001), 0x00000000},
        {"msub of an equal product", fpu_msub(0x40C00000, 0x40000000, 0x40400000), 0x00000000},
        {"cvt.s.w of INT32_MIN", fpu_cvt_s_w(0x80000000), 0xCF000000},
        {"cvt.s.w of 0x7FFFFFFF truncates", fpu_cvt_s_w(0x7FFFFFFF), 0x4EFFFFFF},
        {"cvt.w.s of -2^31", fpu_cvt_w_s(0xCF000000), 0x80000000},
        {"cvt.w.s just below 2^31", fpu_cvt_w_s(0x4EFFFFFF), 0x7FFFFF80},
        {"cvt.w.s of a denormal", fpu_cvt_w_s(0x807FFFFF), 0x00000000},
        {"cvt.w.s of -exponent 255", fpu_cvt_w_s(0xFF800001), 0x80000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.expect), hex(c.got)) << c.what;
}

// xorshift64: the same operands on every run.
struct Random {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// Operands drawn as raw bit patterns, with exponents from the edges, and as pairs of close exponents,
// where the fast paths do their work.
uint32_t operand(Random& r) {
    const uint64_t v = r.next();
    const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
    const uint32_t mantissa = static_cast<uint32_t>(v >> 8) & 0x7FFFFF;
    switch (v & 3) {
    case 0:
        return static_cast<uint32_t>(v >> 16);
    case 1:
        return sign | (kEdges[(v >> 40) % (sizeof kEdges / sizeof kEdges[0])] & 0x7F800000u) | mantissa;
    default:
        return sign | static_cast<uint32_t>(96 + (v >> 40) % 64) << 23 | mantissa;
    }
}
uint32_t near(Random& r, uint32_t a) {
    const uint64_t v = r.next();
    const int field = static_cast<int>((a >> 23) & 0xFF) + static_cast<int>((v >> 32) % 61) - 30;
    return (static_cast<uint32_t>(v >> 63) << 31) | static_cast<uint32_t>(field & 0xFF) << 23 |
           (static_cast<uint32_t>(v) & 0x7FFFFF);
}

TEST(FpuFastPaths, RandomOperandsFollowTheRules) {
    Random r{0x9E3779B97F4A7C15ull};
    Differences d;
    for (int i = 0; i < 3000000; ++i) {
        const uint32_t a = operand(r), b = (i & 1) ? near(r, a) : operand(r), acc = near(r, a);
        d.check_all(a, b);
        d.check_compare(a, b);
        d.check_madd(acc, a, b);
        d.check_conversions(a);
        if ((i & 7) == 0) d.check_slow_ops(a, b);
        if ((i & 7) == 1) {
            d.check_both_forms(a, b, 0);
            d.check_acc_forms(acc, a, b, 0);
        }
        if ((i & 7) == 2) d.check_both_forms(a, a, 0); // squares, whose own form skips the short test
    }
    EXPECT_EQ(0u, d.count) << d.report();
}

// The host's rounding mode is left alone, but a library may have changed it: results stay the same.
TEST(FpuFastPaths, ResultsDoNotDependOnTheHostRoundingMode) {
    const std::vector<uint32_t> edges = edges_both_signs();
    for (const int mode : {FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        ASSERT_EQ(0, std::fesetround(mode));
        Random r{0x2545F4914F6CDD1Dull};
        Differences d;
        for (uint32_t a : edges)
            for (uint32_t b : edges) {
                d.check_all(a, b);
                d.check_slow_ops(a, b);
                d.check_both_forms(a, b, 0);
            }
        for (int i = 0; i < 200000; ++i) {
            const uint32_t a = operand(r), b = near(r, a), acc = operand(r);
            d.check_all(a, b);
            d.check_madd(acc, a, b);
            d.check_acc_forms(acc, a, b, 0);
            d.check_conversions(a);
        }
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(0u, d.count) << "rounding mode " << mode << ": " << d.report();
    }
}

// The forms the recompiler takes where it knows the result is exact: operands whose sum or product is a
// float or a zero (cancellations and zeros of both signs among them), in every rounding mode.
TEST(FpuFastPaths, ExactFormsGiveTheRulesResultsInEveryRoundingMode) {
    const uint32_t values[] = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x40000000, 0xC0000000,
                               0x3D000000, 0x42FE0000, 0xC2FE0000, 0x4B7FFFFF, 0xCB7FFFFF, 0x00800000,
                               0x80800000, 0x7F000000, 0x00000001, 0x807FFFFF};
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        ASSERT_EQ(0, std::fesetround(mode));
        Differences d;
        for (const uint32_t a : values)
            for (const uint32_t b : values) {
                const double av = fpu_value(a), bv = fpu_value(b);
                // Only pairs whose exact result is a float of exponent 1-254 or a zero.
                const double sum = av + bv, product = av * bv;
                auto exact = [](double v) {
                    const double m = __builtin_fabs(v);
                    return m == 0 || (m >= 0x1p-126 && m < 0x1p128 && fpu_trunc24(v) == v);
                };
                for (const uint32_t fcr31 : {0u, 0x0000C000u}) {
                    double out;
                    uint32_t f = fcr31, flags;
                    if (exact(sum)) {
                        const uint32_t want = fpu_add_slow(a, b, flags), got = fpu_add_exact(a, av, b, bv, out, f);
                        d.both("add_exact", {a, b, fcr31}, got, out, want, f, fcr31 & ~kFpuOverUnder);
                    }
                    if (exact(av - bv)) {
                        f = fcr31;
                        const uint32_t want = fpu_add_slow(a, b ^ 0x80000000u, flags), got = fpu_sub_exact(a, av, b, bv, out, f);
                        d.both("sub_exact", {a, b, fcr31}, got, out, want, f, fcr31 & ~kFpuOverUnder);
                    }
                    // (A short product, see fpu_product_short, never takes the exact form.)
                    if (exact(product) && !fpu_product_short(b, product)) {
                        f = fcr31;
                        const uint32_t want = fpu_mul_slow(a, b, flags), got = fpu_mul_exact(av, bv, out, f);
                        d.both("mul_exact", {a, b, fcr31}, got, out, want, f, fcr31 & ~kFpuOverUnder);
                    }
                }
            }
        // A product by a power of two of any operand.
        for (const uint32_t a : edges_both_signs())
            for (const uint32_t b : {0x00800000u, 0x3F000000u, 0x3F800000u, 0xC1000000u, 0x4B000000u, 0x7F000000u}) {
                double out;
                uint32_t f = 0x0000C000u, flags;
                const uint32_t want = fpu_mul_slow(a, b, flags), got = fpu_mul_by<fpu_scale_fast>(a, fpu_value(a), b, fpu_value(b), out, f);
                d.both("mul_scaled", {a, b}, got, out, want, f, flags);
            }
        for (const uint32_t w : {0u, 1u, 0xFFu, 0xFFFFFFu, 0xFFFFFFFFu, 0xFF000001u}) {
            double out;
            const uint32_t got = fpu_cvt_s_w_exact(w, out);
            d.note("cvt_s_w_exact", {w}, got, fpu_cvt_s_w(w));
            d.note("cvt_s_w_exact value", {w}, static_cast<uint32_t>(bit_cast<uint64_t>(out) >> 32),
                   static_cast<uint32_t>(bit_cast<uint64_t>(fpu_value(fpu_cvt_s_w(w))) >> 32));
        }
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(0u, d.count) << "rounding mode " << mode << ": " << d.report();
    }
}

// The forms the recompiler takes where it has proven that no result clamps or flushes: every pair whose
// result under the rules is a zero or a float of exponent 1-254 with neither flag, at the range's edges (the
// smallest normal, just below 2^128), zeros of both signs and denormal patterns, short products, cancellations
// and operands 24 and 25 exponents apart, in every rounding mode. (The rest never takes these forms.)
TEST(FpuFastPaths, BoundedFormsGiveTheRulesResultsInEveryRoundingMode) {
    std::vector<uint32_t> values = edges_both_signs();
    for (const uint32_t v : {0x00000001u, 0x807FFFFFu, 0x20000000u, 0x20000001u, 0x5F7FFFFFu, 0x3F800002u,
                             0x3F800003u, 0xB3800001u, 0xB3000001u, 0x33800000u, 0x7E800000u, 0x7F7FFFFFu,
                             0x00800001u, 0x80800000u})
        values.push_back(v);
    using Form = uint32_t (*)(uint32_t, double, uint32_t, double, double&, uint32_t&, uint32_t*, uint32_t);
    // Each form with the operation it stands for and the operands it is taken for.
    struct Bounded {
        const char* op;
        Form form;
        uint32_t (*slow)(uint32_t, uint32_t, uint32_t&);
        uint32_t sign; // flipped on b for a difference
        bool (*takes)(uint32_t, uint32_t);
    };
    auto any = [](uint32_t, uint32_t) { return true; };
    auto never_short = [](uint32_t a, uint32_t b) { return a == b || (b & 0x7FFFFFu) == 0; };
    auto one_sign = [](uint32_t a, uint32_t b) { return ((a ^ b) >> 31) == 0; };
    auto other_signs = [](uint32_t a, uint32_t b) { return ((a ^ b) >> 31) != 0; };
    const Bounded forms[] = {
        {"mul_bounded", fpu_mul_bounded<fpu_mul_bounded_fast>, fpu_mul_slow, 0, any},
        {"mul_bounded never short", fpu_mul_bounded<fpu_product_bounded_fast>, fpu_mul_slow, 0, never_short},
        {"add_bounded", fpu_add_bounded<fpu_add_bounded_fast>, fpu_add_slow, 0, any},
        {"sub_bounded", fpu_sub_bounded<fpu_add_bounded_fast>, fpu_add_slow, 0x80000000u, any},
        {"add_bounded of one sign", fpu_add_bounded<fpu_add_same_sign_bounded_fast>, fpu_add_slow, 0, one_sign},
        {"sub_bounded of other signs", fpu_sub_bounded<fpu_add_same_sign_bounded_fast>, fpu_add_slow, 0x80000000u,
         other_signs},
        {"add_bounded of one sign in floats", fpu_add_bounded<fpu_add_same_sign_floats_fast>, fpu_add_slow, 0, one_sign},
        {"sub_bounded of other signs in floats", fpu_sub_bounded<fpu_add_same_sign_floats_fast>, fpu_add_slow,
         0x80000000u, other_signs},
    };
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        ASSERT_EQ(0, std::fesetround(mode));
        Differences d;
        size_t taken = 0;
        for (const uint32_t a : values)
            for (const uint32_t b : values)
                for (const Bounded& f : forms) {
                    uint32_t flags;
                    const uint32_t want = f.slow(a, b ^ f.sign, flags), e = fpu_exponent(want);
                    if (!f.takes(a, b) || flags || e == 255 || fpu_exponent(a) == 255 || fpu_exponent(b) == 255)
                        continue;
                    ++taken;
                    for (const uint32_t fcr31 : {0u, 0x0000C000u}) {
                        double out;
                        uint32_t got_fcr31 = fcr31;
                        const uint32_t got = f.form(a, fpu_value(a), b, fpu_value(b), out, got_fcr31, nullptr, 0);
                        d.both(f.op, {a, b, fcr31}, got, out, want, got_fcr31, fcr31 & ~kFpuOverUnder);
                    }
                }
        std::fesetround(FE_TONEAREST);
        EXPECT_GT(taken, 1000u);
        EXPECT_EQ(0u, d.count) << "rounding mode " << mode << ": " << d.report();
    }
}

// The chain forms, which run only in their mode (rounding toward zero, denormals read as zeros): bits, exact
// double, float and FCR31 as the rules give them, for the operands at the edges (each word's bits as a host
// float) and for near ones, whose results take the host's float way.
TEST(FpuFastPaths, ChainFormsInTheirModeFollowTheRules) {
    std::vector<uint32_t> values = edges_both_signs();
    for (const uint32_t v : {0x3F800002u, 0x3F800003u, 0xB3800001u, 0x33800000u, 0x7E800000u, 0x7F7FFFFEu,
                             0x00FFFFFEu, 0x01000002u, 0x4C000000u, 0x3E800001u, 0x00400000u, 0x80000001u})
        values.push_back(v);
    Random r{0x6A09E667F3BCC909ull};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const uint32_t a : values)
        for (const uint32_t b : values)
            pairs.emplace_back(a, b);
    for (int i = 0; i < 300000; ++i) {
        const uint32_t a = operand(r);
        pairs.emplace_back(a, (i & 1) ? near(r, a) : operand(r));
    }
    using Form = uint32_t (*)(uint32_t, float, uint32_t, float, double&, float&, uint32_t&, uint32_t*, uint32_t);
    struct Chain {
        const char* op;
        Form clears, keeps;
        uint32_t (*slow)(uint32_t, uint32_t, uint32_t&);
        uint32_t sign;
    };
    const Chain forms[] = {
        {"chain_mul", fpu_chain_mul<true>, fpu_chain_mul<false>, fpu_mul_slow, 0},
        {"chain_add", fpu_chain_add<true>, fpu_chain_add<false>, fpu_add_slow, 0},
        {"chain_sub", fpu_chain_sub<true>, fpu_chain_sub<false>, fpu_add_slow, 0x80000000u},
    };
    Differences d;
    const uint32_t mode = fpu_chain_enter();
    for (const auto& [a, b] : pairs)
        for (const Chain& c : forms)
            for (const uint32_t fcr31 : {0u, 0x0003C078u}) {
                uint32_t flags;
                const uint32_t want = c.slow(a, b ^ c.sign, flags), want_f = (fcr31 & ~kFpuOverUnder) | flags;
                if (c.slow == fpu_add_slow) d.note(c.op, {a, b}, want, c.sign ? ref::sub(a, b) : ref::add(a, b));
                double out;
                float g;
                uint32_t f = fcr31;
                uint32_t got = c.clears(a, bit_cast<float>(a), b, bit_cast<float>(b), out, g, f, nullptr, 0);
                d.both(c.op, {a, b, fcr31}, got, out, want, f, want_f);
                d.note(c.op, {a, b, fcr31}, bit_cast<uint32_t>(g), want);
                f = fcr31;
                uint32_t slow_pass = 1;
                got = c.keeps(a, bit_cast<float>(a), b, bit_cast<float>(b), out, g, f, &slow_pass, 2);
                d.both(c.op, {a, b, fcr31, 2}, got, out, want, fpu_fcr31_at_exit(f, slow_pass, 2), want_f);
                d.note(c.op, {a, b, fcr31, 2}, bit_cast<uint32_t>(g), want);
            }
    fpu_chain_leave(mode);
    EXPECT_EQ(0u, d.count) << d.report();
}

TEST(FpuFastPaths, ReciprocalRootRoundsTheExactQuotientToNearest) {
    // Quotients a / sqrt(b) whose double lies within 3 double ulps of a halfway point between two floats,
    // where the side is decided exactly, and a negative b, whose magnitude is taken.
    struct Case {
        uint32_t a, b, expect;
    };
    const Case cases[] = {
        {0x3FF7C21A, 0x3F023500, 0x402DB34E}, {0x3F95CBB4, 0x3FEC9A61, 0x3F5C5B0C},
        {0x3FCA95A1, 0x3FACE211, 0x3FAE50A8}, {0x3F942A0B, 0x3F628F39, 0x3F9D7F3B},
        {0x3FB3C018, 0x3F7344E1, 0x3FB864D1}, {0x3FA55C0A, 0x3F43F307, 0x3FBD01BA},
        {0x3F961DAB, 0x3F138FC5, 0x3FC5B96A}, {0x3F97EE82, 0x3F1C178B, 0x3FC2922A},
        {0x3F800000, 0xC0800000, 0x3F000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(c.expect), hex(ref::rsqrt(c.a, c.b))) << hex(c.a) << " " << hex(c.b);
        EXPECT_EQ(hex(c.expect), hex(fpu_rsqrt(c.a, c.b))) << hex(c.a) << " " << hex(c.b);
        double out;
        uint32_t fcr31 = 0;
        EXPECT_EQ(hex(c.expect), hex(fpu_rsqrt_d(c.a, fpu_value(c.a), c.b, fpu_value(c.b), out, fcr31)))
            << "both forms " << hex(c.a) << " " << hex(c.b);
    }
}

#if KIRO_PASS_LANES
TEST(FpuFastPaths, LaneReciprocalRootsAreTheConsolesOrDecline) {
    // Each case alone in lane 0 of a group: where the group would commit, the lane's bits are the exactly
    // rounded quotient's. Cases: quotients whose double lies within a few ulps of a halfway point (the first
    // five on the other side of it from the exact quotient, so that the double's rounding is wrong), zeros and
    // negatives under the root, tiny values and values near the clamp, and ordinary operands.
    std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0x3F8E827B, 0x4002918E}, {0x3FFAE3E8, 0x40032C46}, {0x3F9E50BE, 0x4004E917}, {0x3FE22A34, 0x4004E917},
        {0x3FF11FBF, 0x4011FAE2}, {0x3FF7C21A, 0x3F023500}, {0x3F95CBB4, 0x3FEC9A61}, {0x3FCA95A1, 0x3FACE211}, {0x3F942A0B, 0x3F628F39},
        {0x3FB3C018, 0x3F7344E1}, {0x3FA55C0A, 0x3F43F307}, {0x3F961DAB, 0x3F138FC5}, {0x3F97EE82, 0x3F1C178B},
        {0x3F800000, 0xC0800000}, {0x3F800000, 0x00000000}, {0x00000000, 0x3F800000}, {0x80000000, 0x40800000},
        {0x7F7FFFFF, 0x00800000}, {0x00800000, 0x7F7FFFFF}, {0x3F800000, 0x7F7FFFFF}, {0x7F7FFFFF, 0x3E800000},
        {0x01000000, 0x40800000}, {0xBF800000, 0x3F800000},
    };
    std::mt19937_64 next(0x5851F42D4C957F2Dull);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t v = next();
        const uint32_t e = (v & 7) == 0 ? static_cast<uint32_t>(1 + (v >> 3) % 254) : 100 + static_cast<uint32_t>((v >> 3) % 56);
        const uint32_t f = (v >> 40) % 5 == 0 ? static_cast<uint32_t>(1 + (v >> 16) % 254) : 110 + static_cast<uint32_t>((v >> 16) % 36);
        cases.emplace_back(static_cast<uint32_t>(v >> 63) << 31 | e << 23 | (static_cast<uint32_t>(v >> 20) & 0x7FFFFF),
                           ((v >> 62) & 1 && (v & 0xF00) == 0 ? 0x80000000u : 0u) | f << 23 | (static_cast<uint32_t>(v >> 30) & 0x7FFFFF));
    }
    uint32_t taken = 0;
    for (const auto& [a, b] : cases) {
        LaneQ bad = {};
        LaneRange range;
        const LaneD t = lane_rsqrt(LaneD{fpu_value(a), 1, 1, 1}, LaneD{fpu_value(b), 1, 1, 1}, LaneQ{-1, 0, 0, 0}, bad, range);
        if (!lane_fits(range, bad, LaneW{})) continue;
        ++taken;
        ASSERT_EQ(hex(ref::rsqrt(a, b)), hex(lane_bits(t)[0])) << hex(a) << " " << hex(b);
    }
    EXPECT_GT(taken, cases.size() / 2);
}
#endif

TEST(FpuFastPaths, ScansOfWordsFindWhatEachWordsTestFinds) {
    // Spans of words around the edges of each range: a span passes exactly when every word in it passes the
    // one-word test (exact zeros of both signs pass, other zero-exponent words never).
    auto span_test = [](int k, const std::vector<uint32_t>& words) {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(words.data());
        switch (k) {
        case 1: return fpu_words_proven<1>(at, 0, 4 * words.size());
        case 8: return fpu_words_proven<8>(at, 0, 4 * words.size());
        case 24: return fpu_words_proven<24>(at, 0, 4 * words.size());
        case 60: return fpu_words_proven<60>(at, 0, 4 * words.size());
        default: return fpu_words_proven<126>(at, 0, 4 * words.size());
        }
    };
    auto word_test = [](int k, uint32_t b) {
        switch (k) {
        case 1: return fpu_word_proven<1>(b);
        case 8: return fpu_word_proven<8>(b);
        case 24: return fpu_word_proven<24>(b);
        case 60: return fpu_word_proven<60>(b);
        default: return fpu_word_proven<126>(b);
        }
    };
    uint64_t seed = 0x243F6A8885A308D3ull;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 32);
    };
    for (const int k : {1, 8, 24, 60, 126}) {
        // Exponents just inside and just outside the range, zeros, zero-exponent words and exponent 255.
        const uint32_t low = static_cast<uint32_t>(127 - k), high = static_cast<uint32_t>(126 + k);
        const uint32_t edges[] = {0u,           0x80000000u, 1u,          0x807FFFFFu,
                                  low << 23,    (low << 23) | 0x7FFFFFu,  (low - 1) << 23 | 0x7FFFFFu,
                                  high << 23 | 0x7FFFFFu,   (high + 1) << 23, 0x7F800000u, 0xFFFFFFFFu};
        for (int round = 0; round < 400; ++round) {
            // Words in range and zeros, with one edge word among them (or none) that decides the span.
            std::vector<uint32_t> words(1 + next() % 24);
            for (uint32_t& w : words) {
                const uint32_t pick = next();
                w = pick % 4 == 0 ? pick & 0x80000000u : ((low + (pick >> 8) % (2 * k)) << 23) | (next() & 0x807FFFFFu);
            }
            const size_t n = sizeof edges / sizeof edges[0];
            const uint32_t pick = next();
            if (pick % (n + 1) != n) words[(pick >> 8) % words.size()] = edges[pick % (n + 1)] ^ (next() & 0x80000000u);
            bool all = true;
            for (const uint32_t w : words)
                all = all && word_test(k, w);
            EXPECT_EQ(all, span_test(k, words)) << "K " << k << ", round " << round;
        }
    }
}

// A scan of only some words of each pass's record (the ones its loads read): a word past the width anywhere
// else in the records, before the first pass's or past the last one's, never fails it; one in a run of any
// pass does. Records stepping up and down.
TEST(FpuFastPaths, PickedScansTestOnlyTheRunsOfEachPass) {
    constexpr uint32_t kBad[] = {0x7F800000u, 1u, 0x3F800000u + (20u << 23), 0x3F800000u - (20u << 23)};
    constexpr int64_t kNone = INT64_MIN;
    struct Case {
        const char* name;
        int32_t step;
        uint32_t passes;
        int64_t bad; // the bad word's byte from the first pass's base
        bool passes_scan;
    };
    // Runs [0, 12) and [20, 24) of 32-byte records; [4, 8) of 12-byte records stepping down.
    const Case cases[] = {
        {"all within", 32, 6, kNone, true},
        {"a stored word of the first record", 32, 6, 12, true},
        {"a stored word of the last record", 32, 6, 5 * 32 + 28, true},
        {"the record past the last", 32, 6, 6 * 32, true},
        {"the word before the first", 32, 6, -4, true},
        {"a run's first word", 32, 6, 0, false},
        {"a run's last word, middle record", 32, 6, 3 * 32 + 8, false},
        {"the second run, last record", 32, 6, 5 * 32 + 20, false},
        {"down: the last record's run", -12, 5, -4 * 12 + 4, false},
        {"down: the last record's other word", -12, 5, -4 * 12 + 8, true},
        {"down: above the first record", -12, 5, 12 + 4, true},
    };
    for (const Case& c : cases)
        for (const uint32_t bad : kBad) {
            std::vector<uint32_t> words(128, 0x3F400000u);
            const uint32_t base = 4 * 64; // the first pass's record
            for (size_t i = 0; i < words.size(); i += 3)
                words[i] = 0xBE000000u;
            if (c.bad != kNone) words[size_t((int64_t(base) + c.bad) / 4)] = bad;
            const uint8_t* at = reinterpret_cast<const uint8_t*>(words.data());
            const bool found = c.step > 0 ? loop_words_picked<8, 8, 32, 0, 12, 20, 24>(at, base, c.passes)
                                          : loop_words_picked<8, 8, -12, 4, 8>(at, base, c.passes);
            EXPECT_EQ(c.passes_scan, found) << c.name << ", " << hex(bad);
        }
}

template <int K, int H, size_t... I>
bool all_proven_of(const uint32_t* w, std::index_sequence<I...>) {
    return fpu_floats_all_proven<K, H>(w[I]...);
}
// The test of 2 to 8 registers in one vector's lanes.
template <int K, int H>
bool all_proven(const std::vector<uint32_t>& w) {
    switch (w.size()) {
    case 2: return all_proven_of<K, H>(w.data(), std::make_index_sequence<2>());
    case 3: return all_proven_of<K, H>(w.data(), std::make_index_sequence<3>());
    case 4: return all_proven_of<K, H>(w.data(), std::make_index_sequence<4>());
    case 5: return all_proven_of<K, H>(w.data(), std::make_index_sequence<5>());
    case 6: return all_proven_of<K, H>(w.data(), std::make_index_sequence<6>());
    case 7: return all_proven_of<K, H>(w.data(), std::make_index_sequence<7>());
    default: return all_proven_of<K, H>(w.data(), std::make_index_sequence<8>());
    }
}
// A range of separate ends, 2^-K to 2^H: the word's test, its float form, the test of several registers at
// once and the scan of a span each let in exactly the exact zeros and the words of an exponent in
// [127 - K, 127 + H), however far apart the ends lie.
template <int K, int H>
void expect_band_tests(uint64_t seed) {
    std::mt19937_64 next(seed);
    const uint32_t low = 127 - K, high = 126 + H; // the least and the largest exponent let in
    auto inside = [&](uint32_t w) {
        const uint32_t e = (w >> 23) & 0xFF;
        return (w << 1) == 0 || (e >= low && e <= high);
    };
    // Each end, just past it, zeros, zero-exponent words and exponent 255.
    const uint32_t edges[] = {0u,        0x80000000u, 1u, 0x807FFFFFu, low << 23, (low - 1) << 23 | 0x7FFFFFu,
                              high << 23 | 0x7FFFFFu, (high + 1) << 23, 0x7F800000u, 0xFFFFFFFFu};
    for (const uint32_t e : edges)
        for (const uint32_t sign : {0u, 0x80000000u}) {
            const uint32_t w = e ^ sign;
            EXPECT_EQ(inside(w), (fpu_word_proven<K, H>(w))) << K << "/" << H << " " << hex(w);
            EXPECT_EQ(inside(w), (fpu_float_proven<K, H>(w))) << K << "/" << H << " " << hex(w);
            // In each lane, beside words let in.
            for (size_t n = 2; n <= 8; ++n)
                for (size_t lane = 0; lane < n; ++lane) {
                    std::vector<uint32_t> ws(n, low << 23 | 0x123u);
                    ws[lane] = w;
                    EXPECT_EQ(inside(w), (all_proven<K, H>(ws))) << K << "/" << H << " " << hex(w) << " in " << lane;
                }
        }
    for (int round = 0; round < 400; ++round) {
        std::vector<uint32_t> words(1 + next() % 24);
        for (uint32_t& w : words) {
            const uint64_t pick = next();
            w = pick % 4 == 0 ? static_cast<uint32_t>(pick) & 0x80000000u
                              : (low + static_cast<uint32_t>((pick >> 8) % (high + 1 - low))) << 23 |
                                    (static_cast<uint32_t>(pick >> 20) & 0x807FFFFFu);
        }
        const size_t n = sizeof edges / sizeof edges[0];
        const uint64_t pick = next();
        if (pick % (n + 1) != n)
            words[(pick >> 8) % words.size()] = edges[pick % (n + 1)] ^ (static_cast<uint32_t>(pick >> 32) & 0x80000000u);
        bool all = true;
        for (const uint32_t w : words)
            all = all && inside(w);
        EXPECT_EQ(all, (fpu_words_proven<K, H>(reinterpret_cast<const uint8_t*>(words.data()), 0, 4 * words.size())))
            << K << "/" << H << ", round " << round;
        if (words.size() >= 2 && words.size() <= 8) {
            EXPECT_EQ(all, (all_proven<K, H>(words))) << K << "/" << H << ", round " << round;
        }
    }
}

// The zero mode's products, the shared multiplier's form among them: wherever the fast test passes, the
// host's float product under round toward zero is the multiplier's (fpu_mul_slow: short products included: fs of mantissa 1.0 or
// 1.5 times an ft with bit 1 set), and the test fails on every short product. Operands whose products stay in
// range, as the proven copies' bounds keep them.
TEST(FpuFastPaths, ZeroModeProductsFindEveryShortProduct) {
    std::mt19937_64 next(0x7FB5D329728EA185ull);
    const uint32_t saved = fpu_round_zero_enter();
    uint32_t shorts = 0, failed = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint64_t v = next();
        const uint32_t e = 100 + static_cast<uint32_t>(v % 54), f = 100 + static_cast<uint32_t>((v >> 8) % 54);
        // fs of few bits (1.0 and 1.5 among them) half the time, ft with bit 1 set half the time.
        const uint32_t fs_m = (v >> 16) & 1 ? static_cast<uint32_t>(v >> 17) & 0x600000u : static_cast<uint32_t>(v >> 20) & 0x7FFFFFu;
        const uint32_t ft_m = (static_cast<uint32_t>(v >> 40) & 0x7FFFFFu) | ((v >> 63) ? 2u : 0u);
        const uint32_t a = (static_cast<uint32_t>(v >> 62 & 1) << 31) | e << 23 | fs_m, b = f << 23 | ft_m;
        const bool short_product = (b & 2) && (a & 0x3FFFFFu) == 0;
        shorts += short_product;
        for (const bool shared : {false, true}) {
            float q;
            const bool fast = shared ? fpu_mul_zero_shared_fast(a, b, q) : fpu_mul_zero_fast(a, b, q);
            if (!fast) {
                ++failed;
                continue;
            }
            uint32_t flags = 0;
            ASSERT_EQ(hex(fpu_mul_slow(a, b, flags)), hex(bit_cast<uint32_t>(q))) << hex(a) << " " << hex(b) << (shared ? " shared" : "");
        }
    }
    fpu_round_zero_leave(saved);
    // Candidates for a short product both forms send to the exact compare.
    EXPECT_GT(shorts, 1000u);
    EXPECT_GT(failed, 0u);
}

// SUB.S's zero-mode forms take the difference in the vector registers and negate ft only on the slow path:
// against the adder of ft negated, with operands of both signs up to 60 exponents apart, equal or nearly
// equal magnitudes (a zero or a short result) and zeros of both signs. The untested form only where the
// recompiler would take it: operands near, or of other signs (a sum of one sign).
TEST(FpuFastPaths, ZeroModeDifferencesAreSumsOfFtNegated) {
    std::mt19937_64 next(0x3C6EF372FE94F82Bull);
    uint32_t far = 0, cancelled = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint64_t v = next();
        const uint32_t e = 70 + static_cast<uint32_t>(v % 61), m = static_cast<uint32_t>(v >> 8) & 0x7FFFFFu;
        uint32_t a = (static_cast<uint32_t>(v >> 63) << 31) | e << 23 | m;
        const uint32_t sign = static_cast<uint32_t>(v >> 62 & 1) << 31;
        uint32_t b;
        switch ((v >> 32) % 6) {
        case 0: b = sign | (a & 0x7FFFFFFFu); break;                        // equal magnitudes
        case 1: b = sign | ((a & 0x7FFFFFFFu) ^ ((v >> 40) & 0xFFu)); break; // a short result
        case 2: b = sign; break;                                            // a zero
        case 3: b = sign | static_cast<uint32_t>(70 + (v >> 40) % 61) << 23 | static_cast<uint32_t>(v >> 36) % 4u; break;
        default: b = sign | static_cast<uint32_t>(70 + (v >> 40) % 61) << 23 | (static_cast<uint32_t>(v >> 20) & 0x7FFFFFu);
        }
        if (((v >> 50) & 15) == 0) a &= 0x80000000u;
        const uint32_t want = ref::sub(a, b);
        const int apart = std::abs(static_cast<int>((a >> 23) & 0xFF) - static_cast<int>((b >> 23) & 0xFF));
        far += apart >= 24 && ((a ^ b) & 0x80000000u) == 0 && (a << 1) && (b << 1);
        cancelled += (want << 1) == 0 && (a << 1) != 0;
        const bool near = apart < 24 || ((a ^ b) & 0x80000000u) != 0;
        const uint32_t saved = fpu_round_zero_enter();
        double out;
        uint32_t f = kFpuOverUnder, g = f;
        const uint32_t tested = fpu_sub_zero_mode_bounded<fpu_sub_zero_fast>(a, 0.0, b, 0.0, out, f);
        const uint32_t untested = near ? fpu_sub_zero_mode_bounded<fpu_sub_near_zero_fast>(a, 0.0, b, 0.0, out, g) : want;
        fpu_round_zero_leave(saved);
        ASSERT_EQ(hex(want), hex(tested)) << hex(a) << " - " << hex(b);
        ASSERT_EQ(hex(want), hex(untested)) << hex(a) << " - " << hex(b) << " untested";
        ASSERT_EQ(f & kFpuOverUnder, 0u) << hex(a) << " - " << hex(b);
    }
    EXPECT_GT(far, 1000u);
    EXPECT_GT(cancelled, 1000u);
}

TEST(FpuFastPaths, RangesOfSeparateEndsLetInWhatLiesBetweenThem) {
    expect_band_tests<12, 8>(0x13198A2E03707344ull);
    expect_band_tests<24, 1>(0xA4093822299F31D0ull);
    expect_band_tests<1, 60>(0x082EFA98EC4E6C89ull);
    expect_band_tests<126, 8>(0x452821E638D01377ull);
    expect_band_tests<8, 126>(0xBE5466CF34E90C6Cull);
}

} // namespace
