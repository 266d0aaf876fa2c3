// The FPU's fast unit under its clamp settings against a model of its rules written here on the host's
// SSE scalar operations: every arithmetic word under each clamp mode and several control words, over
// operands at the exponent-255 edge, denormals, zeros and close exponents; and the unit's edge cases by
// value. Without the recompiler's option the words keep the interpreter's results.
#include "tests/core/x86/ee_rec_fixture.h"

#include "common/Config.h"

#include <cstdio>
#include <random>
#include <string>

#include <immintrin.h>

namespace {
using namespace ee_rec_test;

constexpr u32 kFs = 1, kFt = 2, kFd = 3, kFdSentinel = 0x5EEDF00D;
constexpr u32 kPosMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF, kSign = 0x80000000;
constexpr u32 kInvalid = 0x20040, kDivide = 0x10020, kCondition = 0x800000;

struct Op {
    const char* name;
    u32 funct;
};
constexpr Op kOps[] = {{"ADD", 0},    {"SUB", 1},    {"MUL", 2},   {"DIV", 3},   {"SQRT", 4},  {"RSQRT", 22},
                       {"ADDA", 24},  {"SUBA", 25},  {"MULA", 26}, {"MADD", 28}, {"MSUB", 29}, {"MADDA", 30},
                       {"MSUBA", 31}, {"MAX", 40},   {"MIN", 41},  {"ABS", 5},   {"NEG", 7},   {"CEQ", 50},
                       {"CLT", 52},   {"CLE", 54}};
u32 op_index(const char* name) {
    for (u32 i = 0; i < std::size(kOps); i++)
        if (std::string(kOps[i].name) == name) return i;
    return 0;
}

struct Case {
    u32 fs, ft, acc, fcr31;
};
struct Result {
    u32 fd, acc, fcr31;
    bool operator==(const Result&) const = default;
};
struct Mode {
    const char* name;
    bool overflow, extra;
};
constexpr Mode kModes[] = {{"none", false, false}, {"overflow", true, false}, {"extra", true, true},
                           {"extra alone", false, true}};

// The host's scalar SSE operations on lane 0, under the MXCSR in force. Kept out of line so that the
// compiler neither folds them nor moves them across a change of the control word.
template <typename F>
[[gnu::noinline]] u32 sse(u32 a, u32 b, F f) {
    const __m128 x = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(a)));
    const __m128 y = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(b)));
    return static_cast<u32>(_mm_cvtsi128_si32(_mm_castps_si128(f(x, y))));
}
u32 add(u32 a, u32 b) { return sse(a, b, [](__m128 x, __m128 y) { return _mm_add_ss(x, y); }); }
u32 sub(u32 a, u32 b) { return sse(a, b, [](__m128 x, __m128 y) { return _mm_sub_ss(x, y); }); }
u32 mul(u32 a, u32 b) { return sse(a, b, [](__m128 x, __m128 y) { return _mm_mul_ss(x, y); }); }
u32 div(u32 a, u32 b) { return sse(a, b, [](__m128 x, __m128 y) { return _mm_div_ss(x, y); }); }
u32 min(u32 a, u32 b) { return sse(a, b, [](__m128 x, __m128 y) { return _mm_min_ss(x, y); }); }
u32 max(u32 a, u32 b) { return sse(a, b, [](__m128 x, __m128 y) { return _mm_max_ss(x, y); }); }
u32 root(u32 a) { return sse(a, 0, [](__m128 x, __m128) { return _mm_sqrt_ss(x); }); }
bool is_zero(u32 a) {
    return sse(a, 0, [](__m128 x, __m128 z) { return _mm_cmpeq_ss(x, _mm_xor_ps(z, z)); }) != 0;
}
template <typename F>
[[gnu::noinline]] bool holds(u32 a, u32 b, F f) {
    return f(_mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(a))),
             _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(b)))) != 0;
}

// Exponent-255 patterns to the largest finite value of their sign.
u32 int_clamp(u32 v) {
    const s32 s = std::min(static_cast<s32>(v), static_cast<s32>(kPosMax));
    return std::min(static_cast<u32>(s), kNegMax);
}
u32 float_clamp(u32 v) { return max(min(v, kPosMax), kNegMax); }

// The PS2 adder: the operand of the smaller exponent loses its low (difference - 1) bits, or all but its
// sign from a difference of 25.
void drop(u32& v, int d) { v &= d >= 25 ? kSign : 0xFFFFFFFFu << (d - 1); }
void align(u32& a, u32& b) {
    const int d = static_cast<int>((a >> 23) & 0xFF) - static_cast<int>((b >> 23) & 0xFF);
    if (d > 0) drop(b, d);
    if (d < 0) drop(a, -d);
}
u32 ps2_add(u32 a, u32 b) {
    align(a, b);
    return add(a, b);
}
u32 ps2_sub(u32 a, u32 b) {
    align(a, b);
    return sub(a, b);
}
u32 signed_max(u32 sign) { return (sign & kSign) | kPosMax; }

struct Settings {
    Mode mode;
    u32 fpu, div;
    bool mul_fix;
};

Result model(u32 op, const Case& c, const Settings& s) {
    const bool o = s.mode.overflow, x = s.mode.extra, both = o && x;
    Result r{kFdSentinel, c.acc, c.fcr31};
    u32 a = c.fs, b = c.ft;
    const std::string name = kOps[op].name;
    u32& out = name.back() == 'A' ? r.acc : r.fd; // the accumulator forms
    _mm_setcsr(s.fpu);
    if (name == "ADD" || name == "ADDA" || name == "SUB" || name == "SUBA" || name == "MUL" || name == "MULA") {
        if (both) a = int_clamp(a), b = int_clamp(b);
        if (name[0] == 'A') out = ps2_add(a, b);
        if (name[0] == 'S') out = ps2_sub(a, b);
        if (name[0] == 'M') out = s.mul_fix && a == 0x3E800000 && b == 0x40490FDB ? 0x3F490FDA : mul(a, b);
        if (o) out = float_clamp(out);
    } else if (name == "MAX" || name == "MIN") {
        if (o) a = int_clamp(a), b = int_clamp(b);
        out = name == "MAX" ? max(a, b) : min(a, b);
    } else if (name == "DIV") {
        _mm_setcsr(s.div);
        r.fcr31 &= ~0x30000u;
        if (is_zero(b)) {
            r.fcr31 |= is_zero(a) ? kInvalid : kDivide;
            out = signed_max(a ^ b);
        } else {
            if (both) a = int_clamp(a), b = int_clamp(b);
            out = div(a, b);
            if (o) out = float_clamp(out);
        }
    } else if (name == "SQRT") {
        _mm_setcsr(s.fpu & ~0x6000u);
        r.fcr31 &= ~0x30000u;
        if (b & kSign) r.fcr31 |= kInvalid, b &= ~kSign;
        if (o) b = min(b, kPosMax);
        out = root(b);
        if (both) out = float_clamp(out);
    } else if (name == "RSQRT") {
        r.fcr31 &= ~0x30000u;
        if (b & kSign) r.fcr31 |= kInvalid, b &= ~kSign;
        if (is_zero(b)) {
            r.fcr31 |= is_zero(a) ? kInvalid : kDivide;
            out = signed_max(a);
        } else {
            if (x) b = min(b, kPosMax);
            if (both) a = int_clamp(a);
            out = div(a, root(b));
            if (o) out = float_clamp(out);
        }
    } else if (name.starts_with("MADD") || name.starts_with("MSUB")) {
        if (both) a = int_clamp(a), b = int_clamp(b);
        u32 product = mul(a, b), accumulator = c.acc;
        if (both) product = float_clamp(product), accumulator = float_clamp(accumulator);
        out = name[1] == 'A' ? ps2_add(product, accumulator) : ps2_sub(accumulator, product);
        if (o) out = float_clamp(out);
    } else if (name == "ABS") {
        out = a & ~kSign;
        if (o) out = min(out, kPosMax);
    } else if (name == "NEG") {
        out = int_clamp(a ^ kSign);
    } else {
        a = int_clamp(a), b = int_clamp(b);
        const bool yes = name == "CEQ"   ? holds(a, b, [](__m128 p, __m128 q) { return _mm_ucomieq_ss(p, q); })
                         : name == "CLT" ? holds(a, b, [](__m128 p, __m128 q) { return _mm_ucomilt_ss(p, q); })
                                         : holds(a, b, [](__m128 p, __m128 q) { return _mm_ucomile_ss(p, q); });
        r.fcr31 = yes ? r.fcr31 | kCondition : r.fcr31 & ~kCondition;
    }
    return r;
}

class EeRecFpuClamp : public EeRec {
protected:
    void SetUp() override {
        saved_ = EmuConfig.Cpu;
        saved_fixes_ = EmuConfig.Gamefixes;
        EeRec::SetUp();
    }
    void TearDown() override {
        EmuConfig.Cpu = saved_;
        EmuConfig.Gamefixes = saved_fixes_;
        EeRec::TearDown();
    }
    // Every operation at its own place, compiled on the first run under the settings now set.
    void place_ops(const Settings& s, bool clamped = true) {
        EmuConfig.Cpu.Recompiler.fpuOverflow = s.mode.overflow;
        EmuConfig.Cpu.Recompiler.fpuExtraOverflow = s.mode.extra;
        EmuConfig.Cpu.FPUFPCR.bitmask = s.fpu;
        EmuConfig.Cpu.FPUDivFPCR.bitmask = s.div;
        EmuConfig.Gamefixes.Set(0, s.mul_fix);
        select(true, false);
        eeRecOptions.fpu_clamped = clamped;
        std::vector<u32> words;
        for (const Op& op : kOps) words.push_back(cop1_s(op.funct, kFt, kFs, kFd));
        place_fpu_words(words);
    }
    static Result run_case(u32 op, const Case& c) {
        fpuRegs.fpr[kFs] = c.fs;
        fpuRegs.fpr[kFt] = c.ft;
        fpuRegs.fpr[kFd] = kFdSentinel;
        fpuRegs.acc = c.acc;
        fpuRegs.fcr[31] = c.fcr31;
        run_fpu_word(op, EmuConfig.Cpu.FPUFPCR.bitmask);
        return {fpuRegs.fpr[kFd], fpuRegs.acc, fpuRegs.fcr[31]};
    }
    static Result model_case(u32 op, const Case& c, const Settings& s) {
        const u32 csr = _mm_getcsr();
        const Result r = model(op, c, s);
        _mm_setcsr(csr);
        return r;
    }
    ZamrixConfig::CpuOptions saved_;
    ZamrixConfig::GamefixOptions saved_fixes_;
};

// Exponents 0 (zeros and denormals), 1, the middle, 253-255 (the IEEE infinities and NaNs), with the
// mantissa at its ends.
u32 edge_operand(std::mt19937& r) {
    static constexpr u32 exponents[] = {0, 1, 2, 24, 25, 26, 100, 126, 127, 128, 129, 150, 200, 253, 254, 255};
    static constexpr u32 mantissas[] = {0, 1, 2, 0x400000, 0x3FFFFF, 0x7FFFFE, 0x7FFFFF, 0x000FFF, 0x7FF000};
    const u32 sign = (r() & 1) << 31;
    const u32 e = r() % 4 == 0 ? r() % 256 : exponents[r() % std::size(exponents)];
    const u32 m = r() % 3 == 0 ? r() & 0x7FFFFF : mantissas[r() % std::size(mantissas)];
    return sign | e << 23 | m;
}
Case random_case(std::mt19937& r) {
    Case c{edge_operand(r), edge_operand(r), edge_operand(r), 0};
    // Exponents close to each other for the adder's alignment, 0.25 and pi for the multiply fix.
    if (r() % 4 == 0) c.ft = (c.fs & 0x7F800000) ^ (r() & 0x8F7FFFFF);
    if (r() % 5 == 0) c.acc = (c.fs & 0x7F800000) ^ (r() & 0x8F7FFFFF);
    if (r() % 8 == 0) c.fs = 0x3E800000, c.ft = 0x40490FDB;
    c.fcr31 = static_cast<u32>(r()) & 0x0183F07Bu;
    return c;
}

std::string hex(u32 v) {
    char t[12];
    std::snprintf(t, sizeof t, "%08x", v);
    return t;
}
std::string describe(const Settings& s, u32 op, const Case& c) {
    return std::string(s.mode.name) + " " + hex(s.fpu) + "/" + hex(s.div) + (s.mul_fix ? " fix " : " ") +
           kOps[op].name + " fs " + hex(c.fs) + " ft " + hex(c.ft) + " acc " + hex(c.acc) + " fcr31 " + hex(c.fcr31);
}

TEST_F(EeRecFpuClamp, EveryModeAgreesWithTheModelOnEdgeOperands) {
    // The console's control words (toward zero, denormals flushed; the divider to nearest), round to
    // nearest with denormals kept, and upward with denormals kept for the FPU and flushed for the divider.
    const std::pair<u32, u32> control_words[] = {{0xFFC0, 0x9FC0}, {0x1F80, 0x1F80}, {0x5F80, 0x9FC0}};
    u32 differ = 0, count = 0;
    for (const Mode& mode : kModes) {
        for (const auto& [fpu, div] : control_words) {
            const Settings s{mode, fpu, div, (fpu & 0x4000) != 0};
            place_ops(s);
            std::mt19937 r(fpu * 7 + div + mode.overflow * 3 + mode.extra);
            for (u32 op = 0; op < std::size(kOps); op++) {
                for (u32 i = 0; i < 250; i++) {
                    const Case c = random_case(r);
                    const Result got = run_case(op, c), want = model_case(op, c, s);
                    count++;
                    if (got == want) continue;
                    if (++differ <= 10)
                        ADD_FAILURE() << describe(s, op, c) << ": fd " << hex(got.fd) << " acc " << hex(got.acc)
                                      << " fcr31 " << hex(got.fcr31) << ", the model: fd " << hex(want.fd)
                                      << " acc " << hex(want.acc) << " fcr31 " << hex(want.fcr31);
                }
            }
        }
    }
    EXPECT_EQ(differ, 0u) << "of " << count << " cases";
}

// The unit's edge cases by value, under the console's control words and the overflow clamp.
TEST_F(EeRecFpuClamp, EdgeCasesByValue) {
    const Settings s{kModes[1], 0xFFC0, 0x9FC0, true};
    place_ops(s);
    struct Expect {
        const char* op;
        Case in;
        u32 out, fcr31;
    };
    const Expect cases[] = {
        {"ADD", {0x3F800000, 0x30800000, 0, 0}, 0x3F800000, 0},          // 1 + 2^-30 is 1
        {"SUB", {0x3F800000, 0x30800000, 0, 0}, 0x3F800000, 0},          // and 1 - 2^-30 as well
        {"ADD", {0x3F800000, 0x3F000001, 0, 0}, 0x3FC00000, 0},          // 0.5's last bit dropped
        {"ADD", {0x4B000000, 0x3F800001, 0, 0}, 0x4B000001, 0},          // 23 apart: 22 bits dropped
        {"ADD", {0x7F800000, 0x3F800000, 0, 0}, kPosMax, 0},             // an infinity clamped as a result
        {"MUL", {0x3E800000, 0x40490FDB, 0, 0}, 0x3F490FDA, 0},          // the multiply fix
        {"MUL", {0x40490FDB, 0x3E800000, 0, 0}, 0x3F490FDB, 0},          // only in that order
        {"MADD", {0x3E800000, 0x40490FDB, 0, 0}, 0x3F490FDB, 0},         // and never in MADD
        {"DIV", {0x00000000, 0x00000000, 0, 0}, kPosMax, kInvalid},      // 0/0
        {"DIV", {0x80000000, 0x00000000, 0, 0}, kNegMax, kInvalid},      // -0/+0
        {"DIV", {0x3F800000, 0x00000000, 0, 0}, kPosMax, kDivide},       // 1/0
        {"DIV", {0xBF800000, 0x00000000, 0, 0x30000}, kNegMax, kDivide}, // -1/+0, the non-sticky bits cleared
        {"SQRT", {0, 0xC0800000, 0, 0}, 0x40000000, kInvalid},           // sqrt(-4) is 2
        {"RSQRT", {0x3F800000, 0x40800000, 0, 0x30000}, 0x3F000000, 0},  // 1/sqrt(4)
        {"NEG", {0x7F800000, 0, 0, 0}, kNegMax, 0},                      // NEG always clamps
        {"ABS", {0xFFC00000, 0, 0, 0}, kPosMax, 0},                      // a NaN's magnitude limited
        {"CEQ", {0x00000000, 0x80000000, 0, 0}, kFdSentinel, kCondition}, // +0 equals -0
        {"CLT", {0x7FC00000, 0x3F800000, 0, kCondition}, kFdSentinel, 0}, // +max is not below 1
        {"ADD", {0x3F800000, 0x3F800000, 0, 0xC000}, 0x40000000, 0xC000}, // O and U left alone
    };
    for (const Expect& e : cases) {
        const u32 op = op_index(e.op);
        const Result got = run_case(op, e.in);
        EXPECT_EQ(got.fd, e.out) << e.op << " " << hex(e.in.fs) << " " << hex(e.in.ft);
        EXPECT_EQ(got.fcr31, e.fcr31) << e.op << " " << hex(e.in.fs) << " " << hex(e.in.ft);
    }
}

// Without the option the clamp settings change nothing: the words keep the interpreter's results.
TEST_F(EeRecFpuClamp, WithoutTheOptionTheConsoleArithmeticStays) {
    EXPECT_FALSE(EeRecOptions{}.fpu_clamped);
    const Settings s{kModes[2], 0xFFC0, 0x9FC0, false};
    std::mt19937 r(5);
    std::vector<Case> cases(200);
    for (Case& c : cases) c = random_case(r);
    std::vector<Result> interpreted;
    place_ops(s, false);
    intSelect();
    for (u32 op = 0; op < std::size(kOps); op++)
        for (const Case& c : cases) interpreted.push_back(run_case(op, c));
    place_ops(s, false);
    u32 at_case = 0, differ = 0;
    for (u32 op = 0; op < std::size(kOps); op++)
        for (const Case& c : cases) differ += !(run_case(op, c) == interpreted[at_case++]);
    EXPECT_EQ(differ, 0u);
}

} // namespace
