// Value semantics of the R5900 that the generated code shares: the console FPU's arithmetic (no
// infinities or NaNs, exponent 255 is an ordinary number, results clamp to the largest magnitude,
// denormals are zero, rounding toward zero), the multiply/divide results and the 128-bit MMI lanes.
// Freestanding: the game module is built without the C++ library.
#pragma once

#include <stdint.h>

namespace kiro_guest {

// Calls that the hot code makes rarely keep the caller's general registers, so that the values of a loop
// need not live in the few registers a normal call preserves, nor be saved around every such call. (This
// compiler's version of the convention restores the return register too: such calls return nothing.) Each
// starts a cache line: where they fall otherwise moves with the code before them, and the hot loops that call
// them ran measurably slower at some of those places.
#if defined(__clang__) && defined(__x86_64__)
#define KIRO_RARE_CALL __attribute__((preserve_most, aligned(64)))
#else
#define KIRO_RARE_CALL
#endif
// The host compiler turns a loop that copies memory into a call of the C library's memcpy, which a game
// module does not link.
#if defined(__clang__)
#define KIRO_NO_LIBRARY_COPY __attribute__((no_builtin("memcpy")))
#else
#define KIRO_NO_LIBRARY_COPY
#endif

union Reg128 {
    uint64_t ud[2];
    int64_t sd[2];
    uint32_t uw[4];
    int32_t sw[4];
    uint16_t uh[8];
    int16_t sh[8];
    uint8_t ub[16];
    int8_t sb[16];
};
static_assert(sizeof(Reg128) == 16);

template <typename To, typename From>
static inline To bit_cast(const From& v) {
    static_assert(sizeof(To) == sizeof(From));
    To t;
    __builtin_memcpy(&t, &v, sizeof t);
    return t;
}

// ---- FPU -------------------------------------------------------------------------------------------

constexpr uint32_t kFpuMax = 0x7FFFFFFFu;

// The exact value of a console float; a zero exponent reads as a signed zero.
static inline double fpu_to_double(uint32_t b) {
    const uint32_t e = (b >> 23) & 0xFF;
    const uint64_t sign = static_cast<uint64_t>(b >> 31) << 63;
    if (e == 0) return bit_cast<double>(sign);
    return bit_cast<double>(sign | (static_cast<uint64_t>(e - 127 + 1023) << 52) |
                            (static_cast<uint64_t>(b & 0x7FFFFF) << 29));
}

// A value back to a console float: truncated toward zero, clamped to the largest magnitude,
// flushed to a signed zero below the smallest normal.
static inline uint32_t fpu_from_double(double v) {
    const uint64_t d = bit_cast<uint64_t>(v);
    const uint32_t high = static_cast<uint32_t>(d >> 32);
    const uint32_t sign = high & 0x80000000u;
    // Float exponents 1-254 (double exponents 897-1150): drop the low mantissa bits and rebias. The range
    // test needs only the high word, and the rebias wraps the sign and top exponent bits away.
    if (__builtin_expect((high & 0x7FFFFFFFu) - 0x38100000u < 0x0FE00000u, 1))
        return sign | (static_cast<uint32_t>(d >> 29) - (896u << 23));
    const int e = static_cast<int>((d >> 52) & 0x7FF);
    if (e == 0) return sign;
    const int fe = e - 1023 + 127;
    if (fe >= 256) return sign | kFpuMax;
    if (fe <= 0) return sign;
    return sign | (static_cast<uint32_t>(fe) << 23) | static_cast<uint32_t>((d >> 29) & 0x7FFFFF);
}

static inline uint32_t fpu_exponent(uint32_t b) {
    return (b >> 23) & 0xFF;
}

// FCR31's overflow (O) and underflow (U) flags, each with its sticky copy. The adder and the multiplier
// set them for a result clamped to the largest magnitude or flushed to zero from a non-zero value, and
// clear O and U otherwise; the sticky copies stay until CTC1.
constexpr uint32_t kFpuOverflow = 0x00008010u, kFpuUnderflow = 0x00004008u, kFpuOverUnder = 0x0000C000u;
// FCR31 is written only when the flags change: the common case, a result that neither overflows nor
// underflows after one that did neither, then costs the hot code a load and a test, not a store.
[[gnu::always_inline]] static inline void fpu_set_flags(uint32_t& fcr31, uint32_t flags) {
    if (__builtin_expect(((fcr31 & kFpuOverUnder) | flags) != 0, 0)) fcr31 = (fcr31 & ~kFpuOverUnder) | flags;
}

// fpu_from_double with the flags of its result: overflow when it clamps, underflow when a non-zero
// value flushes to zero.
static inline uint32_t fpu_from_double(double v, uint32_t& flags) {
    const uint32_t r = fpu_from_double(v);
    const uint32_t magnitude = r & kFpuMax;
    flags = magnitude == kFpuMax && !(__builtin_fabs(v) < 0x1p129) ? kFpuOverflow
            : magnitude == 0 && v != 0                             ? kFpuUnderflow
                                                                   : 0;
    return r;
}

// The double with the mantissa bits below float precision cleared: truncation toward zero. A value
// in the float range then converts exactly.
static inline double fpu_trunc24(double v) {
    return bit_cast<double>(bit_cast<uint64_t>(v) & ~uint64_t{0x1FFFFFFF});
}
// The same in the host's float registers, for a value whose bits are wanted elsewhere only on a rare path.
static inline double fpu_trunc24_v(double v) {
#if defined(__SSE2__)
    typedef double Doubles __attribute__((vector_size(16)));
    typedef long long Words __attribute__((vector_size(16)));
    return ((Doubles)((Words)(Doubles{v, 0}) & Words{~0x1FFFFFFFll, 0}))[0];
#else
    return fpu_trunc24(v);
#endif
}

// A truncated double as float bits, when its exponent is `lowest` to 253. There the conversion is
// exact; out of the float range it gives an infinity or the largest float (exponent 255 or 254, as
// the rounding mode says), a denormal or zero, or rounds up to exponent 1. The fast paths thus do
// not depend on the host's rounding mode; the rest is redone on the slow paths.
// lowest is 2 below a power of two, 2^k: the exponent plus 2 (254 and 255 wrap to 0 and 1) is then at
// least 2^k just from lowest to 253, which one bit among the field's top 8 - k shows (an add and a test).
template <uint32_t lowest>
static inline bool fpu_fast_result(double truncated, uint32_t& r) {
    static_assert(((lowest + 2) & (lowest + 1)) == 0, "the range starts 2 below a power of two");
    r = bit_cast<uint32_t>(static_cast<float>(truncated));
    return ((r + (2u << 23)) & 0x7F800000u & ~(((lowest + 2) << 23) - 1)) != 0;
}

// The adder keeps no bits of the smaller operand beyond the larger one's precision. The FPU's slow
// paths are plain cold calls: measured, the hot code spilled less around them than around rare calls.
// flags: the O or U flag of the result (0 for neither).
[[gnu::noinline, gnu::cold]] static uint32_t fpu_add_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    const uint32_t ea = fpu_exponent(a), eb = fpu_exponent(b);
    flags = 0;
    // A zero (any zero exponent) added to a number leaves the number's bits as they are.
    if (ea == 0 && eb != 0) return b;
    if (eb == 0 && ea != 0) return a;
    if (ea != 0 && eb != 0) {
        if (ea > eb + 24) return fpu_from_double(fpu_to_double(a) + fpu_to_double(b & 0x80000000u), flags);
        if (eb > ea + 24) return fpu_from_double(fpu_to_double(a & 0x80000000u) + fpu_to_double(b), flags);
    }
    // A zero sum is +0 unless both operands are -0, whatever the host's rounding mode.
    const double sum = fpu_to_double(a) + fpu_to_double(b);
    if (sum == 0) return a & b & 0x80000000u;
    return fpu_from_double(sum, flags);
}
// The host's double of a value's bits. Generated code keeps each FPU register it holds in a local both as
// bits and as this double, so that a chain of operations (a running sum) goes from double to double and
// the conversion of each result back to bits stays off the chain. The fast paths below take the operands
// in both forms and give the result in both; the double of a result is always fpu_host of its bits.
static inline double fpu_host(uint32_t b) {
    return static_cast<double>(bit_cast<float>(b));
}
// The exact value of a register's bits as a double, the form that generated code keeps beside the bits of
// a cached FPU register: zero exponents are signed zeros and exponent 255 an ordinary exponent, so that
// products need no test of their operands and compares are the host's. Ordinary exponents convert as the
// host's floats; the rest take a branch, which keeps the conversion off the chain of the value.
[[gnu::noinline, gnu::cold]] static double fpu_value_slow(uint32_t b) {
    return fpu_to_double(b);
}
static inline double fpu_value(uint32_t b) {
    // A register set to a constant (MTC1 of zero) gets its double at compile time, not through the call.
    if (__builtin_constant_p(b)) return fpu_to_double(b);
    // Exponents 1-254: one added to the exponent leaves a bit set above its lowest (0 and 255 wrap to 1, 0).
    if (__builtin_expect(((b + 0x00800000u) & 0x7F000000u) != 0, 1)) return fpu_host(b);
    return fpu_value_slow(b);
}
// The bits of an arithmetic result from its exact value: every result is a signed zero or has an exponent of
// 1-255, which the conversion keeps as it is (it clamps only past exponent 255).
static inline uint32_t fpu_bits_of(double exact) {
    return fpu_from_double(exact);
}
// Operands whose doubles lie less than 24 << 52 apart as magnitudes (bits without the sign): for the exact
// double of a float of exponent 1-255, that is the float's magnitude bits less than 24 << 23 apart (the
// double's are those times 2^29, plus the same bias), exponents at most 24 apart. Tested on the doubles, a
// sum needs no float bits of its operands (a product's, a running sum's), which only this test would read.
// A zero is 0 here, near only another zero; every other pair it may tell apart from the test on the float
// bits (a zero or zero-exponent word beside a float below 2^-103, a host's infinity) goes where both tests
// send it: to the zero operand's form, or a result too small or too large for the fast range.
[[gnu::always_inline]] static inline bool fpu_doubles_near(double a, double b) {
    const uint64_t x = bit_cast<uint64_t>(a) << 1, y = bit_cast<uint64_t>(b) << 1;
    return x - y + (uint64_t{24} << 53) < (uint64_t{48} << 53);
}
// Operands near as fpu_doubles_near has them make the double sum exact. Exponent 255 leaves the sum out of
// range (on the host infinite or NaN, or as an exact double beyond the float range); a zero exponent
// (denormal on the host) is near only a partner below 2^-102, so the sum is below 2^-101 and fails the
// exponent-30 bound (at least 26; 30 makes the result's test cheaper). A fast result is neither clamped
// nor flushed: its flags are 0.
[[gnu::always_inline]] static inline bool fpu_add_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                       double& t) {
    if (__builtin_expect(!fpu_doubles_near(ad, bd), 0)) return false;
    t = fpu_trunc24(ad + bd);
    return __builtin_expect(fpu_fast_result<30>(t, r), 1);
}
[[gnu::always_inline]] static inline uint32_t fpu_add_f(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& flags) {
    uint32_t r;
    if (__builtin_expect(fpu_add_fast(a, ad, b, bd, r, out), 1)) {
        flags = 0;
        return r;
    }
    r = fpu_add_slow(a, b, flags);
    out = fpu_host(r);
    return r;
}
// After a result that neither clamps nor flushes, O and U are clear: the hot path only tests them.
[[gnu::always_inline]] static inline void fpu_clear_flags(uint32_t& fcr31) {
    if (__builtin_expect((fcr31 & kFpuOverUnder) != 0, 0)) fcr31 &= ~kFpuOverUnder;
}
// `bd` is b's value, which a product at hand already has as a double.
[[gnu::always_inline]] static inline uint32_t fpu_add_to(uint32_t a, uint32_t b, double bd, uint32_t& flags) {
    double unused;
    return fpu_add_f(a, fpu_host(a), b, bd, unused, flags);
}
[[gnu::always_inline]] static inline uint32_t fpu_add_flags(uint32_t a, uint32_t b, uint32_t& flags) {
    return fpu_add_to(a, b, fpu_host(b), flags);
}
[[gnu::always_inline]] static inline uint32_t fpu_add(uint32_t a, uint32_t b) {
    uint32_t flags;
    return fpu_add_flags(a, b, flags);
}
[[gnu::always_inline]] static inline uint32_t fpu_sub(uint32_t a, uint32_t b) {
    return fpu_add(a, b ^ 0x80000000u);
}
// The VU0 macro forms' multiplier truncates the exact product toward zero, as the adder does its sum.
[[gnu::noinline, gnu::cold]] static uint32_t fpu_trunc_mul_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    return fpu_from_double(fpu_to_double(a) * fpu_to_double(b), flags);
}
// The double product of the exact values (fpu_value) of two floats is exact: a zero operand gives a zero
// product, which the result test sends to the slow path, and an operand of exponent 255 a product that is
// the console's when it is in range. The product as float bits r and as the double p of the same value,
// when the fast path has it.
[[gnu::always_inline]] static inline bool fpu_trunc_mul_fast(double ad, double bd, uint32_t& r, double& p) {
    p = fpu_trunc24(ad * bd);
    return __builtin_expect(fpu_fast_result<2>(p, r), 1);
}
[[gnu::always_inline]] static inline bool fpu_mul_fast(uint32_t a, uint32_t b, uint32_t& r, double& p) {
    return fpu_trunc_mul_fast(fpu_value(a), fpu_value(b), r, p);
}
// The FPU's multiplier (MUL.S, MULA.S and the multiply-adds) leaves out the one that completes the
// negation of its lowest partial product, which is negative where bit 1 of ft's mantissa is set: the
// product is then one unit of its lowest bit short. That shows only where the exact product has no bits
// below the result's last place (the double's low 29 bits): the result is one unit lower. So 1.0 times a
// largest mantissa is one unit below it, the largest mantissa times 1.0 is itself.
static inline bool fpu_product_short(uint32_t b, double exact) {
    return (b & 2) != 0 && (bit_cast<uint64_t>(exact) & 0x1FFFFFFF) == 0;
}
[[gnu::noinline, gnu::cold]] static uint32_t fpu_mul_slow(uint32_t a, uint32_t b, uint32_t& flags) {
    double p = fpu_to_double(a) * fpu_to_double(b);
    // A product of floats is never a power of two that a unit less would take below a binade's or the
    // range's bound, unless it is a zero.
    if (p != 0 && fpu_product_short(b, p)) p = bit_cast<double>(bit_cast<uint64_t>(p) - 1);
    return fpu_from_double(p, flags);
}
// A short product takes the slow path. Its exact product has no bits below float precision exactly where the
// truncation leaves it as it is, a compare in the host's float registers: neither the product nor fs's bits
// (which a loop would hold in registers or spill for every product) move to the general registers.
[[gnu::always_inline]] static inline bool fpu_mul_fast(uint32_t, double ad, uint32_t b, double bd, uint32_t& r,
                                                       double& p) {
    const double exact = ad * bd;
    p = fpu_trunc24_v(exact);
    const bool fast = fpu_fast_result<2>(p, r);
    return __builtin_expect(fast && !((b & 2) != 0 && p == exact), 1);
}
// A zero operand (any zero exponent) makes the double product a zero of the operands' sign, whose float
// bits the test has made: the console's result, with neither flag. Off the hot path, where the result test
// failed, so that zeros in the data take no call. (A product of two non-zero values is at least 2^-252,
// never a double zero.)
template <bool (*fast)(uint32_t, double, uint32_t, double, uint32_t&, double&)>
[[gnu::always_inline]] static inline bool fpu_mul_fast_value(uint32_t a, double ad, uint32_t b, double bd,
                                                             uint32_t& r, double& p) {
    if (__builtin_expect(fast(a, ad, b, bd, r, p), 1)) return true;
    return p == 0;
}
// The slow paths of the generated code's forms write FCR31 themselves, so that no flags value from the
// two ways joins on the hot path (which then kept it in a register or a stack slot for every operation).
// They take the operands' exact doubles, whose bits (fpu_bits_of) give the sum and the product the operands'
// own give: a zero exponent with mantissa bits adds and multiplies as the signed zero that its double is.
template <uint32_t (*slow)(uint32_t, uint32_t, uint32_t&)>
[[gnu::noinline, gnu::cold]] static uint32_t fpu_slow_fcr31(double ad, double bd, uint32_t& fcr31) {
    uint32_t flags;
    const uint32_t r = slow(fpu_bits_of(ad), fpu_bits_of(bd), flags);
    fpu_set_flags(fcr31, flags);
    return r;
}
using FpuFast = bool (*)(uint32_t, double, uint32_t, double, uint32_t&, double&);
// clear: false where the next FPU form writes O and U again before anything can read them, so that the
// fast path need not clear them (the slow path still writes them, with their sticky copies).
// slow_pass: in a counted loop copy, the form that writes O and U last in every pass leaves them alone on
// its fast path too (clear false), and its slow path notes there the pass it ran in (pass: the counter's
// value at the pass's end); the copy's way out then clears them unless that pass was the last
// (fpu_fcr31_at_exit). So a run of fast passes after a slow one costs no test.
template <FpuFast fast, uint32_t (*slow)(uint32_t, uint32_t, uint32_t&), bool clear>
[[gnu::always_inline]] static inline uint32_t fpu_fcr31_form(uint32_t a, double ad, uint32_t b, double bd,
                                                             double& out, uint32_t& fcr31,
                                                             uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    uint32_t r;
    if (__builtin_expect(fast(a, ad, b, bd, r, out), 1)) {
        if (clear) fpu_clear_flags(fcr31);
        return r;
    }
    // The slow call writes a copy: the generated code may hold FCR31 in a local, which a reference handed
    // to a call would keep in memory across the whole loop.
    uint32_t f = fcr31;
    r = fpu_slow_fcr31<slow>(ad, bd, f);
    fcr31 = f;
    if (slow_pass) *slow_pass = pass;
    out = fpu_value(r);
    return r;
}
// FCR31 where a counted copy leaves after a pass whose last O and U writer noted its slow passes
// (fpu_fcr31_form): O and U as that slow path wrote them if it ran in this pass, else clear, as the fast
// path leaves them. The sticky copies stay as the slow paths set them.
[[gnu::always_inline]] static inline uint32_t fpu_fcr31_at_exit(uint32_t fcr31, uint32_t slow_pass,
                                                                uint32_t pass) {
    return slow_pass == pass ? fcr31 : fcr31 & ~kFpuOverUnder;
}

// Dot products of one row of A with several columns of B, lane by lane (a loop nest's inner loop run for
// each column): sum = sum + a[k] * b[k][lane] from +0, each product and sum as MUL.S and ADD.S give it,
// four lanes at a time in host doubles. Where every operand is a zero or of magnitude 2^-50 to 2^60, every
// product is a zero or lies in [2^-100, 2^120), and every value of the nest is a multiple of 2^-123: of at
// most kDotMaxPasses steps no product or sum clamps or flushes, so no step sets O or U and the truncated
// doubles are the exact results, but for sums of operands more than 23 exponents apart (where the adder
// drops the smaller, unless one is a zero). False where some operand or sum is not such (what sums then
// holds means nothing): the caller runs the steps one by one instead.
constexpr uint32_t kDotMaxPasses = 64, kDotMaxLanes = 64;
struct DotLast {
    uint32_t a = 0, b = 0, product = 0, sum = 0; // the last lane's last step
};
using DotV4d = double __attribute__((vector_size(32)));
using DotV4q = int64_t __attribute__((vector_size(32)));
using DotV4w = uint32_t __attribute__((vector_size(16)));
using DotV4f = float __attribute__((vector_size(16)));
// Neither a zero nor of magnitude 2^-50 to 2^60 (the magnitude's bits minus one wrap a zero past both
// bounds): nonzero, for one value or four.
template <typename Word>
static inline Word fpu_dot_operand_bad(Word v) {
    constexpr uint32_t kLow = (uint32_t(127 - 50) << 23) - 1, kHigh = (uint32_t(127 + 60) << 23) - 1;
    const Word m = (v & 0x7FFFFFFFu) - 1;
    return Word(m < kLow) | Word(m - kHigh < 0x7FFFFFFFu - kHigh);
}
// -1 in the lanes whose product is short (fpu_product_short), 0 in the others: a nonzero exact product whose
// ft has bit 1 set; ft is the row's value, whose bit 1 the caller has seen set, or b.
template <bool AIsFt>
static inline DotV4q fpu_dot_short(DotV4q product, DotV4w b) {
    DotV4q lanes = ((product & 0x1FFFFFFF) == 0) & ((product & INT64_MAX) != 0);
    if (!AIsFt) lanes &= __builtin_convertvector((b & 2u) != 0, DotV4q);
    return lanes;
}
// One step of four lanes: odd collects the lanes with an operand out of range, bad those whose sum's operands
// are too far apart. may_short: some lane's product may be short.
// (Vectors by reference: a host without AVX passes them by value differently.)
template <bool AIsFt>
[[gnu::always_inline]] static inline void fpu_dot_step(DotV4d& sum, double a, DotV4w b, DotV4w& odd,
                                                       DotV4q& bad, DotV4d& product, bool may_short) {
    odd |= fpu_dot_operand_bad(b);
    const DotV4q keep = ~DotV4q{} ^ 0x1FFFFFFF; // the double's bits below float precision dropped: truncation
    const DotV4q magnitude = ~DotV4q{} ^ INT64_MIN;
    DotV4q exact = (DotV4q)(a * __builtin_convertvector((DotV4f)(b), DotV4d));
    // A short product is one unit of the double's last bit less, which truncation takes a float unit down.
    if (__builtin_expect(may_short, 0)) exact += fpu_dot_short<AIsFt>(exact, b);
    const DotV4d p = (DotV4d)(exact & keep);
    const DotV4d sm = (DotV4d)((DotV4q)(sum) & magnitude), pm = (DotV4d)((DotV4q)(p) & magnitude);
    const DotV4d low = sm < pm ? sm : pm, high = sm < pm ? pm : sm;
    bad |= ~((low * 0x1p23 >= high) | (low == 0));
    product = p;
    sum = (DotV4d)((DotV4q)(sum + p) & keep);
}
// Lanes 4 * g to 4 * g + 3 of a row, the ones past `lanes` zero (their steps are all zeros).
[[gnu::noinline, gnu::cold]] static DotV4w fpu_dot_row_part(const uint8_t* row, uint32_t g, uint32_t lanes) {
    uint32_t w[4] = {};
    for (uint32_t i = 0; 4 * g + i < lanes; ++i) __builtin_memcpy(&w[i], row + 16 * g + 4 * i, 4);
    DotV4w v;
    __builtin_memcpy(&v, w, 16);
    return v;
}
[[gnu::always_inline]] static inline DotV4w fpu_dot_row(const uint8_t* row, uint32_t g, uint32_t lanes) {
    if (__builtin_expect(4 * g + 4 > lanes, 0)) return fpu_dot_row_part(row, g, lanes);
    DotV4w v;
    __builtin_memcpy(&v, row + 16 * g, 16);
    return v;
}
// a: a[k] at a + k * a_step; b: b[k][lane] at b + k * b_step + 4 * lane; sums: one word per lane. AIsFt: a[k]
// is the product's ft, else b[k][lane] is.
template <bool AIsFt>
static inline bool fpu_dot_lanes(const uint8_t* a, int64_t a_step, const uint8_t* b, int64_t b_step,
                                 uint32_t passes, uint32_t lanes, uint32_t* sums, DotLast& last) {
    if (passes == 0 || passes > kDotMaxPasses || lanes == 0 || lanes > kDotMaxLanes) return false;
    double ad[kDotMaxPasses];
    uint32_t a_odd = 0;
    // The passes whose products may be short: where a[k] is ft, those of a bit 1 set in it; where b is, those
    // of an a[k] of mantissa 1 or 1.5, the only ones whose product with an ft of bit 1 set can be exact.
    uint64_t may_short = 0;
    for (uint32_t k = 0; k < passes; ++k) {
        uint32_t v;
        __builtin_memcpy(&v, a + a_step * k, 4);
        a_odd |= fpu_dot_operand_bad(v);
        ad[k] = fpu_host(v);
        const bool maybe = AIsFt ? (v & 2u) != 0 : (v & 0x7F800000u) != 0 && (v & 0x3FFFFFu) == 0;
        may_short |= uint64_t{maybe} << k;
        last.a = v;
    }
    if (a_odd) return false;
    DotV4w odd = {};
    DotV4q bad = {};
    DotV4d product = {};
    DotV4w bk = {};
    for (uint32_t g = 0; 4 * g < lanes; ++g) {
        DotV4d sum = {};
        for (uint32_t k = 0; k < passes; ++k) {
            bk = fpu_dot_row(b + b_step * k, g, lanes);
            fpu_dot_step<AIsFt>(sum, ad[k], bk, odd, bad, product, (may_short >> k) & 1);
        }
        const DotV4f f = __builtin_convertvector(sum, DotV4f);
        uint32_t w[4];
        __builtin_memcpy(w, &f, 16);
        for (uint32_t i = 0; i < 4 && 4 * g + i < lanes; ++i) sums[4 * g + i] = w[i];
    }
    const uint32_t i = (lanes - 1) % 4;
    last.b = bk[i];
    last.product = bit_cast<uint32_t>(static_cast<float>(product[i]));
    last.sum = sums[lanes - 1];
    return !(bad[0] | bad[1] | bad[2] | bad[3] | odd[0] | odd[1] | odd[2] | odd[3]);
}
// A zero (any zero exponent: a zero double) added to a number leaves the number, as on the slow path: a
// running sum's first term, added to the zero it starts from, takes no call. Off the hot path, where the
// exponents were too far apart for the double sum; the number's bits come from its double.
[[gnu::always_inline]] static inline bool fpu_add_zero_operand(double ad, double bd, uint32_t& r, double& t) {
    if ((ad == 0) == (bd == 0)) return false;
    t = ad == 0 ? bd : ad;
    r = fpu_bits_of(t);
    return true;
}
[[gnu::always_inline]] static inline bool fpu_add_fast_value(uint32_t a, double ad, uint32_t b, double bd,
                                                             uint32_t& r, double& t) {
    if (__builtin_expect(fpu_add_fast(a, ad, b, bd, r, t), 1)) return true;
    return fpu_add_zero_operand(ad, bd, r, t);
}
// ADD.S, SUB.S and MUL.S as the generated code calls them: the result in both forms, FCR31's O and U
// updated (see fpu_fcr31_form for clear).
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_add_d(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& fcr31,
                                                        uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_add_fast_value, fpu_add_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_sub_d(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& fcr31,
                                                        uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_add_d<clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31, slow_pass, pass);
}
// A sum of two values whose sign bits the recompiler knows to be the same takes no test of their exponents'
// distance: more than 24 apart, the smaller is below half the larger's last place, so the double sum, rounded
// in any mode, truncates to the larger, which is what the adder gives. Nor is it ever below the larger, so it
// cannot flush: the result's test is that of a product. A zero operand gives the other's bits, as the adder.
[[gnu::always_inline]] static inline bool fpu_add_same_sign_fast(uint32_t, double ad, uint32_t, double bd,
                                                                 uint32_t& r, double& t) {
    t = fpu_trunc24(ad + bd);
    return __builtin_expect(fpu_fast_result<2>(t, r), 1);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_add_same_sign_d(uint32_t a, double ad, uint32_t b, double bd,
                                                                  double& out, uint32_t& fcr31,
                                                                  uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_add_same_sign_fast, fpu_add_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
// A difference of values of opposite signs is such a sum.
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_sub_other_sign_d(uint32_t a, double ad, uint32_t b, double bd,
                                                                   double& out, uint32_t& fcr31,
                                                                   uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_add_same_sign_d<clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31, slow_pass, pass);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_mul_d(uint32_t a, double ad, uint32_t b, double bd,
                                                        double& out, uint32_t& fcr31,
                                                        uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_mul_fast_value<fpu_mul_fast>, fpu_mul_slow, clear>(a, ad, b, bd, out, fcr31,
                                                                                 slow_pass, pass);
}
// A square is never short: an ft with bit 1 set has at least 22 significant bits, its square at least 43,
// more than the result keeps. So only the result takes the test.
[[gnu::always_inline]] static inline bool fpu_square_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                          double& p) {
    p = fpu_trunc24_v(ad * bd);
    return __builtin_expect(fpu_fast_result<2>(p, r), 1);
}
// The VU0 macro forms' product.
[[gnu::always_inline]] static inline uint32_t fpu_mul_flags(uint32_t a, uint32_t b, uint32_t& flags) {
    uint32_t r;
    double p;
    flags = 0;
    return fpu_mul_fast(a, b, r, p) ? r : fpu_trunc_mul_slow(a, b, flags);
}
[[gnu::always_inline]] static inline uint32_t fpu_mul(uint32_t a, uint32_t b) {
    uint32_t flags;
    return fpu_mul_flags(a, b, flags);
}
// The host's square root without a library call (a plain sqrt call sets errno for negative input).
static inline double fpu_host_sqrt(double v) {
#if defined(__SSE2__)
    typedef double Doubles __attribute__((vector_size(16)));
    return __builtin_ia32_sqrtsd(Doubles{v, 0})[0];
#else
    return __builtin_sqrt(v);
#endif
}

// The divider rounds to nearest where the adder and the multiplier truncate: DIV.S, SQRT.S and RSQRT.S give
// the float nearest to the exact result, with exponent 255 an ordinary exponent, the largest magnitude
// past it, and a signed zero for an exact result below the smallest normal. They leave O and U alone.
// A quotient or a root of floats is never a halfway point between two floats (that would need 25
// significant bits where its operand has 24) and stays more than 2^-50 of its size away from one, so
// the double result, rounded by the host in any mode, rounds to the float the exact one rounds to.
static inline double fpu_round24(double v) {
    return bit_cast<double>((bit_cast<uint64_t>(v) + (uint64_t{1} << 28)) & ~uint64_t{0x1FFFFFFF});
}
// A double of such a result to a console float.
static inline uint32_t fpu_from_double_nearest(double v) {
    if (!(__builtin_fabs(v) >= 0x1p-126))
        return static_cast<uint32_t>(bit_cast<uint64_t>(v) >> 32) & 0x80000000u;
    return fpu_from_double(fpu_round24(v));
}
[[gnu::noinline, gnu::cold]] static uint32_t fpu_div_slow(uint32_t a, uint32_t b) {
    if (fpu_exponent(b) == 0) return ((a ^ b) & 0x80000000u) | kFpuMax;
    if (fpu_exponent(a) == 0) return (a ^ b) & 0x80000000u;
    return fpu_from_double_nearest(fpu_to_double(a) / fpu_to_double(b));
}
// Zero exponents and exponent 255 take the slow paths as for the product.
static inline uint32_t fpu_div(uint32_t a, uint32_t b) {
    if (__builtin_expect((a & 0x7F800000u) != 0 && (b & 0x7F800000u) != 0, 1)) {
        uint32_t r;
        const double q = static_cast<double>(bit_cast<float>(a)) / static_cast<double>(bit_cast<float>(b));
        if (__builtin_expect(fpu_fast_result<2>(fpu_round24(q), r), 1)) return r;
    }
    return fpu_div_slow(a, b);
}
// The root of a negative value is that of its magnitude; any zero exponent gives +0.
[[gnu::noinline, gnu::cold]] static uint32_t fpu_sqrt_slow(uint32_t b) {
    if (fpu_exponent(b) == 0) return 0;
    return fpu_from_double_nearest(fpu_host_sqrt(fpu_to_double(b & kFpuMax)));
}
static inline uint32_t fpu_sqrt(uint32_t b) {
    if (__builtin_expect((b & 0x7F800000u) != 0, 1)) {
        uint32_t r;
        const double root = fpu_host_sqrt(static_cast<double>(bit_cast<float>(b & kFpuMax)));
        if (__builtin_expect(fpu_fast_result<2>(fpu_round24(root), r), 1)) return r;
    }
    return fpu_sqrt_slow(b);
}
// Whether x / sqrt(y) >= t, for floats x, y > 0 and a t of at most 25 significant bits close to the
// quotient: x^2 >= t^2 y. x^2 and t^2 are exact, t^2 splits into a 24-bit and a 26-bit part whose
// products with y are exact, and x^2 minus the larger product is exact because the two are close
// (Sterbenz).
static inline bool fpu_rsqrt_at_least(double x, double y, double t) {
    const double t2 = t * t, t2_high = fpu_trunc24(t2), t2_low = t2 - t2_high;
    return x * x - t2_high * y >= t2_low * y;
}
// RSQRT.S: fs / sqrt(|ft|) rounded once to nearest. Unlike a quotient or a root of floats, x / sqrt(y)
// can come that close to a halfway point without being on it (x^2 / y has up to 72 significant bits), so
// where the double quotient lies within a few double ulps of one, the side is decided exactly; so is the
// smallest normal, below which the result is zero.
// x / sqrt(y) for doubles x, y > 0 of floats, rounded to 24 bits, to nearest.
static inline double fpu_rsqrt_nearest(double x, double y) {
    constexpr uint64_t kStep = uint64_t{1} << 29, kHalf = kStep >> 1; // a float ulp in the double's bits
    const uint64_t q = bit_cast<uint64_t>(x / fpu_host_sqrt(y));
    // The two roundings leave the quotient within 3 double ulps of the exact value.
    uint64_t t = (q + kHalf) & ~(kStep - 1);
    if (__builtin_expect(((q + kHalf + 16) & (kStep - 1)) < 32, 0)) {
        const uint64_t halfway = ((q + kHalf + 16) & ~(kStep - 1)) - kHalf;
        t = fpu_rsqrt_at_least(x, y, bit_cast<double>(halfway)) ? halfway + kHalf : halfway - kHalf;
    }
    return bit_cast<double>(t);
}
static inline uint32_t fpu_rsqrt(uint32_t a, uint32_t b) {
    const uint32_t sign = a & 0x80000000u;
    if (fpu_exponent(b) == 0) return sign | kFpuMax;
    if (fpu_exponent(a) == 0) return sign;
    const double x = fpu_to_double(a & kFpuMax), y = fpu_to_double(b & kFpuMax);
    const double r = fpu_rsqrt_nearest(x, y);
    if (r <= 0x1p-126 && (r < 0x1p-126 || !fpu_rsqrt_at_least(x, y, 0x1p-126))) return sign;
    return sign | fpu_from_double(r);
}
static inline uint32_t fpu_abs(uint32_t a) {
    return a & kFpuMax;
}
static inline uint32_t fpu_neg(uint32_t a) {
    return a ^ 0x80000000u;
}
// Orders console floats as their sign and magnitude say, with -0 below +0.
static inline int64_t fpu_order(uint32_t a) {
    return (a & 0x80000000u) ? -static_cast<int64_t>(a & kFpuMax) - 1 : static_cast<int64_t>(a);
}
static inline uint32_t fpu_max(uint32_t a, uint32_t b) {
    return fpu_order(a) >= fpu_order(b) ? a : b;
}
static inline uint32_t fpu_min(uint32_t a, uint32_t b) {
    return fpu_order(a) <= fpu_order(b) ? a : b;
}
// A console value's place in their order: every zero exponent is zero, the rest go by sign and magnitude.
static inline int32_t fpu_value_order(uint32_t a) {
    const uint32_t magnitude = (a & 0x7F800000u) ? (a & kFpuMax) : 0;
    const uint32_t negative = static_cast<uint32_t>(static_cast<int32_t>(a) >> 31);
    return static_cast<int32_t>((magnitude ^ negative) - negative);
}
static inline bool fpu_eq(uint32_t a, uint32_t b) {
    return fpu_value_order(a) == fpu_value_order(b);
}
static inline bool fpu_lt(uint32_t a, uint32_t b) {
    return fpu_value_order(a) < fpu_value_order(b);
}
static inline bool fpu_le(uint32_t a, uint32_t b) {
    return fpu_value_order(a) <= fpu_value_order(b);
}
// MADD.S and MSUB.S with FCR31 and ACC's overflow mark (ACC holds the largest value because the
// operation that wrote it overflowed): the product is truncated as MUL.S truncates it, its flags
// raised (the sticky ones stay), and then
// - a product past the largest value gives the largest value of the product's sign, as it is added or
//   taken away, whatever ACC holds;
// - an ACC that overflowed gives the largest value of its own sign;
// - otherwise ACC plus or minus the product, with the adder's flags.
// overflowed: whether the result is such a largest value (MADDA.S and MSUBA.S mark ACC with it).
[[gnu::noinline, gnu::cold]] static uint32_t fpu_madd_slow(uint32_t acc, bool acc_overflowed, uint32_t a,
                                                           uint32_t b, bool sub, uint32_t& fcr31,
                                                           bool& overflowed) {
    uint32_t product_flags = 0, flags, fast;
    double unused;
    const uint32_t p =
        (fpu_mul_fast(a, fpu_value(a), b, fpu_value(b), fast, unused) ? fast
                                                                      : fpu_mul_slow(a, b, product_flags)) ^
        (sub ? 0x80000000u : 0u);
    fcr31 |= product_flags;
    overflowed = true;
    if (product_flags == kFpuOverflow) {
        fpu_set_flags(fcr31, kFpuOverflow);
        return (p & 0x80000000u) | kFpuMax;
    }
    if (acc_overflowed) {
        fpu_set_flags(fcr31, kFpuOverflow);
        return (acc & 0x80000000u) | kFpuMax;
    }
    const uint32_t r = fpu_add_flags(acc, p, flags);
    fpu_set_flags(fcr31, flags);
    overflowed = flags == kFpuOverflow;
    return r;
}
// The plain sum of ACC and the truncated product, without the overflow rules (the VU0 macro forms).
[[gnu::always_inline]] static inline uint32_t fpu_madd(uint32_t acc, uint32_t a, uint32_t b) {
    uint32_t r, flags;
    double p;
    if (fpu_mul_fast(a, b, r, p)) return fpu_add_to(acc, r, p, flags);
    return fpu_add(acc, fpu_trunc_mul_slow(a, b, flags));
}
[[gnu::always_inline]] static inline uint32_t fpu_msub(uint32_t acc, uint32_t a, uint32_t b) {
    uint32_t r, flags;
    double p;
    if (fpu_mul_fast(a, b, r, p)) return fpu_add_to(acc, r ^ 0x80000000u, -p, flags);
    return fpu_sub(acc, fpu_trunc_mul_slow(a, b, flags));
}
// Every word is an exact double, and truncated to 24 bits an exact float; zero stays +0. `out` is the
// result's exact value.
static inline uint32_t fpu_cvt_s_w_d(uint32_t w, double& out) {
    out = fpu_trunc24(static_cast<double>(static_cast<int32_t>(w)));
    return bit_cast<uint32_t>(static_cast<float>(out));
}
static inline uint32_t fpu_cvt_s_w(uint32_t w) {
    double unused;
    return fpu_cvt_s_w_d(w, unused);
}
// Truncation toward zero; magnitudes of 2^31 and more saturate.
static inline uint32_t fpu_cvt_w_s(uint32_t b) {
    if (fpu_exponent(b) >= 158) return (b & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
    return static_cast<uint32_t>(static_cast<int32_t>(fpu_to_double(b)));
}
// The same on b's exact value (fpu_value): magnitudes of 2^31 and more are exponents of 158 and more. The
// host's truncating conversion gives its one out-of-range word for them, which is also -2^31's: the sign
// then says which end it saturates to.
static inline uint32_t fpu_cvt_w_s_d(double bd) {
#if defined(__SSE2__)
    typedef double Doubles __attribute__((vector_size(16)));
    const uint32_t w = static_cast<uint32_t>(__builtin_ia32_cvttsd2si(Doubles{bd, 0}));
    if (__builtin_expect(w != 0x80000000u, 1)) return w;
    return bd < 0 ? 0x80000000u : 0x7FFFFFFFu;
#else
    if (__builtin_expect(!(__builtin_fabs(bd) < 0x1p31), 0)) return bd < 0 ? 0x80000000u : 0x7FFFFFFFu;
    return static_cast<uint32_t>(static_cast<int32_t>(bd));
#endif
}

// ---- operations the recompiler knows to be exact -----------------------------------------------------
// From what it knows of the operands' values (words of few bits, products by powers of two, sums of values
// on a common grid), the exact result is a float of exponent 1-254 or a zero: then the host's double is
// that result and its float the console's, in any rounding mode, with no truncation, test or slow path; O
// and U clear. `out` is the result's exact value, as for the other forms.
static inline uint32_t fpu_float_bits(double exact) {
    return bit_cast<uint32_t>(static_cast<float>(exact));
}
// A word of at most 24 bits.
[[gnu::always_inline]] static inline uint32_t fpu_cvt_s_w_exact(uint32_t w, double& out) {
    out = static_cast<double>(static_cast<int32_t>(w));
    return fpu_float_bits(out);
}
// A zero product has the sign the operands give it, as on the console. (clear: as for fpu_fcr31_form.)
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_mul_exact(double ad, double bd, double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = ad * bd;
    return fpu_float_bits(out);
}
// A zero sum is +0 unless both operands are -0 (as fpu_add_slow has it); a zero added to a number gives the
// number's bits, which the exact sum has too.
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_add_exact(uint32_t, double ad, uint32_t, double bd,
                                                            double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = ad + bd;
    if (__builtin_expect(out == 0, 0)) {
        const uint32_t r = static_cast<uint32_t>((bit_cast<uint64_t>(ad) & bit_cast<uint64_t>(bd)) >> 32) &
                           0x80000000u;
        out = fpu_host(r);
        return r;
    }
    return fpu_float_bits(out);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_sub_exact(uint32_t a, double ad, uint32_t b, double bd,
                                                            double& out, uint32_t& fcr31) {
    return fpu_add_exact<clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31);
}

// A product by a power of two (which the recompiler knows b, ft, to be) is the double product itself: only
// its exponent takes the test. (Its mantissa has no bit 1: the product is never short.)
[[gnu::always_inline]] static inline bool fpu_scale_fast(uint32_t, double ad, uint32_t, double bd, uint32_t& r,
                                                         double& p) {
    p = ad * bd;
    return __builtin_expect(fpu_fast_result<2>(p, r), 1);
}
// MUL.S where the recompiler knows the product is never short, with the fast test that leaves out: a square
// (fpu_square_fast), a product by a power of two (fpu_scale_fast).
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_mul_by(uint32_t a, double ad, uint32_t b, double bd, double& out,
                                                         uint32_t& fcr31, uint32_t* slow_pass = nullptr,
                                                         uint32_t pass = 0) {
    return fpu_fcr31_form<fpu_mul_fast_value<fast>, fpu_mul_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}

// ---- operations on bounded values -------------------------------------------------------------------
// Where the recompiler has proven from what it knows of the operands (`FpuBound` in value_facts.h: known
// constants, converted words, and what products and sums of such values give) that every nonzero result lies
// in [2^-126, 2^128), no result clamps or flushes: the truncated double is the result (a float of exponent
// 1-254, converted exactly in any rounding mode) and O and U are clear. What is left of the fast paths is what
// the bounds do not decide: the product's short-by-one test, the sum's distance test and its zero.
// A product whose ft may have bit 1 set: only the short product takes the slow path.
[[gnu::always_inline]] static inline bool fpu_mul_bounded_fast(uint32_t, double ad, uint32_t b, double bd,
                                                               uint32_t& r, double& p) {
    const double exact = ad * bd;
    p = fpu_trunc24_v(exact);
    r = fpu_float_bits(p);
    return __builtin_expect(!((b & 2) != 0 && p == exact), 1);
}
// A product that is never short (a square, a product by a power of two), or a sum of one sign: no test.
[[gnu::always_inline]] static inline bool fpu_product_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                                   uint32_t& r, double& p) {
    p = fpu_trunc24_v(ad * bd);
    r = fpu_float_bits(p);
    return true;
}
[[gnu::always_inline]] static inline bool fpu_add_same_sign_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                                         uint32_t& r, double& t) {
    t = fpu_trunc24(ad + bd);
    r = fpu_float_bits(t);
    return true;
}
// A sum of any signs: operands more than 24 exponents apart (a zero operand among them) and a zero sum, whose
// sign the host's rounding mode would decide, go on as fpu_add_fast_value has them.
// The distance as fpu_add_fast tests it (fpu_doubles_near).
[[gnu::always_inline]] static inline bool fpu_add_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                               uint32_t& r, double& t) {
    if (__builtin_expect(fpu_doubles_near(ad, bd), 1)) {
        t = fpu_trunc24(ad + bd);
        r = fpu_float_bits(t);
        if (__builtin_expect((r << 1) != 0, 1)) return true;
    }
    return fpu_add_zero_operand(ad, bd, r, t);
}
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_mul_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                              double& out, uint32_t& fcr31,
                                                              uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fast, fpu_mul_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_add_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                              double& out, uint32_t& fcr31,
                                                              uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fast, fpu_add_slow, clear>(a, ad, b, bd, out, fcr31, slow_pass, pass);
}
template <FpuFast fast, bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_sub_bounded(uint32_t a, double ad, uint32_t b, double bd,
                                                              double& out, uint32_t& fcr31,
                                                              uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    return fpu_fcr31_form<fast, fpu_add_slow, clear>(a, ad, b ^ 0x80000000u, -bd, out, fcr31, slow_pass, pass);
}

// ---- values proven in range for a whole loop ----------------------------------------------------------
// A loop may have a second checked copy in which what it loads and the FPU registers it reads from before are
// known to be words that are +0, -0 or floats of magnitude 2^-K to 2^K (exclusive): one test of every such
// word on the way in, and the bounds that follow through the loop's arithmetic (`FpuBound`) leave most
// results without a test. Only exact zeros pass, never other zero-exponent words, so the host's float of a
// proven word is its exact value.
template <int K>
[[gnu::always_inline]] static inline bool fpu_word_proven(uint32_t b) {
    static_assert(K >= 1 && K <= 126);
    return ((b >> 23) & 0xFFu) - uint32_t(127 - K) < uint32_t(2 * K) || (b << 1) == 0;
}
// A word that is an exact zero or a float of magnitude 2^Lo to 2^Hi (exclusive; Lo > Hi: a zero only), as a
// register must be where the copy is entered past its head.
template <int Lo, int Hi>
[[gnu::always_inline]] static inline bool fpu_word_within(uint32_t b) {
    if constexpr (Lo > Hi) {
        return (b << 1) == 0;
    } else {
        static_assert(Lo >= -126 && Hi <= 128);
        return ((b >> 23) & 0xFFu) - uint32_t(127 + Lo) < uint32_t(Hi - Lo) || (b << 1) == 0;
    }
}
// Every word of [from, to) in RDRAM, as fpu_word_proven<K> has it: the magnitudes' bits (the word shifted by
// one) all below those of 2^K, and all of nonzero words at least those of 2^-K (a zero, less one, is the
// largest word). Two unsigned extremes over the words, which the host compiler takes in vector lanes.
template <int K>
static inline bool fpu_words_proven(const uint8_t* rdram, uint64_t from, uint64_t to) {
    static_assert(K >= 1 && K <= 126);
    const uint8_t* p = rdram + from;
    const uint64_t words = (to - from) / 4;
    uint32_t most = 0, least = ~0u;
    // One vector of words at a time: inlined into the loop's way in, more of them crowd its registers.
#if defined(__clang__)
#pragma clang loop interleave_count(1)
#endif
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t b;
        __builtin_memcpy(&b, p + 4 * i, 4);
        const uint32_t m = b << 1;
        most = most > m ? most : m;
        least = least < m - 1 ? least : m - 1;
    }
    return most < uint32_t(127 + K) << 24 && least >= (uint32_t(127 - K) << 24) - 1;
}
// The bytes that a loop's accesses off one base reach over all its passes, as loop_span has them (which
// the check has already found inside RDRAM and aligned).
struct LoopBytes {
    int64_t from, to;
};
template <int32_t Lo, int32_t Hi, int32_t Step>
static inline LoopBytes loop_bytes(uint32_t base, uint32_t passes) {
    const int64_t reach = int64_t(Step) * (int64_t(passes) - 1);
    return {int64_t(base) + Lo + (Step < 0 ? reach : 0), int64_t(base) + Hi + (Step > 0 ? reach : 0)};
}
template <int K, int32_t Lo, int32_t Hi, int32_t Step>
static inline bool loop_words_proven(const uint8_t* rdram, uint32_t base, uint32_t passes) {
    const LoopBytes b = loop_bytes<Lo, Hi, Step>(base, passes);
    // The span's ends need not be words of the pattern: only whole words inside it are loads.
    return fpu_words_proven<K>(rdram, uint64_t(b.from) & ~uint64_t(3), uint64_t(b.to));
}
// Two bases' reaches share no byte: stores off one cannot change what the other loads.
template <int32_t LoA, int32_t HiA, int32_t StepA, int32_t LoB, int32_t HiB, int32_t StepB>
static inline bool loop_bytes_apart(uint32_t a, uint32_t b, uint32_t passes) {
    const LoopBytes x = loop_bytes<LoA, HiA, StepA>(a, passes), y = loop_bytes<LoB, HiB, StepB>(b, passes);
    return x.to <= y.from || y.to <= x.from;
}

// Index scans: a table picked by a loaded byte or halfword is scanned only up to the row the largest of those
// words picks. The words of the index's span over every pass (more than the loads read: their largest is no
// smaller), bytes or halfwords at even addresses.
template <int Size>
static inline uint32_t loop_most_index(const uint8_t* rdram, LoopBytes b) {
    static_assert(Size == 1 || Size == 2);
    uint32_t most = 0;
    if constexpr (Size == 1) {
        const uint8_t* p = rdram + b.from;
        uint8_t m = 0;
        for (int64_t i = 0; i < b.to - b.from; ++i)
            m = m > p[i] ? m : p[i];
        most = m;
    } else {
        const int64_t from = b.from & ~int64_t(1);
        const uint8_t* p = rdram + from;
        uint16_t m = 0;
        for (int64_t i = 0; i < (b.to - from) / 2; ++i) {
            uint16_t h;
            __builtin_memcpy(&h, p + 2 * i, 2);
            m = m > h ? m : h;
        }
        most = m;
    }
    return most;
}
// The reach of a span whose index grows with such a word by Scale (Rest: its end where that word is 0), from
// the largest word over the index's span (ILo, IHi, IStep off index_base).
template <int32_t Lo, int32_t Rest, int32_t Scale, int Size, int32_t ILo, int32_t IHi, int32_t IStep>
static inline LoopBytes loop_index_bytes(const uint8_t* rdram, uint32_t base, uint32_t index_base, uint32_t passes) {
    const uint32_t most = loop_most_index<Size>(rdram, loop_bytes<ILo, IHi, IStep>(index_base, passes));
    return {int64_t(base) + Lo, int64_t(base) + Rest + int64_t(Scale) * most};
}
// Such a reach's words, where it is small enough to pay for its scan.
template <int K, int32_t Most>
static inline bool loop_reach_proven(const uint8_t* rdram, LoopBytes b) {
    return b.to - b.from <= Most && fpu_words_proven<K>(rdram, uint64_t(b.from) & ~uint64_t(3), uint64_t(b.to));
}
static inline bool loop_reaches_apart(LoopBytes x, LoopBytes y) {
    return x.to <= y.from || y.to <= x.from;
}
// A sum whose nonzero operands are proven at most 24 exponents apart: the double sum is exact, so truncated
// it is the adder's result, and a zero operand leaves the other as it is. A zero sum takes the sign of the
// operands' zeros (+0 unless both are -0), whatever the host's rounding mode.
[[gnu::always_inline]] static inline bool fpu_add_near_bounded_fast(uint32_t, double ad, uint32_t, double bd,
                                                                    uint32_t& r, double& t) {
    t = fpu_trunc24_v(ad + bd);
    if (__builtin_expect(t == 0, 0)) {
        r = static_cast<uint32_t>((bit_cast<uint64_t>(ad) & bit_cast<uint64_t>(bd)) >> 32) & 0x80000000u;
        t = fpu_host(r);
        return true;
    }
    r = fpu_float_bits(t);
    return true;
}

// Whether the host's float unit rounds to nearest and keeps denormals (as it does unless something set it
// otherwise): the proven copy's way in tests it, so that its sums take the host's sign of a zero sum, which is
// then the adder's (+0 unless both operands are -0), with no test of their own. Nothing in that copy reaches
// the host, and it leaves at a checkpoint that did.
static inline bool fpu_host_rounds_to_nearest() {
#if defined(__SSE__)
    return (__builtin_ia32_stmxcsr() & 0xE040u) == 0; // the rounding field, flush to zero, denormals are zero
#else
    return false;
#endif
}
// fpu_add_bounded_fast under that: only the distance test is left.
[[gnu::always_inline]] static inline bool fpu_add_bounded_nearest_fast(uint32_t, double ad, uint32_t, double bd,
                                                                       uint32_t& r, double& t) {
    if (__builtin_expect(fpu_doubles_near(ad, bd), 1)) {
        t = fpu_trunc24(ad + bd);
        r = fpu_float_bits(t);
        return true;
    }
    return fpu_add_zero_operand(ad, bd, r, t);
}
// fpu_add_near_bounded_fast under that: no test at all.
[[gnu::always_inline]] static inline bool fpu_add_near_nearest_fast(uint32_t, double ad, uint32_t, double bd,
                                                                    uint32_t& r, double& t) {
    t = fpu_trunc24_v(ad + bd);
    r = fpu_float_bits(t);
    return true;
}

// ---- running sums under round toward zero ---------------------------------------------------------------
// The console's sum of two floats at most 24 exponents apart is their exact sum truncated to 24 bits: IEEE's
// float sum rounded toward zero, wherever that is a normal float. So a proven copy whose sums the proof keeps
// in [2^-126, 2^128) may hold a running sum as a host float and add with MXCSR at round toward zero: one add
// a pass on the sum's chain, where the double's sum needs a mask after it. The copy's other forms are exact in
// doubles or truncate by masks and conversions that ignore the mode, so the mode changes nothing else; a zero
// sum is then +0 unless both operands are -0, as on the console.
#if defined(__SSE__) && (defined(__x86_64__) || defined(__i386__))
#define KIRO_ZERO_ROUNDING 1
#else
#define KIRO_ZERO_ROUNDING 0
#endif
// Round toward zero for a batch of the copy's passes; the mode to go back to. (The way in found round to
// nearest with denormals kept, fpu_host_rounds_to_nearest.)
[[gnu::always_inline]] static inline uint32_t fpu_round_zero_enter() {
#if KIRO_ZERO_ROUNDING
    uint32_t saved, zero;
    asm volatile("stmxcsr %0" : "=m"(saved));
    zero = saved | 0x6000u;
    asm volatile("ldmxcsr %0" : : "m"(zero));
    return saved;
#else
    return 0;
#endif
}
// Back to the saved rounding at the batch's end, before anything else runs; the exception flags the passes
// raised stay raised.
[[gnu::always_inline]] static inline void fpu_round_zero_leave(uint32_t saved) {
#if KIRO_ZERO_ROUNDING
    uint32_t now;
    asm volatile("stmxcsr %0" : "=m"(now));
    now = (now & ~0x6000u) | (saved & 0x6000u);
    asm volatile("ldmxcsr %0" : : "m"(now));
#else
    (void)saved;
#endif
}
// The host's float sum under that mode. Volatile: the compiler takes float arithmetic to round to nearest, and
// would fold a plain sum of known values or move it across the mode's change.
[[gnu::always_inline]] static inline float fpu_float_sum_zero(float a, float b) {
#if KIRO_ZERO_ROUNDING && defined(__AVX__)
    float s;
    asm volatile("vaddss %2, %1, %0" : "=x"(s) : "x"(a), "x"(b));
    return s;
#elif KIRO_ZERO_ROUNDING
    float s = a;
    asm volatile("addss %1, %0" : "+x"(s) : "x"(b));
    return s;
#else
    return static_cast<float>(fpu_trunc24(static_cast<double>(a) + static_cast<double>(b)));
#endif
}
// fpu_doubles_near on the floats' bits: magnitudes less than 24 exponents apart. (A zero is near values below
// 2^-103 here, where the sum is that value either way.)
[[gnu::always_inline]] static inline bool fpu_floats_near(float a, float b) {
    const uint32_t x = bit_cast<uint32_t>(a) << 1, y = bit_cast<uint32_t>(b) << 1;
    return x - y + (24u << 24) < (48u << 24);
}
// ADD.S of a and b (SUB.S passes b negated) where one of them is the running sum held as the float z, which
// takes the result. near: the operands are proven near (or one is a zero). Operands farther apart go as the
// adder's other forms have them, whose double sums are exact. The register's bits and double are made from z
// once the batch ends (fpu_sum_zero_bits): nothing else in the copy reads them.
template <bool near, bool clear = true>
[[gnu::always_inline]] static inline void fpu_sum_zero_bounded(float a, float b, float& z, uint32_t& fcr31,
                                                               uint32_t* slow_pass = nullptr, uint32_t pass = 0) {
    if (near || __builtin_expect(fpu_floats_near(a, b), 1)) {
        z = fpu_float_sum_zero(a, b);
        if (clear) fpu_clear_flags(fcr31);
        return;
    }
    uint32_t r;
    double t;
    if (fpu_add_zero_operand(a, b, r, t)) {
        if (clear) fpu_clear_flags(fcr31);
    } else {
        uint32_t f = fcr31;
        r = fpu_slow_fcr31<fpu_add_slow>(a, b, f);
        fcr31 = f;
        if (slow_pass) *slow_pass = pass;
        t = fpu_value(r);
    }
    z = static_cast<float>(t);
}
// A held sum's bits: every result the proof allows is a signed zero or a normal float, whose bits the float
// has as they are.
[[gnu::always_inline]] static inline uint32_t fpu_sum_zero_bits(float z) {
    return bit_cast<uint32_t>(z);
}

// ---- the generated code's forms of the other operations -------------------------------------------
// Each takes its FPU operands in both forms and gives an FPU result in both (the double the exact value of
// the bits), with FCR31 and ACC's overflow mark updated as the complete rules above say.
// FCR31's flags of division and roots: I (invalid) and D (divide by zero), each with its sticky copy.
constexpr uint32_t kFpuInvalid = 0x20040u, kFpuDivide = 0x10020u, kFpuInvalidOrDivide = 0x30000u;
// Clears I and D, storing only when they change, so a fast path reads FCR31 and does not write it.
[[gnu::always_inline]] static inline void fpu_clear_invalid_divide(uint32_t& fcr31) {
    if (__builtin_expect((fcr31 & kFpuInvalidOrDivide) != 0, 0)) fcr31 &= ~kFpuInvalidOrDivide;
}
// ABS.S and NEG.S clear O and U; the sign of the exact value is the sign bit, zeros included. (clear, here
// and in the forms below: as for fpu_fcr31_form.)
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_abs_d(uint32_t a, double ad, double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = __builtin_fabs(ad);
    return fpu_abs(a);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_neg_d(uint32_t a, double ad, double& out, uint32_t& fcr31) {
    if (clear) fpu_clear_flags(fcr31);
    out = -ad;
    return fpu_neg(a);
}
[[gnu::noinline, gnu::cold]] static uint32_t fpu_sqrt_slow_fcr31(uint32_t b, uint32_t& fcr31) {
    fcr31 &= ~kFpuInvalidOrDivide;
    if ((b & 0x80000000u) && fpu_exponent(b) != 0) fcr31 |= kFpuInvalid;
    return fpu_sqrt_slow(b);
}
// The slow paths of the forms below from the operands' exact doubles, as fpu_slow_fcr31 has them: a zero
// exponent with mantissa bits roots, divides and multiplies as the signed zero its double is.
[[gnu::noinline, gnu::cold]] static uint32_t fpu_sqrt_slow_value(double bd, uint32_t& fcr31) {
    return fpu_sqrt_slow_fcr31(fpu_bits_of(bd), fcr31);
}
// SQRT.S: the root of a negative value is NaN and that of a zero a zero, both out of the fast range, so the
// slow path takes them and the fast path tests only the result.
[[gnu::always_inline]] static inline uint32_t fpu_sqrt_d(uint32_t, double bd, double& out,
                                                         uint32_t& fcr31) {
    uint32_t r;
    const double t = fpu_round24(fpu_host_sqrt(bd));
    if (__builtin_expect(fpu_fast_result<2>(t, r), 1)) {
        fpu_clear_invalid_divide(fcr31);
        out = t;
        return r;
    }
    uint32_t f = fcr31; // see fpu_fcr31_form
    r = fpu_sqrt_slow_value(bd, f);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}
[[gnu::noinline, gnu::cold]] static uint32_t fpu_rsqrt_slow_fcr31(uint32_t a, uint32_t b, uint32_t& fcr31) {
    fcr31 &= ~kFpuInvalidOrDivide;
    if (fpu_exponent(b) == 0)
        fcr31 |= fpu_exponent(a) == 0 ? kFpuInvalid : kFpuDivide;
    else if (b & 0x80000000u)
        fcr31 |= kFpuInvalid;
    return fpu_rsqrt(a, b);
}
[[gnu::noinline, gnu::cold]] static uint32_t fpu_rsqrt_slow_value(double ad, double bd, uint32_t& fcr31) {
    return fpu_rsqrt_slow_fcr31(fpu_bits_of(ad), fpu_bits_of(bd), fcr31);
}
// RSQRT.S: a zero fs gives 0, a zero ft an infinite and a negative one a NaN quotient, all out of the fast
// range; in it the result is never near the smallest normal, where the slow path decides.
[[gnu::always_inline]] static inline uint32_t fpu_rsqrt_d(uint32_t, double ad, uint32_t, double bd,
                                                          double& out, uint32_t& fcr31) {
    uint32_t r;
    const double t = fpu_rsqrt_nearest(__builtin_fabs(ad), bd);
    if (__builtin_expect(fpu_fast_result<2>(t, r), 1)) {
        fpu_clear_invalid_divide(fcr31);
        // The sign of fs, from its double (a zero exponent's double keeps the sign bit).
        const uint64_t sign = bit_cast<uint64_t>(ad) & (uint64_t{1} << 63);
        out = bit_cast<double>(bit_cast<uint64_t>(t) | sign);
        return r | static_cast<uint32_t>(sign >> 32);
    }
    uint32_t f = fcr31;
    r = fpu_rsqrt_slow_value(ad, bd, f);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}
[[gnu::noinline, gnu::cold]] static uint32_t fpu_madd_slow_value(uint32_t acc, bool acc_overflowed, double ad,
                                                                 double bd, bool sub, uint32_t& fcr31,
                                                                 bool& overflowed) {
    return fpu_madd_slow(acc, acc_overflowed, fpu_bits_of(ad), fpu_bits_of(bd), sub, fcr31, overflowed);
}
// MADD.S and MSUB.S (fd) and MADDA.S and MSUBA.S (ACC) on ACC's bits and its overflow mark. The fast path
// takes a product and a sum that neither clamp nor flush; then O and U are clear and the mark is 0. ACC's
// host double is enough for the sum's fast test (see fpu_add_fast), and an ACC that overflowed holds the
// largest magnitude, exponent 255, which fails it: only the slow path reads the mark.
template <bool clear>
[[gnu::always_inline]] static inline uint32_t fpu_madd_form(uint32_t acc, const uint32_t& mark, uint32_t a,
                                                            double ad, uint32_t b, double bd, bool sub,
                                                            double& out, uint32_t& fcr31, bool& overflowed) {
    uint32_t p, r;
    double pd;
    if (__builtin_expect(fpu_mul_fast(a, ad, b, bd, p, pd), 1)) {
        if (sub) p ^= 0x80000000u, pd = -pd;
        if (__builtin_expect(fpu_add_fast(acc, fpu_host(acc), p, pd, r, out), 1)) {
            if (clear) fpu_clear_flags(fcr31);
            overflowed = false;
            return r;
        }
    } else if (pd == 0 && mark == 0 && fpu_exponent(acc) != 0) {
        // A zero operand's product (see fpu_mul_fast_value) leaves an ACC that did not overflow as it is, with
        // neither flag, as on the slow path; zeros in the data take no call.
        if (clear) fpu_clear_flags(fcr31);
        overflowed = false;
        out = fpu_value(acc);
        return acc;
    }
    uint32_t f = fcr31;
    r = fpu_madd_slow_value(acc, mark != 0, ad, bd, sub, f, overflowed);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}
// The fd forms leave the mark as it is.
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_madd_d(uint32_t acc, const uint32_t& mark, uint32_t a,
                                                         double ad, uint32_t b, double bd, bool sub,
                                                         double& out, uint32_t& fcr31) {
    bool unused;
    return fpu_madd_form<clear>(acc, mark, a, ad, b, bd, sub, out, fcr31, unused);
}
// The ACC forms write the mark only when it changes.
[[gnu::always_inline]] static inline void fpu_set_mark(uint32_t& mark, bool overflowed) {
    if (__builtin_expect(mark != static_cast<uint32_t>(overflowed), 0)) mark = overflowed;
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_madda_d(uint32_t acc, uint32_t a, double ad, uint32_t b,
                                                          double bd, bool sub, uint32_t& fcr31,
                                                          uint32_t& mark) {
    bool overflowed;
    double unused;
    const uint32_t r = fpu_madd_form<clear>(acc, mark, a, ad, b, bd, sub, unused, fcr31, overflowed);
    fpu_set_mark(mark, overflowed);
    return r;
}
// ADDA.S, SUBA.S and MULA.S: ACC and its mark from the sum's or the product's result.
template <uint32_t (*slow)(uint32_t, uint32_t, uint32_t&)>
[[gnu::noinline, gnu::cold]] static uint32_t fpu_to_acc_slow(double ad, double bd, uint32_t& fcr31, uint32_t& mark) {
    uint32_t flags;
    const uint32_t r = slow(fpu_bits_of(ad), fpu_bits_of(bd), flags);
    fpu_set_flags(fcr31, flags);
    mark = flags == kFpuOverflow;
    return r;
}
template <FpuFast fast, uint32_t (*slow)(uint32_t, uint32_t, uint32_t&), bool clear>
[[gnu::always_inline]] static inline uint32_t fpu_to_acc_d(uint32_t a, double ad, uint32_t b, double bd,
                                                           uint32_t& fcr31, uint32_t& mark) {
    uint32_t r;
    double unused;
    if (__builtin_expect(fast(a, ad, b, bd, r, unused), 1)) {
        if (clear) fpu_clear_flags(fcr31);
        fpu_set_mark(mark, false);
        return r;
    }
    uint32_t f = fcr31;
    r = fpu_to_acc_slow<slow>(ad, bd, f, mark);
    fcr31 = f;
    return r;
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_adda_d(uint32_t a, double ad, uint32_t b, double bd,
                                                         uint32_t& fcr31, uint32_t& mark) {
    return fpu_to_acc_d<fpu_add_fast, fpu_add_slow, clear>(a, ad, b, bd, fcr31, mark);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_suba_d(uint32_t a, double ad, uint32_t b, double bd,
                                                         uint32_t& fcr31, uint32_t& mark) {
    return fpu_adda_d<clear>(a, ad, b ^ 0x80000000u, -bd, fcr31, mark);
}
template <bool clear = true>
[[gnu::always_inline]] static inline uint32_t fpu_mula_d(uint32_t a, double ad, uint32_t b, double bd,
                                                         uint32_t& fcr31, uint32_t& mark) {
    return fpu_to_acc_d<fpu_mul_fast_value<fpu_mul_fast>, fpu_mul_slow, clear>(a, ad, b, bd, fcr31, mark);
}

// ---- four passes of a loop side by side --------------------------------------------------------------
// A counted loop copy whose passes do not feed one another runs four consecutive passes at once, lane k
// holding pass k's value of each FPU register as its exact double. Only canonical values enter the lanes (a
// zero or an exponent of 1-254, whose float bits the double gives back), so bits are made only for stores.
// The lanes take the scalar forms' fast paths: each product or sum is the truncated double, and a group
// commits only where every one of them is a zero or lies where the console's result is that double (the
// range test gathered over the group, the short product and the sum's distance per operation). A fast result
// is neither clamped nor flushed, so a group that commits leaves O and U clear and the sticky flags alone.
// Generated code runs the groups only where the host has AVX2; elsewhere the passes run one by one.
#if defined(__AVX2__)
#define KIRO_PASS_LANES 1
#else
#define KIRO_PASS_LANES 0
#endif
#if KIRO_PASS_LANES
using LaneD = double __attribute__((vector_size(32)));
using LaneQ = int64_t __attribute__((vector_size(32)));
using LaneW = uint32_t __attribute__((vector_size(16)));
using LaneF = float __attribute__((vector_size(16)));
constexpr LaneQ kLaneAll = {-1, -1, -1, -1};

template <typename To, typename From>
[[gnu::always_inline]] static inline To lane_as(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To t;
    __builtin_memcpy(&t, &v, sizeof t);
    return t;
}
// A test's mask goes into the group's at once: a compiler would otherwise hold every test's mask to the group's
// end (its OR tree), spilling them (a skinning group 10% slower).
template <typename Mask>
[[gnu::always_inline]] static inline void lane_keep(Mask& bad) {
    asm("" : "+x"(bad));
}
// The magnitudes of the group's nonzero results: every product's must lie in [2^-125, 2^127) (exponent 2 to
// 253, fpu_fast_result<2>), every sum's in [2^-97, 2^127) (fpu_fast_result<30>).
struct LaneRange {
    LaneD hi = {0, 0, 0, 0};
    LaneD lo_mul = {__builtin_inf(), __builtin_inf(), __builtin_inf(), __builtin_inf()};
    LaneD lo_add = {__builtin_inf(), __builtin_inf(), __builtin_inf(), __builtin_inf()};
};
[[gnu::always_inline]] static inline LaneD lane_abs(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneQ>(v) & int64_t{0x7FFFFFFFFFFFFFFF});
}
[[gnu::always_inline]] static inline LaneD lane_neg(LaneD v) {
    return -v;
}
[[gnu::always_inline]] static inline LaneD lane_pick(LaneQ m, LaneD a, LaneD b) {
    return lane_as<LaneD>((lane_as<LaneQ>(a) & m) | (lane_as<LaneQ>(b) & ~m));
}
// A result's magnitude into the range where its lane runs (g); zeros stay out of the lows.
[[gnu::always_inline]] static inline void lane_note(LaneD t, LaneQ g, LaneD& hi, LaneD& lo) {
    const LaneD a = lane_pick(g, lane_abs(t), LaneD{1, 1, 1, 1});
    hi = hi > a ? hi : a;
    const LaneD nonzero = lane_pick((LaneQ)(a == 0.0), LaneD{1, 1, 1, 1} * __builtin_inf(), a);
    lo = lo < nonzero ? lo : nonzero;
}
// A loaded word's double; exponent 255 and denormals (not canonical) make the lane bad.
[[gnu::always_inline]] static inline LaneD lane_enter(LaneW b, LaneW& bad) {
    const LaneW e = b & 0x7F800000u;
    bad |= (LaneW)(e == 0x7F800000u) | ((LaneW)(e == 0u) & (LaneW)((b & 0x7FFFFFu) != 0u));
    lane_keep(bad);
    return __builtin_convertvector(lane_as<LaneF>(b), LaneD);
}
// A register no pass writes may enter the lanes: canonical.
[[gnu::always_inline]] static inline bool lane_canonical(uint32_t b) {
    const uint32_t e = b & 0x7F800000u;
    return e != 0x7F800000u && (e != 0 || (b & 0x7FFFFFu) == 0);
}
[[gnu::always_inline]] static inline LaneD lane_trunc24(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneQ>(v) & ~int64_t{0x1FFFFFFF});
}
// MUL.S: short where bit 1 of ft's mantissa (bit 30 of its double's) is set and the product is exact and not
// a zero (a zero operand gives the double product's signed zero, as fpu_mul_fast_value).
[[gnu::always_inline]] static inline LaneD lane_mul(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    const LaneD exact = a * b;
    const LaneD t = lane_trunc24(exact);
    const LaneQ bit = lane_as<LaneQ>(b) & (int64_t{1} << 30);
    bad |= (LaneQ)(bit == (int64_t{1} << 30)) & (LaneQ)(t == exact) & (LaneQ)(t != 0.0) & g;
    lane_keep(bad);
    lane_note(t, g, range.hi, range.lo_mul);
    return t;
}
// ADD.S: operands less than 2^23 apart (so less than 24 exponents, fpu_add_fast's test) or one of them zero
// (the other's bits). A zero sum is +0 unless both operands are -0, as the adder gives it, whatever the host's
// rounding mode (which alone decides the host's sign of a zero sum).
[[gnu::always_inline]] static inline LaneD lane_add(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    const LaneD sum = lane_trunc24(a + b);
    const LaneD signed_zero = lane_as<LaneD>(lane_as<LaneQ>(a) & lane_as<LaneQ>(b) & INT64_MIN);
    const LaneD t = lane_pick((LaneQ)(sum == 0.0), signed_zero, sum);
    const LaneD x = lane_abs(a), y = lane_abs(b);
    const LaneD big = x > y ? x : y, small = x > y ? y : x;
    const LaneQ near = (LaneQ)(big < small * 0x1p23);
    const LaneQ zero = (LaneQ)(small == 0.0);
    bad |= ~(near | zero) & g;
    lane_keep(bad);
    lane_note(lane_pick(zero, LaneD{0, 0, 0, 0}, t), g, range.hi, range.lo_add);
    return t;
}
[[gnu::always_inline]] static inline LaneD lane_sub(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    return lane_add(a, -b, g, bad, range);
}
// The group's results all in range and no lane bad.
[[gnu::always_inline]] static inline bool lane_fits(const LaneRange& range, LaneQ bad, LaneW bad_words) {
    bad |= (LaneQ)(range.hi >= 0x1p127) | (LaneQ)(range.lo_mul < 0x1p-125) | (LaneQ)(range.lo_add < 0x1p-97);
    bad |= __builtin_convertvector((__attribute__((vector_size(16))) int32_t)bad_words, LaneQ);
    return ((bad[0] | bad[1]) | (bad[2] | bad[3])) == 0;
}
// Four passes' 16-byte records as lanes: word j of pass k's record into lane k of column j.
[[gnu::always_inline]] static inline void lane_columns(LaneW r0, LaneW r1, LaneW r2, LaneW r3, LaneW (&c)[4]) {
    const LaneW t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const LaneW t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    c[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    c[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    c[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}
// The float bits of canonical doubles.
[[gnu::always_inline]] static inline LaneW lane_bits(LaneD v) {
    return lane_as<LaneW>(__builtin_convertvector(v, LaneF));
}
// The forms of the copy's own instructions that what it knows decided (exact or bounded results, products
// never short, sums of near operands): the same double arithmetic without the tests that decided nothing.
[[gnu::always_inline]] static inline LaneD lane_enter_proven(LaneW b) {
    return __builtin_convertvector(lane_as<LaneF>(b), LaneD);
}
[[gnu::always_inline]] static inline LaneD lane_mul_exact(LaneD a, LaneD b) {
    return a * b;
}
[[gnu::always_inline]] static inline LaneD lane_mul_bounded(LaneD a, LaneD b) {
    return lane_trunc24(a * b);
}
[[gnu::always_inline]] static inline LaneD lane_mul_short(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    const LaneD exact = a * b;
    const LaneD t = lane_trunc24(exact);
    const LaneQ bit = lane_as<LaneQ>(b) & (int64_t{1} << 30);
    bad |= (LaneQ)(bit == (int64_t{1} << 30)) & (LaneQ)(t == exact) & (LaneQ)(t != 0.0) & g;
    lane_keep(bad);
    return t;
}
// A sum whose operands' exact sum fits a double: +0 for a zero sum unless both operands are -0.
[[gnu::always_inline]] static inline LaneD lane_add_near(LaneD a, LaneD b) {
    const LaneD sum = lane_trunc24(a + b);
    const LaneD signed_zero = lane_as<LaneD>(lane_as<LaneQ>(a) & lane_as<LaneQ>(b) & INT64_MIN);
    return lane_pick((LaneQ)(sum == 0.0), signed_zero, sum);
}
// The same with lane_add's distance test, its range proven.
// (The host's max and min of the magnitudes: a choice by one compare would keep both in registers.)
[[gnu::always_inline]] static inline LaneQ lane_far(LaneD a, LaneD b) {
    const LaneD x = lane_abs(a), y = lane_abs(b);
    const LaneD big = __builtin_ia32_maxpd256(x, y), small = __builtin_ia32_minpd256(x, y);
    return (LaneQ)(small * 0x1p23 <= big) & (LaneQ)(small != 0.0);
}
[[gnu::always_inline]] static inline LaneD lane_add_apart(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    bad |= lane_far(a, b) & g;
    lane_keep(bad);
    return lane_add_near(a, b);
}
// In a copy entered only while the host rounds to nearest (a proven one), an exact sum's zero has the adder's
// sign already: +0, or -0 of two -0.
struct LaneNearest {};
constexpr LaneNearest kLaneNearest{};
[[gnu::always_inline]] static inline LaneD lane_add_near(LaneNearest, LaneD a, LaneD b) {
    return lane_trunc24(a + b);
}
[[gnu::always_inline]] static inline LaneD lane_add_apart(LaneNearest, LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    bad |= lane_far(a, b) & g;
    lane_keep(bad);
    return lane_trunc24(a + b);
}
// Words in lanes: signed views, compares giving 1 or 0, a choice by a 64-bit lane mask.
using LaneS = int32_t __attribute__((vector_size(16)));
[[gnu::always_inline]] static inline LaneW lane_pick_w(LaneQ m, LaneW a, LaneW b) {
    const LaneW w = lane_as<LaneW>(__builtin_convertvector(m, LaneS));
    return (a & w) | (b & ~w);
}
[[gnu::always_inline]] static inline LaneW lane_less_s(LaneW a, LaneW b) {
    return lane_as<LaneW>(lane_as<LaneS>(a) < lane_as<LaneS>(b)) & 1u;
}
[[gnu::always_inline]] static inline LaneW lane_less_u(LaneW a, LaneW b) {
    return lane_as<LaneW>(a < b) & 1u;
}
// CVT.W.S truncates toward zero: of a value proven below 2^31 in magnitude, or else a lane of 2^31 or more
// (which saturates) is marked. The host's conversion gives one word for any lane out of range (a lane
// that a choice leaves out may hold anything).
[[gnu::always_inline]] static inline LaneW lane_cvt_w(LaneD v) {
    return lane_as<LaneW>(__builtin_ia32_cvttpd2dq256(v));
}
[[gnu::always_inline]] static inline LaneW lane_cvt_w_tested(LaneD v, LaneQ g, LaneQ& bad) {
    bad |= ~(LaneQ)(lane_abs(v) < 0x1p31) & g;
    lane_keep(bad);
    return lane_cvt_w(v);
}
// CVT.S.W: the word's double truncated to 24 bits, as fpu_cvt_s_w_d.
[[gnu::always_inline]] static inline LaneD lane_cvt_s(LaneW w) {
    return lane_trunc24(__builtin_convertvector(lane_as<LaneS>(w), LaneD));
}
// Two byte ranges [a, a_end) and [b, b_end) of guest addresses that do not meet.
[[gnu::always_inline]] static inline bool lane_apart(uint32_t a, uint32_t a_end, uint32_t b, uint32_t b_end) {
    return a_end <= b || b_end <= a;
}
// A word of each of four 8-byte records (a pass's two words), from the 32 bytes at the first.
using LaneW8 = uint32_t __attribute__((vector_size(32)));
[[gnu::always_inline]] static inline LaneW lane_evens(LaneW8 v) {
    return __builtin_shufflevector(v, v, 0, 2, 4, 6);
}
// Four 8-byte records from their first and second words.
[[gnu::always_inline]] static inline LaneW8 lane_pairs(LaneW a, LaneW b) {
    return __builtin_shufflevector(a, b, 0, 4, 1, 5, 2, 6, 3, 7);
}
#endif

// ---- four passes side by side in host floats under round toward zero ------------------------------------
// The same lanes as host floats, four to a vector, with MXCSR set to round toward zero: a lane holds a
// register's bits as they are, and a product or a sum of canonical floats is the console's truncated result
// wherever that is a normal float. A form with every test gathers its operands' magnitudes over the group
// (lane_fits tests them once): the nonzero operands of a product within [2^-63, 2^64) make it a normal float
// at least 2^-126 and below 2^128; those of a sum within [2^-102, 2^126) make it zero or a normal float of
// at least 2^-125 and below 2^127. So no result clamps or flushes where the group commits. Besides that the
// host does not give by itself:
// - the short product (fpu_product_short): possible only where fs's mantissa is 1.0 or 1.5 (ft's bit 1 set
//   leaves ft at least 22 bits past its lowest set bit, so an exact product's fs has at most 2). Of a power of
//   two the product is exact and the console's is one unit below it; of 1.5 the lane is marked.
// - the sum of operands of opposite signs more than 24 exponents apart: the adder gives the larger, the host
//   one unit below it. Marked where the magnitudes' sum is the larger magnitude and the sum's magnitude is not.
// A zero sum under this mode is +0 unless both operands are -0, as on the adder. The helper's arguments and
// the words CVT.S.W converts pass an empty volatile asm after the mode's change: the compiler takes float
// arithmetic to round to nearest, and would fold known values or move arithmetic on them before the change.
// The groups' helper sits in this namespace, so that its lane names find these forms.
#if KIRO_PASS_LANES
namespace lane_floats {
using LaneD = LaneF;
using LaneQ = LaneS;
constexpr LaneQ kLaneAll = {-1, -1, -1, -1};
// The highest magnitude's bits and the lowest nonzero magnitude's bits less one, of products' and sums'
// operands.
struct LaneRange {
    LaneW hi_mul = {0, 0, 0, 0}, lo_mul = {~0u, ~0u, ~0u, ~0u};
    LaneW hi_add = {0, 0, 0, 0}, lo_add = {~0u, ~0u, ~0u, ~0u};
};
constexpr uint32_t kLaneMulLow = 0x20000000u, kLaneMulHigh = 0x5F800000u; // 2^-63, 2^64
constexpr uint32_t kLaneAddLow = 0x0C800000u, kLaneAddHigh = 0x7E800000u; // 2^-102, 2^126

// Round toward zero for the helper's groups; the mode to go back to.
[[gnu::always_inline]] static inline uint32_t lane_round_zero_enter() {
    uint32_t saved, zero;
    asm volatile("stmxcsr %0" : "=m"(saved));
    zero = saved | 0x6000u;
    asm volatile("ldmxcsr %0" : : "m"(zero) : "memory");
    return saved;
}
// Back to the caller's mode and flags before anything else runs.
[[gnu::always_inline]] static inline void lane_round_zero_leave(uint32_t saved) {
    asm volatile("ldmxcsr %0" : : "m"(saved) : "memory");
}
[[gnu::always_inline]] static inline LaneD lane_abs(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneW>(v) & 0x7FFFFFFFu);
}
[[gnu::always_inline]] static inline LaneD lane_neg(LaneD v) {
    return lane_as<LaneD>(lane_as<LaneW>(v) ^ 0x80000000u);
}
[[gnu::always_inline]] static inline LaneD lane_pick(LaneQ m, LaneD a, LaneD b) {
    return lane_as<LaneD>((lane_as<LaneQ>(a) & m) | (lane_as<LaneQ>(b) & ~m));
}
[[gnu::always_inline]] static inline LaneW lane_pick_w(LaneQ m, LaneW a, LaneW b) {
    const LaneW w = lane_as<LaneW>(m);
    return (a & w) | (b & ~w);
}
// A loaded word as it is; exponent 255 and denormals (not canonical) make the lane bad. (A load comes after
// the mode's change, which clobbers memory.)
[[gnu::always_inline]] static inline LaneD lane_enter(LaneW b, LaneW& bad) {
    const LaneW e = b & 0x7F800000u;
    bad |= (LaneW)(e == 0x7F800000u) | ((LaneW)(e == 0u) & (LaneW)((b & 0x7FFFFFu) != 0u));
    lane_keep(bad);
    return lane_as<LaneD>(b);
}
[[gnu::always_inline]] static inline LaneD lane_enter_proven(LaneW b) {
    return lane_as<LaneD>(b);
}
// The bits of a register no pass writes, unknown to the compiler from here on: placed after the mode's
// change, so that arithmetic on them comes after it and folds nothing. The register's double, which the
// double lanes take, is taken too: the copy's call stays the same whichever lanes its helper has.
[[gnu::always_inline]] static inline void lane_opaque(uint32_t& b, double v) {
    asm volatile("" : "+r"(b) : "x"(v));
}
// A canonical register no pass writes (lane_opaque), in every lane.
[[gnu::always_inline]] static inline LaneD lane_splat(uint32_t b) {
    return lane_as<LaneD>(LaneW{} + b);
}
[[gnu::always_inline]] static inline LaneW lane_bits(LaneD v) {
    return lane_as<LaneW>(v);
}
// An operand's magnitude into a form's range, in the lanes that run the form (g).
[[gnu::always_inline]] static inline void lane_note(LaneD v, LaneQ g, LaneW& hi, LaneW& lo) {
    const LaneW m = lane_as<LaneW>(v) & 0x7FFFFFFFu & lane_as<LaneW>(g);
    hi = hi > m ? hi : m;
    const LaneW less = m - 1u;
    lo = lo < less ? lo : less;
}
// The product of a and b, one unit short where it is: fs a power of two (or a zero, whose product stays a zero)
// times ft with bit 1 set, the product then times 1 - 2^-24 (the float one unit below 1.0), which takes an
// exact product that is no power of two one unit down. fs of 1.5 times a power of two there marks the lane.
// (What is tested of fs alone, a loop's invariant fs has once for the helper.)
[[gnu::always_inline]] static inline LaneD lane_short(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    const LaneQ odd = lane_as<LaneQ>(lane_as<LaneW>(b) << 30) >> 31;
    const LaneW q = lane_as<LaneW>(a) << 9;
    bad |= odd & (LaneQ)(q == 0x80000000u) & g;
    lane_keep(bad);
    return a * b * lane_as<LaneD>(LaneW{} + 0x3F800000u + lane_as<LaneW>(odd & (LaneQ)(q == 0u)));
}
[[gnu::always_inline]] static inline LaneD lane_mul(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    lane_note(a, g, range.hi_mul, range.lo_mul);
    lane_note(b, g, range.hi_mul, range.lo_mul);
    return lane_short(a, b, g, bad);
}
[[gnu::always_inline]] static inline LaneD lane_mul_short(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    return lane_short(a, b, g, bad);
}
[[gnu::always_inline]] static inline LaneD lane_mul_exact(LaneD a, LaneD b) {
    return a * b;
}
[[gnu::always_inline]] static inline LaneD lane_mul_bounded(LaneD a, LaneD b) {
    return a * b;
}
// A product whose short test waits for the group's end: ft's bits or-ed into ft_bits by lane. Only an ft with
// bit 1 set can make a product short (lane_short), so a group whose products' ft all leave it clear took the
// host's products as they are; any other runs again with the tests in place (lane_defer_fits).
[[gnu::always_inline]] static inline LaneD lane_mul_deferred(LaneD a, LaneD b, LaneQ g, LaneW& ft_bits) {
    ft_bits |= lane_as<LaneW>(b) & lane_as<LaneW>(g);
    return a * b;
}
[[gnu::always_inline]] static inline LaneD lane_mul_deferred(LaneD a, LaneD b, LaneQ g, LaneW& ft_bits,
                                                              LaneRange& range) {
    lane_note(a, g, range.hi_mul, range.lo_mul);
    lane_note(b, g, range.hi_mul, range.lo_mul);
    return lane_mul_deferred(a, b, g, ft_bits);
}
// The deferred products' ft left bit 1 clear in every lane.
[[gnu::always_inline]] static inline bool lane_defer_fits(LaneW ft_bits) {
    const LaneW b1 = ft_bits & 2u;
    return ((b1[0] | b1[1]) | (b1[2] | b1[3])) == 0;
}
// The sum s of a and b where the adder may give another: the magnitudes' sum is the larger magnitude (the
// smaller is a zero, or lies 24 or more exponents below it), yet s's magnitude is not (the smaller counted: the
// signs differ and it is no zero). The adder gives the larger there, the host one unit below it. Of the same
// signs, or with a zero, s's magnitude is the larger one too.
// (The host's max: a choice by a compare takes a blend besides.)
[[gnu::always_inline]] static inline LaneQ lane_far(LaneD a, LaneD b, LaneD s) {
    const LaneD x = lane_abs(a), y = lane_abs(b);
    const LaneD big = __builtin_ia32_maxps(x, y);
    return (LaneQ)(x + y == big) & (LaneQ)(lane_abs(s) != big);
}
[[gnu::always_inline]] static inline LaneD lane_add(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    lane_note(a, g, range.hi_add, range.lo_add);
    lane_note(b, g, range.hi_add, range.lo_add);
    const LaneD s = a + b;
    bad |= lane_far(a, b, s) & g;
    lane_keep(bad);
    return s;
}
[[gnu::always_inline]] static inline LaneD lane_sub(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    return lane_add(a, lane_neg(b), g, bad, range);
}
[[gnu::always_inline]] static inline LaneD lane_add_near(LaneD a, LaneD b) {
    return a + b;
}
[[gnu::always_inline]] static inline LaneD lane_add_near(LaneNearest, LaneD a, LaneD b) {
    return a + b;
}
[[gnu::always_inline]] static inline LaneD lane_add_apart(LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    const LaneD s = a + b;
    bad |= lane_far(a, b, s) & g;
    lane_keep(bad);
    return s;
}
[[gnu::always_inline]] static inline LaneD lane_add_apart(LaneNearest, LaneD a, LaneD b, LaneQ g, LaneQ& bad) {
    return lane_add_apart(a, b, g, bad);
}
[[gnu::always_inline]] static inline LaneW lane_cvt_w(LaneD v) {
    return lane_as<LaneW>(__builtin_ia32_cvttps2dq(v));
}
[[gnu::always_inline]] static inline LaneW lane_cvt_w_tested(LaneD v, LaneQ g, LaneQ& bad) {
    bad |= ~(LaneQ)(lane_abs(v) < 0x1p31f) & g;
    lane_keep(bad);
    return lane_cvt_w(v);
}
// CVT.S.W: the host's conversion truncates under this mode.
[[gnu::always_inline]] static inline LaneD lane_cvt_s(LaneW w) {
    asm volatile("" : "+x"(w));
    return __builtin_convertvector(lane_as<LaneS>(w), LaneD);
}
// No lane bad, and every operand of the forms with every test in their ranges.
[[gnu::always_inline]] static inline bool lane_fits(const LaneRange& range, LaneQ bad, LaneW bad_words) {
    bad |= lane_as<LaneQ>(bad_words);
    bad |= lane_as<LaneQ>((LaneW)(range.hi_mul >= kLaneMulHigh) | (LaneW)(range.lo_mul < kLaneMulLow - 1u) |
                          (LaneW)(range.hi_add >= kLaneAddHigh) | (LaneW)(range.lo_add < kLaneAddLow - 1u));
    return ((bad[0] | bad[1]) | (bad[2] | bad[3])) == 0;
}
} // namespace lane_floats
#endif

// ---- quotients side by side, and addresses the lanes computed ---------------------------------------
// DIV.S in the lanes: the double quotient of canonical operands rounded to 24 bits as fpu_round24 rounds it
// (the divider rounds to nearest). Of a divisor proven never a zero and a quotient proven in range, that is
// all; otherwise a zero divisor marks its lane (the console then gives the largest value or a zero, with I
// or D) and the nonzero quotients join the products' range test (fpu_div's fast path, exponent 2 to 253).
// A zero dividend gives the zero of the operands' signs either way. A group that commits leaves I and D clear.
#if KIRO_PASS_LANES
[[gnu::always_inline]] static inline LaneD lane_round24(LaneD v) {
    return lane_as<LaneD>((lane_as<LaneQ>(v) + (int64_t{1} << 28)) & ~int64_t{0x1FFFFFFF});
}
[[gnu::always_inline]] static inline LaneD lane_div_bounded(LaneD a, LaneD b) {
    return lane_round24(a / b);
}
[[gnu::always_inline]] static inline LaneD lane_div(LaneD a, LaneD b, LaneQ g, LaneQ& bad, LaneRange& range) {
    const LaneD t = lane_round24(a / b);
    bad |= (LaneQ)(b == 0.0) & g;
    lane_keep(bad);
    lane_note(t, g, range.hi, range.lo_mul);
    return t;
}
// Accesses at addresses the lanes computed: the group's bytes of them, lowest and highest address of the lanes.
[[gnu::always_inline]] static inline LaneW lane_min_w(LaneW a, LaneW b) {
    return a < b ? a : b;
}
[[gnu::always_inline]] static inline LaneW lane_max_w(LaneW a, LaneW b) {
    return a > b ? a : b;
}
[[gnu::always_inline]] static inline uint32_t lane_low(LaneW a) {
    const LaneW m = lane_min_w(a, __builtin_shufflevector(a, a, 2, 3, 0, 1));
    return m[0] < m[1] ? m[0] : m[1];
}
[[gnu::always_inline]] static inline uint32_t lane_high(LaneW a) {
    const LaneW m = lane_max_w(a, __builtin_shufflevector(a, a, 2, 3, 0, 1));
    return m[0] > m[1] ? m[0] : m[1];
}
// A group that ran a batch's last pass: the registers that pass wrote, as its lane left them, for the copy
// to go on past its back branch (ended: the group committed). An FPU register holds a word (f) or a value (d).
struct LaneLast {
    bool ended = false;
    uint32_t r[32];
    uint32_t f[32];
    double d[32];
};
// The float bits of a canonical double (every lane value is one).
[[gnu::always_inline]] static inline uint32_t lane_float_bits(double d) {
    const float v = static_cast<float>(d);
    uint32_t b;
    __builtin_memcpy(&b, &v, sizeof b);
    return b;
}
#endif

// ---- bounds measured in a batch's groups -------------------------------------------------------------
// A batch's groups may run without the products' short test, the sums' distance test and the range test: the
// batch's first group (with every test) records the bounds of the words each load gives; the registers no pass
// writes give theirs; those bounds, carried through the pass's products and sums by the recompiler's own rules
// for FpuBound (value_facts.h), must prove every product never short, every sum of operands near or of one
// sign and every result in range. The later groups then take forms without those tests, and test instead that
// each load's words lie in its recorded bound (multiples of 2^grid below 2^hi: lane_within). Nonzero values are
// of magnitude 2^lo to 2^hi (exclusive) and multiples of 2^grid; a zero only: lo far above hi. sign_clear /
// sign_set: every value's sign bit clear / set (both: no value at all yet); bit1_clear: every value's mantissa
// bit 1 clear (as ft, never a short product).
struct LaneBound {
    int32_t lo, hi, grid;
    bool known, nonzero, sign_clear, sign_set, bit1_clear;
};
constexpr int32_t kLaneBoundEmptyLo = 1000, kLaneBoundEmptyHi = -1000;
constexpr LaneBound kLaneBoundNone = {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, true, true, true, true};
constexpr LaneBound kLaneBoundUnknown = {0, 0, 0, false, false, false, false, false};
[[gnu::always_inline]] static inline bool lane_bound_zero_only(const LaneBound& b) {
    return b.lo >= kLaneBoundEmptyLo / 2 && b.hi <= kLaneBoundEmptyHi / 2;
}
// A canonical word's bound (zeros and exponents 1-254); unknown for any other.
static inline LaneBound lane_bound_of(uint32_t b) {
    const uint32_t e = (b >> 23) & 0xFFu, m = b & 0x7FFFFFu;
    const bool clear = !(b >> 31);
    if (e == 0xFFu || (e == 0 && m)) return kLaneBoundUnknown;
    if (e == 0) return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, clear, !clear, true};
    const int32_t x = int32_t(e) - 127;
    return {x, x + 1, x - 23 + __builtin_ctz(m | 0x800000u), true, true, clear, !clear, (m & 2) == 0};
}
// Two ways' values in one register (a choice by lane).
static inline LaneBound lane_bound_join(const LaneBound& a, const LaneBound& b) {
    if (!a.known || !b.known) return kLaneBoundUnknown;
    LaneBound r = {a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi, a.grid < b.grid ? a.grid : b.grid, true,
                   a.nonzero && b.nonzero, a.sign_clear && b.sign_clear, a.sign_set && b.sign_set,
                   a.bit1_clear && b.bit1_clear};
    if (lane_bound_zero_only(a)) r = {b.lo, b.hi, b.grid, true, r.nonzero, r.sign_clear, r.sign_set, r.bit1_clear};
    else if (lane_bound_zero_only(b)) r = {a.lo, a.hi, a.grid, true, r.nonzero, r.sign_clear, r.sign_set, r.bit1_clear};
    return r;
}
[[gnu::always_inline]] static inline int lane_bound_sign(const LaneBound& b) {
    return b.sign_clear == b.sign_set ? 0 : b.sign_clear ? 1 : -1;
}
// A result's bound with its range test: nonzero values in [2^-126, 2^128), or a zero only.
static inline LaneBound lane_bound_ranged(LaneBound r, bool& ok) {
    if (lane_bound_zero_only(r)) return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false,
                                         r.sign_clear, r.sign_set, true};
    if (r.lo < -126 || r.hi > 128) {
        ok = false;
        return kLaneBoundUnknown;
    }
    return r;
}
static inline int32_t lane_bound_clamp(int32_t v) {
    return v < -2000 ? -2000 : v > 2000 ? 2000 : v;
}
// MUL.S of fs's bound a and ft's b (square: fs is ft): never short where ft's every value leaves mantissa bit 1
// clear (as its words were, or below 2^hi and a multiple of 2^grid with hi <= grid + 22), and then also a
// multiple of both grids.
static inline LaneBound lane_bound_mul(const LaneBound& a, const LaneBound& b, bool square, bool& ok) {
    if (!a.known || !b.known) {
        ok = false;
        return kLaneBoundUnknown;
    }
    const bool never_short = square || lane_bound_zero_only(b) || b.bit1_clear || b.hi <= b.grid + 22;
    ok = ok && never_short;
    const int32_t lo = lane_bound_clamp(a.lo + b.lo), hi = lane_bound_clamp(a.hi + b.hi);
    const int32_t grid = never_short && a.grid + b.grid > lo - 23 ? lane_bound_clamp(a.grid + b.grid) : lo - 23;
    const bool clear = square || (a.sign_clear && b.sign_clear) || (a.sign_set && b.sign_set);
    const bool set = !square && ((a.sign_clear && b.sign_set) || (a.sign_set && b.sign_clear));
    return lane_bound_ranged({lo, hi, grid, true, a.nonzero && b.nonzero, clear, set, false}, ok);
}
// ADD.S of a and b (SUB.S: b's signs swapped; twice: fs is ft): of one sign, or of operands at most 24
// exponents apart (or a zero one); a difference may cancel down to the common grid.
static inline LaneBound lane_bound_add(const LaneBound& a, const LaneBound& b, bool twice, bool& ok) {
    if (!a.known || !b.known) {
        ok = false;
        return kLaneBoundUnknown;
    }
    const int s = lane_bound_sign(a), t = lane_bound_sign(b);
    const bool same = twice || (s != 0 && s == t);
    const bool near = lane_bound_zero_only(a) || lane_bound_zero_only(b) ||
                      (a.hi - 1 - b.lo <= 24 && b.hi - 1 - a.lo <= 24);
    ok = ok && (same || near);
    const int32_t grid = a.grid < b.grid ? a.grid : b.grid, hi = (a.hi > b.hi ? a.hi : b.hi) + 1;
    if (same)
        return lane_bound_ranged(
            {a.lo < b.lo ? a.lo : b.lo, hi, grid, true, a.nonzero || b.nonzero, s == 1, s == -1, false}, ok);
    if (lane_bound_zero_only(a) && lane_bound_zero_only(b))
        return {kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, false, false, true};
    return lane_bound_ranged({grid, hi, grid, true, false, false, false, false}, ok);
}
[[gnu::always_inline]] static inline LaneBound lane_bound_neg(LaneBound b) {
    const bool c = b.sign_clear;
    b.sign_clear = b.sign_set;
    b.sign_set = c;
    return b;
}
[[gnu::always_inline]] static inline LaneBound lane_bound_abs(LaneBound b) {
    b.sign_clear = true;
    b.sign_set = false;
    return b;
}
#if KIRO_PASS_LANES
// The fewest groups a call must be able to run to record its bounds: one records, the others pay for it. After
// bounds that do not hold, the function's next kLaneMeasureWait calls of groups take every test.
constexpr uint32_t kLaneMeasuredGroups = 6, kLaneMeasureWait = 16;
// a where m's lane is all ones, else b.
[[gnu::always_inline]] static inline LaneW lane_pick_w32(LaneW m, LaneW a, LaneW b) {
    return (a & m) | (b & ~m);
}
// What the first group's loads gave, by lane: each load's words' bits or-ed and and-ed, the highest exponent and
// the lowest bit's weight of the nonzero ones, and whether one was not canonical.
struct LaneRecord {
    LaneW ors = {0, 0, 0, 0}, ands = {~0u, ~0u, ~0u, ~0u}, bits = {0, 0, 0, 0};
    LaneW lo_e = {0xFFu, 0xFFu, 0xFFu, 0xFFu}, hi_e = {0, 0, 0, 0}, lo_q = {0xFFFFu, 0xFFFFu, 0xFFFFu, 0xFFFFu};
    LaneW zero = {0, 0, 0, 0}, bad = {0, 0, 0, 0};
};
[[gnu::always_inline]] static inline void lane_record(LaneW w, LaneRecord& r) {
    const LaneW e = (w >> 23) & 0xFFu, m = (w & 0x7FFFFFu) | 0x800000u;
    const LaneW zero = (LaneW)((w << 1) == 0u);
    r.bad |= (LaneW)(e == 0xFFu) | ((LaneW)(e == 0u) & ~zero);
    r.zero |= zero;
    r.ors |= w;
    r.ands &= w;
    r.bits |= w & ~zero;
    // The lowest set bit of the significand, as a float's exponent: 127 + its position; its weight 2^(q - 150).
    const LaneW low = m & (LaneW{} - m);
    const LaneW q = e + (lane_as<LaneW>(__builtin_convertvector(lane_as<LaneS>(low), LaneF)) >> 23) - 127u;
    r.lo_e = lane_pick_w32(zero, r.lo_e, e < r.lo_e ? e : r.lo_e);
    r.hi_e = lane_pick_w32(zero, r.hi_e, e > r.hi_e ? e : r.hi_e);
    r.lo_q = lane_pick_w32(zero, r.lo_q, q < r.lo_q ? q : r.lo_q);
}
// The record's bound; unknown where a word was not canonical.
static inline LaneBound lane_recorded_bound(const LaneRecord& r) {
    uint32_t lo_e = 0xFFu, hi_e = 0, grid = 0xFFFFu, bits = 0, ors = 0, ands = ~0u, zeros = 0, bads = 0;
    for (int k = 0; k < 4; ++k) {
        bads |= r.bad[k];
        zeros |= r.zero[k];
        ors |= r.ors[k];
        ands &= r.ands[k];
        bits |= r.bits[k];
        lo_e = r.lo_e[k] < lo_e ? r.lo_e[k] : lo_e;
        hi_e = r.hi_e[k] > hi_e ? r.hi_e[k] : hi_e;
        grid = r.lo_q[k] < grid ? r.lo_q[k] : grid;
    }
    if (bads) return kLaneBoundUnknown;
    LaneBound b = hi_e == 0 ? LaneBound{kLaneBoundEmptyLo, kLaneBoundEmptyHi, kLaneBoundEmptyLo, true, false, false, false, true}
                            : LaneBound{int32_t(lo_e) - 127, int32_t(hi_e) - 126, int32_t(grid) - 150, true, false,
                                        false, false, (bits & 2) == 0};
    b.nonzero = !zeros;
    b.sign_clear = !(ors >> 31);
    b.sign_set = (ands >> 31) != 0;
    return b;
}
// The bound the later groups test a load's words against, from its record: multiples of 2^grid below 2^hi
// (of any sign, zeros among them; so at least 2^grid where nonzero), mantissa bit 1 clear where the record's
// was (bit1: the bit the test then takes).
// One group's four words say little of the next ones': the record widened by `wider` exponents at both ends
// (none for a load whose address every pass shares). scale and top: what lane_within takes. Unknown where the
// record is, or where it reaches below 2^-126 (a word of a zero exponent must not pass the test).
static inline LaneBound lane_bound_assumed(const LaneRecord& rec, int32_t wider, double& scale, double& top,
                                           uint32_t& bit1, bool& ok) {
    LaneBound r = lane_recorded_bound(rec);
    if (r.known && lane_bound_zero_only(r)) r = {0, 1, 0, true, false, false, false, false};
    r.hi += wider;
    r.grid -= wider;
    if (!r.known || r.grid < -126 || r.hi > 128 || r.hi - r.grid > 60) {
        ok = false;
        scale = 0;
        top = 0;
        bit1 = 0;
        return kLaneBoundUnknown;
    }
    bit1 = r.bit1_clear && r.hi > r.grid + 22 ? 2u : 0u;
    r = {r.grid, r.hi, r.grid, true, false, false, false, r.bit1_clear};
    scale = bit_cast<double>(uint64_t(1023 - r.grid) << 52);
    top = bit_cast<double>(uint64_t(1023 + r.hi - r.grid) << 52);
    return r;
}
// A later group's load: its words w (x their doubles) within the recorded bound in the lanes g, else the lane
// is bad.
[[gnu::always_inline]] static inline void lane_within(LaneW w, LaneD x, double scale, double top, uint32_t bit1, LaneQ g,
                                                      LaneQ& bad) {
    const LaneD t = lane_abs(x) * scale;
    const LaneD whole = __builtin_ia32_roundpd256(t, 0x0B); // toward zero, no exception
    bad |= ~((LaneQ)(t < top) & (LaneQ)(whole == t)) & g;
    // Bit 1 only where the bounds rest on it (a wider grid leaves it clear already).
    if (__builtin_expect(bit1 != 0, 0)) bad |= __builtin_convertvector(lane_as<LaneS>((LaneW)((w & bit1) != 0u)), LaneQ) & g;
    lane_keep(bad);
}
#endif

// ---- roots side by side ------------------------------------------------------------------------------
// SQRT.S in the lanes: the double root of a canonical operand rounded to 24 bits as fpu_round24 rounds it. Of an
// operand proven of clear sign that is all (a zero gives +0); otherwise a zero or negative operand marks its lane
// (the console gives +0 where the host gives -0, or the magnitude's root with I), and a positive one's root lies
// in the fast range whatever its exponent. A group that commits leaves I and D clear where a lane took a root.
#if KIRO_PASS_LANES
[[gnu::always_inline]] static inline LaneD lane_sqrt_bounded(LaneD b) {
    return lane_round24(__builtin_ia32_sqrtpd256(b));
}
[[gnu::always_inline]] static inline LaneD lane_sqrt(LaneD b, LaneQ g, LaneQ& bad) {
    bad |= (LaneQ)(b <= 0.0) & g;
    lane_keep(bad);
    return lane_round24(__builtin_ia32_sqrtpd256(b));
}
// Whether any lane runs (a side way's costly operations run only then: a root's and a quotient's latency would
// otherwise come with every group).
[[gnu::always_inline]] static inline bool lane_any(LaneQ m) {
    using Quads = long long __attribute__((vector_size(32)));
    return !__builtin_ia32_ptestz256((Quads)m, (Quads)m);
}
// Four passes' records of three words (12 bytes apart, 48 bytes from the first pass's): word j of pass k's
// record into lane k of column j, and back.
[[gnu::always_inline]] static inline void lane_triples(LaneW r0, LaneW r1, LaneW r2, LaneW (&c)[3]) {
    c[0] = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 0, 3, 6, 7), r2, 0, 1, 2, 5);
    c[1] = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 1, 4, 7, 0), r2, 0, 1, 2, 6);
    c[2] = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 2, 5, 0, 0), r2, 0, 1, 4, 7);
}
[[gnu::always_inline]] static inline void lane_untriple(LaneW c0, LaneW c1, LaneW c2, LaneW (&r)[3]) {
    r[0] = __builtin_shufflevector(__builtin_shufflevector(c0, c1, 0, 4, 1, 1), c2, 0, 1, 4, 3);
    r[1] = __builtin_shufflevector(__builtin_shufflevector(c0, c1, 5, 2, 6, 6), c2, 0, 5, 1, 2);
    r[2] = __builtin_shufflevector(__builtin_shufflevector(c0, c1, 3, 7, 3, 3), c2, 6, 0, 1, 7);
}
// The records' words where each word's mask (a lane's 64 bits) holds: the others stay as memory has them.
[[gnu::always_inline]] static inline void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2) {
    LaneW r[3];
    lane_untriple(c0, c1, c2, r);
    __builtin_memcpy(at, &r, sizeof r);
}
[[gnu::always_inline]] static inline void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2, LaneQ m0,
                                                            LaneQ m1, LaneQ m2) {
    LaneW r[3], m[3];
    lane_untriple(c0, c1, c2, r);
    lane_untriple(__builtin_convertvector(m0, LaneW), __builtin_convertvector(m1, LaneW),
                  __builtin_convertvector(m2, LaneW), m);
    for (int k = 0; k < 3; ++k)
        __builtin_ia32_maskstoreps(reinterpret_cast<LaneF*>(at + 16 * k), (LaneS)m[k], lane_as<LaneF>(r[k]));
}
// The copy's register after a group, of one the passes write only on some ways: the last lane's that wrote it.
[[gnu::always_inline]] static inline void lane_last_written(LaneQ wrote, LaneD v, uint32_t& f, double& d) {
    const LaneW bits = lane_bits(v);
    for (int k = 3; k >= 0; --k)
        if (wrote[k]) {
            f = bits[k];
            d = v[k];
            return;
        }
}
#endif

// ---- side ways and records of three words in host floats -------------------------------------------------
// The float lanes' forms of the side ways' mask test, the masked records of three words and the last written
// lane (above), with the float lanes' 32-bit masks.
#if KIRO_PASS_LANES
namespace lane_floats {
[[gnu::always_inline]] static inline bool lane_any(LaneQ m) {
    return !__builtin_ia32_ptestz128((__attribute__((vector_size(16))) long long)m,
                                     (__attribute__((vector_size(16))) long long)m);
}
[[gnu::always_inline]] static inline void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2) {
    kiro_guest::lane_put_triples(at, c0, c1, c2);
}
[[gnu::always_inline]] static inline void lane_put_triples(uint8_t* at, LaneW c0, LaneW c1, LaneW c2, LaneQ m0,
                                                            LaneQ m1, LaneQ m2) {
    LaneW r[3], m[3];
    lane_untriple(c0, c1, c2, r);
    lane_untriple(lane_as<LaneW>(m0), lane_as<LaneW>(m1), lane_as<LaneW>(m2), m);
    for (int k = 0; k < 3; ++k)
        __builtin_ia32_maskstoreps(reinterpret_cast<LaneF*>(at + 16 * k), (LaneS)m[k], lane_as<LaneF>(r[k]));
}
// The double of a canonical float is exact in any mode.
[[gnu::always_inline]] static inline void lane_last_written(LaneQ wrote, LaneD v, uint32_t& f, double& d) {
    const LaneW bits = lane_bits(v);
    for (int k = 3; k >= 0; --k)
        if (wrote[k]) {
            f = bits[k];
            d = static_cast<double>(v[k]);
            return;
        }
}
} // namespace lane_floats
#endif

// ---- retries of a batch's groups ----------------------------------------------------------------------
// A batch whose groups stopped at a failing group, rest passes of it after the current one: how many of those
// go back to the loop's count, so that the batch ends once `wait` passes (the current one first) ran one by one
// and the next batch tries the groups again. The wait doubles while calls commit no group (data the lanes do not take), up
// to kLaneWaitMost, and starts again at kLaneWaitFirst (the failing group's passes) once one commits.
constexpr uint32_t kLaneWaitFirst = 4, kLaneWaitMost = 256;
[[gnu::always_inline]] static inline uint32_t lane_give_back(uint32_t rest, uint32_t groups, uint32_t& wait) {
    wait = groups ? kLaneWaitFirst : wait < kLaneWaitMost ? 2 * wait : wait;
    return rest + 1 > wait ? rest + 1 - wait : 0;
}

// ---- multiply and divide ---------------------------------------------------------------------------

static inline int64_t sext32(uint64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

struct HiLo {
    int64_t lo, hi;
};
// One widened product for both halves. (LO as a product of words of its own shortens a chain of products, a
// random number generator's, by its widening, but it moved the host's register allocation of the loops that
// share the function: a transform 7% slower.)
static inline HiLo mult(uint32_t a, uint32_t b) {
    const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
    return {sext32(static_cast<uint64_t>(p)), sext32(static_cast<uint64_t>(p) >> 32)};
}
static inline HiLo multu(uint32_t a, uint32_t b) {
    const uint64_t p = static_cast<uint64_t>(a) * b;
    return {sext32(p), sext32(p >> 32)};
}
// HI of a product whose LO the caller makes as a product of words: nothing in the function reads HI before the
// next product, so the host makes this widened one only on the ways that store it to the context.
static inline int64_t mult_hi(uint32_t a, uint32_t b) {
    const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
    return sext32(static_cast<uint64_t>(p) >> 32);
}
static inline int64_t multu_hi(uint32_t a, uint32_t b) {
    return sext32((static_cast<uint64_t>(a) * b) >> 32);
}
static inline HiLo madd(int64_t lo, int64_t hi, uint32_t a, uint32_t b) {
    const uint64_t acc = (static_cast<uint64_t>(hi) << 32) | static_cast<uint32_t>(lo);
    const uint64_t p =
        acc + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b));
    return {sext32(p), sext32(p >> 32)};
}
static inline HiLo maddu(int64_t lo, int64_t hi, uint32_t a, uint32_t b) {
    const uint64_t acc = (static_cast<uint64_t>(hi) << 32) | static_cast<uint32_t>(lo);
    const uint64_t p = acc + static_cast<uint64_t>(a) * b;
    return {sext32(p), sext32(p >> 32)};
}
// Division by zero and the one overflowing quotient give what the console gives.
static inline HiLo div(uint32_t a, uint32_t b) {
    const int32_t n = static_cast<int32_t>(a), d = static_cast<int32_t>(b);
    if (d == 0) return {n >= 0 ? -1 : 1, n};
    if (n == INT32_MIN && d == -1) return {INT32_MIN, 0};
    return {n / d, n % d};
}
static inline HiLo divu(uint32_t a, uint32_t b) {
    if (b == 0) return {-1, sext32(a)};
    return {sext32(a / b), sext32(a % b)};
}

// ---- MMI -------------------------------------------------------------------------------------------

template <typename T>
static inline T sat(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

#define KIRO_LANES(field, n, expr)                                                                           \
    Reg128 r;                                                                                                \
    for (int i = 0; i < n; ++i)                                                                              \
        r.field[i] = (expr);                                                                                 \
    return r

static inline Reg128 paddw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.uw[i] + t.uw[i]);
}
static inline Reg128 psubw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.uw[i] - t.uw[i]);
}
static inline Reg128 paddh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(s.uh[i] + t.uh[i]));
}
static inline Reg128 psubh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(s.uh[i] - t.uh[i]));
}
static inline Reg128 paddb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, static_cast<uint8_t>(s.ub[i] + t.ub[i]));
}
static inline Reg128 psubb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, static_cast<uint8_t>(s.ub[i] - t.ub[i]));
}
static inline Reg128 paddsw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, sat<int32_t>(int64_t(s.sw[i]) + t.sw[i], INT32_MIN, INT32_MAX));
}
static inline Reg128 psubsw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, sat<int32_t>(int64_t(s.sw[i]) - t.sw[i], INT32_MIN, INT32_MAX));
}
static inline Reg128 paddsh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, sat<int16_t>(s.sh[i] + t.sh[i], -32768, 32767));
}
static inline Reg128 psubsh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, sat<int16_t>(s.sh[i] - t.sh[i], -32768, 32767));
}
static inline Reg128 paddsb(Reg128 s, Reg128 t) {
    KIRO_LANES(sb, 16, sat<int8_t>(s.sb[i] + t.sb[i], -128, 127));
}
static inline Reg128 psubsb(Reg128 s, Reg128 t) {
    KIRO_LANES(sb, 16, sat<int8_t>(s.sb[i] - t.sb[i], -128, 127));
}
static inline Reg128 padduw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, sat<uint32_t>(int64_t(s.uw[i]) + t.uw[i], 0, UINT32_MAX));
}
static inline Reg128 psubuw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, sat<uint32_t>(int64_t(s.uw[i]) - t.uw[i], 0, UINT32_MAX));
}
static inline Reg128 padduh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, sat<uint16_t>(s.uh[i] + t.uh[i], 0, 0xFFFF));
}
static inline Reg128 psubuh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, sat<uint16_t>(s.uh[i] - t.uh[i], 0, 0xFFFF));
}
static inline Reg128 paddub(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, sat<uint8_t>(s.ub[i] + t.ub[i], 0, 0xFF));
}
static inline Reg128 psubub(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, sat<uint8_t>(s.ub[i] - t.ub[i], 0, 0xFF));
}
static inline Reg128 pcgtw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.sw[i] > t.sw[i] ? 0xFFFFFFFFu : 0u);
}
static inline Reg128 pcgth(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, s.sh[i] > t.sh[i] ? 0xFFFF : 0);
}
static inline Reg128 pcgtb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, s.sb[i] > t.sb[i] ? 0xFF : 0);
}
static inline Reg128 pceqw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.uw[i] == t.uw[i] ? 0xFFFFFFFFu : 0u);
}
static inline Reg128 pceqh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, s.uh[i] == t.uh[i] ? 0xFFFF : 0);
}
static inline Reg128 pceqb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, s.ub[i] == t.ub[i] ? 0xFF : 0);
}
static inline Reg128 pmaxw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, s.sw[i] > t.sw[i] ? s.sw[i] : t.sw[i]);
}
static inline Reg128 pmaxh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, s.sh[i] > t.sh[i] ? s.sh[i] : t.sh[i]);
}
static inline Reg128 pminw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, s.sw[i] < t.sw[i] ? s.sw[i] : t.sw[i]);
}
static inline Reg128 pminh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, s.sh[i] < t.sh[i] ? s.sh[i] : t.sh[i]);
}
static inline Reg128 pabsw(Reg128, Reg128 t) {
    KIRO_LANES(sw, 4, t.sw[i] == INT32_MIN ? INT32_MAX : t.sw[i] < 0 ? -t.sw[i] : t.sw[i]);
}
static inline Reg128 pabsh(Reg128, Reg128 t) {
    KIRO_LANES(sh, 8, static_cast<int16_t>(t.sh[i] == -32768 ? 32767 : t.sh[i] < 0 ? -t.sh[i] : t.sh[i]));
}
static inline Reg128 padsbh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(i < 4 ? s.uh[i] - t.uh[i] : s.uh[i] + t.uh[i]));
}
static inline Reg128 pand(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, s.ud[i] & t.ud[i]);
}
static inline Reg128 por(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, s.ud[i] | t.ud[i]);
}
static inline Reg128 pxor(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, s.ud[i] ^ t.ud[i]);
}
static inline Reg128 pnor(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, ~(s.ud[i] | t.ud[i]));
}
static inline Reg128 pextlw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, (i & 1) ? s.uw[i >> 1] : t.uw[i >> 1]);
}
static inline Reg128 pextuw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, (i & 1) ? s.uw[2 + (i >> 1)] : t.uw[2 + (i >> 1)]);
}
static inline Reg128 pextlh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[i >> 1] : t.uh[i >> 1]);
}
static inline Reg128 pextuh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[4 + (i >> 1)] : t.uh[4 + (i >> 1)]);
}
static inline Reg128 pextlb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, (i & 1) ? s.ub[i >> 1] : t.ub[i >> 1]);
}
static inline Reg128 pextub(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, (i & 1) ? s.ub[8 + (i >> 1)] : t.ub[8 + (i >> 1)]);
}
static inline Reg128 ppacw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, i < 2 ? t.uw[2 * i] : s.uw[2 * (i - 2)]);
}
static inline Reg128 ppach(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, i < 4 ? t.uh[2 * i] : s.uh[2 * (i - 4)]);
}
static inline Reg128 ppacb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, i < 8 ? t.ub[2 * i] : s.ub[2 * (i - 8)]);
}
static inline Reg128 pinth(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[4 + (i >> 1)] : t.uh[i >> 1]);
}
static inline Reg128 pinteh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[i & ~1] : t.uh[i & ~1]);
}
static inline Reg128 pcpyld(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, i ? s.ud[0] : t.ud[0]);
}
static inline Reg128 pcpyud(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, i ? t.ud[1] : s.ud[1]);
}
static inline Reg128 pcpyh(Reg128, Reg128 t) {
    KIRO_LANES(uh, 8, t.uh[i & 4]);
}
static inline Reg128 pexeh(Reg128, Reg128 t) {
    static constexpr int m[8] = {2, 1, 0, 3, 6, 5, 4, 7};
    KIRO_LANES(uh, 8, t.uh[m[i]]);
}
static inline Reg128 prevh(Reg128, Reg128 t) {
    static constexpr int m[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    KIRO_LANES(uh, 8, t.uh[m[i]]);
}
static inline Reg128 pexch(Reg128, Reg128 t) {
    static constexpr int m[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    KIRO_LANES(uh, 8, t.uh[m[i]]);
}
static inline Reg128 pexew(Reg128, Reg128 t) {
    static constexpr int m[4] = {2, 1, 0, 3};
    KIRO_LANES(uw, 4, t.uw[m[i]]);
}
static inline Reg128 pexcw(Reg128, Reg128 t) {
    static constexpr int m[4] = {0, 2, 1, 3};
    KIRO_LANES(uw, 4, t.uw[m[i]]);
}
static inline Reg128 prot3w(Reg128, Reg128 t) {
    static constexpr int m[4] = {1, 2, 0, 3};
    KIRO_LANES(uw, 4, t.uw[m[i]]);
}
static inline Reg128 psllh(Reg128 t, int sa) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(t.uh[i] << (sa & 15)));
}
static inline Reg128 psrlh(Reg128 t, int sa) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(t.uh[i] >> (sa & 15)));
}
static inline Reg128 psrah(Reg128 t, int sa) {
    KIRO_LANES(sh, 8, static_cast<int16_t>(t.sh[i] >> (sa & 15)));
}
static inline Reg128 psllw(Reg128 t, int sa) {
    KIRO_LANES(uw, 4, t.uw[i] << (sa & 31));
}
static inline Reg128 psrlw(Reg128 t, int sa) {
    KIRO_LANES(uw, 4, t.uw[i] >> (sa & 31));
}
static inline Reg128 psraw(Reg128 t, int sa) {
    KIRO_LANES(sw, 4, t.sw[i] >> (sa & 31));
}
// The variable word shifts work on words 0 and 2 and sign-extend each result into its doubleword.
static inline Reg128 psllvw(Reg128 s, Reg128 t) {
    KIRO_LANES(sd, 2, sext32(t.uw[2 * i] << (s.uw[2 * i] & 31)));
}
static inline Reg128 psrlvw(Reg128 s, Reg128 t) {
    KIRO_LANES(sd, 2, sext32(t.uw[2 * i] >> (s.uw[2 * i] & 31)));
}
static inline Reg128 psravw(Reg128 s, Reg128 t) {
    KIRO_LANES(sd, 2, static_cast<int64_t>(t.sw[2 * i] >> (s.uw[2 * i] & 31)));
}
static inline Reg128 plzcw(Reg128 s) {
    Reg128 r = s;
    for (int i = 0; i < 2; ++i) {
        const uint32_t v = (s.uw[i] & 0x80000000u) ? ~s.uw[i] : s.uw[i];
        r.uw[i] = v == 0 ? 31 : static_cast<uint32_t>(__builtin_clz(v)) - 1;
    }
    return r;
}
static inline Reg128 pext5(Reg128, Reg128 t) {
    Reg128 r;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = t.uw[i];
        r.uw[i] = ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
                  (((v >> 15) & 1) << 31);
    }
    return r;
}
static inline Reg128 ppac5(Reg128, Reg128 t) {
    Reg128 r;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = t.uw[i];
        r.uw[i] = ((v >> 3) & 0x1F) | (((v >> 11) & 0x1F) << 5) | (((v >> 19) & 0x1F) << 10) |
                  (((v >> 31) & 1) << 15);
    }
    return r;
}
// Funnel shift of rs:rt right by the SA register's byte count. The shifter takes the bit count modulo 64
// and only one split at 64, so counts from 16 bytes up (set by MTSA) do not wrap to the start.
static inline Reg128 qfsrv(Reg128 s, Reg128 t, uint32_t sa) {
    const uint32_t bits = (sa & 15) * 8, n = bits & 63;
    if (bits == 0) return t;
    const uint64_t w0 = bits < 64 ? t.ud[0] : t.ud[1];
    const uint64_t w1 = bits < 64 ? t.ud[1] : s.ud[0];
    const uint64_t w2 = bits < 64 ? s.ud[0] : s.ud[1];
    Reg128 r;
    r.ud[0] = n ? (w0 >> n) | (w1 << (64 - n)) : w0;
    r.ud[1] = n ? (w1 >> n) | (w2 << (64 - n)) : w1;
    return r;
}

// Multiply-accumulate forms on the HI/LO pair, whose words hold the lanes.
struct HiLo128 {
    Reg128 lo, hi;
};
// mode: 0 multiply, 1 add to HI/LO, -1 subtract from HI/LO.
static inline HiLo128 pmultw(Reg128 s, Reg128 t, int mode, const HiLo128& acc, bool is_unsigned) {
    HiLo128 r = acc;
    for (int i = 0; i < 2; ++i) {
        int64_t p = is_unsigned ? static_cast<int64_t>(static_cast<uint64_t>(s.uw[2 * i]) * t.uw[2 * i])
                                : static_cast<int64_t>(s.sw[2 * i]) * t.sw[2 * i];
        if (mode != 0) {
            const uint64_t a = (static_cast<uint64_t>(acc.hi.uw[2 * i]) << 32) | acc.lo.uw[2 * i];
            p = static_cast<int64_t>(mode > 0 ? a + static_cast<uint64_t>(p) : a - static_cast<uint64_t>(p));
        }
        r.lo.sd[i] = sext32(static_cast<uint64_t>(p));
        r.hi.sd[i] = sext32(static_cast<uint64_t>(p) >> 32);
    }
    return r;
}
static inline Reg128 pmultw_rd(const HiLo128& r) {
    Reg128 d;
    d.uw[0] = r.lo.uw[0];
    d.uw[1] = r.hi.uw[0];
    d.uw[2] = r.lo.uw[2];
    d.uw[3] = r.hi.uw[2];
    return d;
}
// Halfword products: LO takes lanes 0,1,4,5 and HI lanes 2,3,6,7 of the eight products.
static inline HiLo128 pmulth(Reg128 s, Reg128 t, int mode, const HiLo128& acc, Reg128& rd) {
    HiLo128 r;
    static constexpr int dst[8] = {0, 1, 4, 5, 2, 3, 6, 7}; // lane -> word index over lo (0-3) and hi (4-7)
    for (int i = 0; i < 8; ++i) {
        int32_t p = static_cast<int32_t>(s.sh[i]) * t.sh[i];
        const int w = dst[i];
        const Reg128& a = w < 4 ? acc.lo : acc.hi;
        const int k = w & 3;
        if (mode > 0) p = static_cast<int32_t>(static_cast<uint32_t>(a.sw[k]) + static_cast<uint32_t>(p));
        if (mode < 0) p = static_cast<int32_t>(static_cast<uint32_t>(a.sw[k]) - static_cast<uint32_t>(p));
        (w < 4 ? r.lo : r.hi).sw[k] = p;
    }
    rd.uw[0] = r.lo.uw[0];
    rd.uw[1] = r.hi.uw[0];
    rd.uw[2] = r.lo.uw[2];
    rd.uw[3] = r.hi.uw[2];
    return r;
}
// Horizontal halfword products (PHMADH, PHMSBH).
static inline HiLo128 phmadh(Reg128 s, Reg128 t, bool subtract, Reg128& rd) {
    HiLo128 r;
    for (int i = 0; i < 4; ++i) {
        const int32_t hi_p = static_cast<int32_t>(s.sh[2 * i + 1]) * t.sh[2 * i + 1];
        const int32_t lo_p = static_cast<int32_t>(s.sh[2 * i]) * t.sh[2 * i];
        const int32_t v =
            static_cast<int32_t>(subtract ? static_cast<uint32_t>(hi_p) - static_cast<uint32_t>(lo_p)
                                          : static_cast<uint32_t>(hi_p) + static_cast<uint32_t>(lo_p));
        rd.sw[i] = v;
        Reg128& dst = (i & 1) ? r.hi : r.lo;
        const int k = (i >> 1) * 2;
        dst.sw[k] = v;
        dst.sw[k + 1] = subtract ? ~hi_p : hi_p; // the odd word keeps the upper product
    }
    return r;
}
static inline HiLo128 pdivw(Reg128 s, Reg128 t, HiLo128 acc, bool is_unsigned) {
    for (int i = 0; i < 2; ++i) {
        const HiLo q = is_unsigned ? divu(s.uw[2 * i], t.uw[2 * i]) : div(s.uw[2 * i], t.uw[2 * i]);
        acc.lo.sd[i] = q.lo;
        acc.hi.sd[i] = q.hi;
    }
    return acc;
}
static inline HiLo128 pdivbw(Reg128 s, Reg128 t) {
    HiLo128 r;
    const int16_t d = t.sh[0];
    for (int i = 0; i < 4; ++i) {
        const int32_t n = s.sw[i];
        if (d == 0) {
            r.lo.sw[i] = n >= 0 ? -1 : 1;
            r.hi.sw[i] = n;
        } else if (n == INT32_MIN && d == -1) {
            r.lo.sw[i] = INT32_MIN;
            r.hi.sw[i] = 0;
        } else {
            r.lo.sw[i] = n / d;
            r.hi.sw[i] = static_cast<int16_t>(n % d);
        }
    }
    return r;
}
static inline Reg128 pmfhl(const Reg128& lo, const Reg128& hi, int fmt) {
    Reg128 r;
    switch (fmt) {
    case 0: // LW
        r.uw[0] = lo.uw[0], r.uw[1] = hi.uw[0], r.uw[2] = lo.uw[2], r.uw[3] = hi.uw[2];
        break;
    case 1: // UW
        r.uw[0] = lo.uw[1], r.uw[1] = hi.uw[1], r.uw[2] = lo.uw[3], r.uw[3] = hi.uw[3];
        break;
    case 2: // SLW: saturate each 64-bit hi:lo pair to 32 bits
        for (int i = 0; i < 2; ++i) {
            const int64_t v =
                static_cast<int64_t>((static_cast<uint64_t>(hi.uw[2 * i]) << 32) | lo.uw[2 * i]);
            r.sd[i] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
        }
        break;
    case 3: // LH
        for (int i = 0; i < 2; ++i) {
            r.uh[4 * i + 0] = lo.uh[4 * i + 0];
            r.uh[4 * i + 1] = lo.uh[4 * i + 2];
            r.uh[4 * i + 2] = hi.uh[4 * i + 0];
            r.uh[4 * i + 3] = hi.uh[4 * i + 2];
        }
        break;
    default: // SH: saturate each word to a halfword
        for (int i = 0; i < 2; ++i) {
            r.sh[4 * i + 0] = sat<int16_t>(lo.sw[2 * i], -32768, 32767);
            r.sh[4 * i + 1] = sat<int16_t>(lo.sw[2 * i + 1], -32768, 32767);
            r.sh[4 * i + 2] = sat<int16_t>(hi.sw[2 * i], -32768, 32767);
            r.sh[4 * i + 3] = sat<int16_t>(hi.sw[2 * i + 1], -32768, 32767);
        }
        break;
    }
    return r;
}

#undef KIRO_LANES

} // namespace kiro_guest
