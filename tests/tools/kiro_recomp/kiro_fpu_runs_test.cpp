// Runs of FPU instructions in recompiled guest loops against the console's rules taken one operation at a
// time from their complete (slow) forms: results, FCR31's flags and the compare condition, at the edges of
// the fast paths. Quotients, roots and the accumulator's steps come from the operations' own bit forms,
// which the rules tests check.
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"
#include "sdk/r5900/kiro_ops.h"
#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kiro_guest;

constexpr uint32_t kIn = 0x01000000, kOut = 0x01100000, kAccOut = 0x01200000;
constexpr uint32_t kCondition = 1u << 23, kStored = 0x0083C078u, kSet = 0x01000001u;
constexpr uint32_t kInvalid = 0x20040u, kDivide = 0x10020u, kInvalidOrDivide = 0x30000u;

std::string hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

// FCR31 as the operations one by one leave it.
struct Model {
    uint32_t fcr31 = 0;
    uint32_t step(uint32_t (*op)(uint32_t, uint32_t, uint32_t&), uint32_t a, uint32_t b) {
        uint32_t flags;
        const uint32_t r = op(a, b, flags);
        fcr31 = (fcr31 & ~kFpuOverUnder) | flags;
        return r;
    }
    // I and D as a quotient leaves them.
    uint32_t divide(uint32_t a, uint32_t b) {
        fcr31 &= ~kInvalidOrDivide;
        if (fpu_exponent(b) == 0) fcr31 |= fpu_exponent(a) == 0 ? kInvalid : kDivide;
        return fpu_div(a, b);
    }
    // ACC and the mark of an ACC that overflowed.
    uint32_t acc = 0;
    bool acc_overflowed = false;
    void to_acc(uint32_t (*op)(uint32_t, uint32_t, uint32_t&), uint32_t a, uint32_t b) {
        acc = step(op, a, b);
        acc_overflowed = (fcr31 & kFpuOverUnder) == (kFpuOverflow & kFpuOverUnder);
    }
    uint32_t madd(uint32_t a, uint32_t b, bool sub) {
        bool unused;
        return fpu_madd_slow(acc, acc_overflowed, a, b, sub, fcr31, unused);
    }
    void madda(uint32_t a, uint32_t b, bool sub) {
        acc = fpu_madd_slow(acc, acc_overflowed, a, b, sub, fcr31, acc_overflowed);
    }
    uint32_t sqrt(uint32_t b) { return fpu_sqrt_slow_fcr31(b, fcr31); }
    uint32_t rsqrt(uint32_t a, uint32_t b) { return fpu_rsqrt_slow_fcr31(a, b, fcr31); }
    // ABS.S and NEG.S clear O and U.
    uint32_t sign_change(uint32_t r) {
        fcr31 &= ~kFpuOverUnder;
        return r;
    }
    uint32_t stored() const { return (fcr31 & kStored) | kSet; }
    uint32_t compare(bool c) {
        fcr31 = c ? fcr31 | kCondition : fcr31 & ~kCondition;
        return (fcr31 & kStored) | kSet;
    }
};

// The rules of the dot-product loops over entries of `passes` pairs (a, b): FCR31 and the sum before each
// pass, and after each entry's loop FCR31, the sum and what the entry stores (the sum, its last product and
// FCR31, which CTC1 then sets to 0).
struct DotRules {
    std::vector<uint32_t> fcr31_before, sum_before, fcr31_after, sum_after, stored;
    DotRules(const std::vector<uint32_t>& pairs, uint32_t entries, uint32_t passes) {
        Model m;
        for (uint32_t e = 0; e < entries; ++e) {
            uint32_t sum = 0, product = 0;
            for (uint32_t k = 0; k < passes; ++k) {
                fcr31_before.push_back(m.fcr31);
                sum_before.push_back(sum);
                const size_t at = 2 * (e * passes + k);
                product = m.step(fpu_mul_slow, pairs[at], pairs[at + 1]);
                sum = m.step(fpu_add_slow, sum, product);
            }
            fcr31_after.push_back(m.fcr31);
            sum_after.push_back(sum);
            stored.insert(stored.end(), {sum, product, m.stored()});
            m.fcr31 = kSet; // CTC1 of 0
        }
    }
};

// The words f_runs stores for one group (a, b, c, d), FCR31 in m as the steps leave it.
std::vector<uint32_t> runs_row(Model& m, const uint32_t* e) {
    const uint32_t a = e[0], b = e[1], c = e[2], d = e[3];
    const uint32_t p = m.step(fpu_mul_slow, a, b), s = m.step(fpu_add_slow, p, c),
                   t = m.step(fpu_add_slow, s, d ^ 0x80000000u), square = m.step(fpu_mul_slow, t, t);
    const uint32_t q = m.divide(a, s);
    const uint32_t after_lt = m.compare(fpu_lt(t, c)), after_eq = m.compare(fpu_eq(s, d)),
                   after_le = m.compare(fpu_le(p, a));
    return {p, s, t, square, after_lt, after_eq, after_le, q};
}

// The words f_acc_runs stores for one group, ACC and FCR31 in m as the steps leave them.
std::vector<uint32_t> acc_row(Model& m, const uint32_t* e) {
    const uint32_t a = e[0], b = e[1], c = e[2], d = e[3];
    const uint32_t p = m.step(fpu_mul_slow, a, b), s = m.step(fpu_add_slow, p, c),
                   t = m.step(fpu_add_slow, s, d ^ 0x80000000u);
    m.madda(a, b, false);
    const uint32_t f10 = m.madd(c, d, true);
    m.madda(t, d, true);
    const uint32_t f11 = m.madd(0, 0, false), after_acc = m.stored();
    m.to_acc(fpu_add_slow, a, c);
    const uint32_t f12 = m.madd(b, d, false);
    m.to_acc(fpu_add_slow, p, s ^ 0x80000000u);
    const uint32_t f13 = m.madd(a, b, false);
    m.to_acc(fpu_mul_slow, t, t);
    m.madda(p, s, false);
    const uint32_t root = m.sqrt(s), after_sqrt = m.stored();
    const uint32_t rroot = m.rsqrt(a, t), after_rsqrt = m.stored();
    const uint32_t magnitude = m.sign_change(fpu_abs(t)), negated = m.sign_change(fpu_neg(s));
    const uint32_t word = fpu_cvt_w_s(s);
    const uint32_t f19 = m.step(fpu_add_slow, magnitude, negated), f20 = m.step(fpu_mul_slow, root, rroot),
                   f21 = m.step(fpu_add_slow, f10, f12), f22 = m.step(fpu_mul_slow, word, b);
    return {f10,     f11,  f12, f13, root, rroot,     magnitude,  negated,    word,
            f19,     f20,  f21, f22, after_acc, after_sqrt, after_rsqrt, m.stored()};
}

TEST(FpuRuns, StepsAtTheEdgesFollowTheRulesOneByOne) {
    struct Case {
        const char* what;
        uint32_t a, b, c, d;
    };
    const Case cases[] = {
        {"ordinary", 0x3FC00000, 0x40000000, 0x3E800000, 0x40400000},
        {"zeros of both signs", 0x80000000, 0x3F800000, 0x80000000, 0x00000000},
        {"denormal operands read as zeros", 0x00000001, 0x3F800000, 0x807FFFFF, 0x00400000},
        {"denormals compare as zeros", 0x00000005, 0x3F800000, 0x80000000, 0x00000003},
        {"exponent 255 compares as a number", 0x7FFFFFFF, 0x3F800000, 0xFF800000, 0x7F800001},
        {"exponent 255 values compare by their mantissas", 0x7FC00000, 0x3F400000, 0x00000000, 0x7F900000},
        {"ordinary after flushes", 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
        {"the largest finite sums into exponent 255", 0x7F7FFFFF, 0x3F800000, 0x7F7FFFFF, 0xFF7FFFFF},
        {"a product clamps, then the sum of the clamped value", 0x7F000000, 0x40800000, 0xFF7FFFFF,
         0x3F800000},
        {"flags clear again after a clamp", 0x40000000, 0x40000000, 0x3F800000, 0x3F800000},
        {"a product flushes, then a difference below the smallest normal", 0x00800000, 0x3F000000, 0x00800001,
         0x00800000},
        {"a square past the largest exponent", 0x60000000, 0x3F800000, 0x00000000, 0x00000000},
        {"a square of exponent 255", 0x5F800000, 0x3F800000, 0x00000000, 0x00000000},
        {"exponent 255 operands as numbers", 0x7F800000, 0x3F800000, 0x7F800000, 0xFFFFFFFF},
        {"24 exponents apart, opposite signs", 0x3F800000, 0x3F800000, 0xB3800001, 0x3F800000},
        {"25 exponents apart, opposite signs: the smaller is dropped", 0x3F800000, 0x3F800000, 0xB3000001,
         0x33000001},
        {"26 exponents apart, the same sign", 0x3F800001, 0x3F800000, 0x32800001, 0xB2800001},
        {"cancellation gives +0", 0x3F800000, 0x3F800000, 0xBF800000, 0x00000000},
        {"-0 minus +0 stays -0", 0x80000000, 0x3F800000, 0x80000000, 0x00000000},
        {"a product of exponent 1 from exponents 2 and 126", 0x01000000, 0x3F000000, 0x00800000, 0x80800000},
        {"a quotient of exponent 255", 0x7F000000, 0x00800000, 0xBF200000, 0x00000000},
        {"a quotient past the largest value", 0x7F7FFFFF, 0x00800000, 0xC079999A, 0x00000000},
        {"a quotient below the smallest normal", 0x00800000, 0x3F800000, 0x4B800000, 0x00000000},
        {"a quotient just at the smallest normal", 0x01000000, 0x3F800000, 0x3FFFFFFF, 0x00000000},
        {"zero over zero", 0x00000000, 0x3F800000, 0x00000000, 0x00000000},
        {"denormals into the accumulator", 0x00000001, 0x807FFFFF, 0x00400000, 0x3F800000},
        {"zeros of both signs into the accumulator", 0x80000000, 0x00000000, 0x80000000, 0x80000000},
        {"the largest finite accumulated", 0x7F7FFFFF, 0x3F800000, 0x7F7FFFFF, 0x3F800000},
        {"exponent 255 into the accumulator and the roots", 0x7F800000, 0x3F800000, 0xFFFFFFFF, 0x3F800000},
        {"products past the largest value in the accumulate", 0x7F000000, 0x40000000, 0x7F000000, 0x40000000},
        {"an accumulator that overflowed, then ordinary steps", 0x3F800000, 0x40000000, 0x3F000000,
         0x3E800000},
        {"products below the smallest normal in the accumulate", 0x00800000, 0x3F000000, 0x00800000,
         0x3F000000},
        {"negative roots", 0xBF800000, 0x40000000, 0xC0800000, 0x3F800000},
        {"a root of the smallest normal and roots past 2^31", 0x00800000, 0x3F800000, 0x4F000000, 0x00800000},
        {"a zero product plus a number keeps the number", 0x00000000, 0x3F800000, 0x3FC00000, 0x3F800000},
        {"a number plus a zero keeps the number", 0x3FC00000, 0x40000000, 0x80000000, 0x00000000},
        {"ordinary at the end", 0xC0A00000, 0x3E000000, 0x41200000, 0xC1200000},
    };
    // Four times over, so that the loop passes its checkpoints: with a deadline of 0 every one of them leaves
    // and resumes at the head, with FCR31 as the passes left it.
    constexpr size_t kRounds = 4, n = kRounds * (sizeof cases / sizeof cases[0]);
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i % (n / kRounds)];
        const uint32_t at = kIn + 16 * static_cast<uint32_t>(i);
        h.write32(at, c.a);
        h.write32(at + 4, c.b);
        h.write32(at + 8, c.c);
        h.write32(at + 12, c.d);
    }
    for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) {
        SCOPED_TRACE(deadline);
        h.block().deadline = deadline;
        h.ctx().fcr31 = 0;
        const uint64_t before = h.dispatches;
        h.call("f_runs", {kIn, kOut, n});
        if (deadline == 0) {
            EXPECT_GT(h.dispatches, before) << "the loop left and resumed";
        }
        Model m;
        for (size_t i = 0; i < n; ++i) {
            const Case& c = cases[i % (n / kRounds)];
            SCOPED_TRACE(c.what);
            const uint32_t group[4] = {c.a, c.b, c.c, c.d};
            const std::vector<uint32_t> want = runs_row(m, group);
            for (uint32_t k = 0; k < 8; ++k)
                EXPECT_EQ(hex(want[k]), hex(h.read32(kOut + 32 * static_cast<uint32_t>(i) + 4 * k)))
                    << "word " << k << " of row " << i;
        }
        EXPECT_EQ(hex(m.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the loop";

        h.ctx().fcr31 = 0;
        h.call("f_acc_runs", {kIn, kAccOut, n});
        Model a;
        a.to_acc(fpu_mul_slow, 0, 0);
        for (size_t i = 0; i < n; ++i) {
            const Case& c = cases[i % (n / kRounds)];
            SCOPED_TRACE(c.what);
            const uint32_t group[4] = {c.a, c.b, c.c, c.d};
            const std::vector<uint32_t> want = acc_row(a, group);
            for (uint32_t k = 0; k < 17; ++k)
                EXPECT_EQ(hex(want[k]), hex(h.read32(kAccOut + 68 * static_cast<uint32_t>(i) + 4 * k)))
                    << "word " << k << " of row " << i;
        }
        EXPECT_EQ(hex(a.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the accumulator loop";
        EXPECT_EQ(hex(a.acc), hex(bit_cast<uint32_t>(h.ctx().fpu_acc))) << "ACC after the accumulator loop";
    }
}

// A loop whose checked copy counts its passes holds FCR31 in a local: the context must see the flags of the
// steps at the loop's end, at every checkpoint (leaving or going on) and at a fault in the middle of a pass.
TEST(FpuRuns, ALoopThatHoldsFcr31InALocalLeavesItAsItsStepsDo) {
    // Products and sums past the largest value, below the smallest normal, of exponent 255, of zeros and
    // ordinary ones, so that the entries end on clamped, flushed and ordinary steps.
    const uint32_t values[] = {0x3FC00000, 0xC0000000, 0x3E800000, 0x40400000, 0x7F000000, 0x40800000, 0x00800000,
                               0x3F000000, 0x7F7FFFFF, 0x00000001, 0x80000000, 0x7F800000, 0x1F800000, 0x9F800000};
    constexpr uint32_t kEntries = 24, kPasses = 40, kOverflow = 12;
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    std::vector<uint32_t> pairs;
    for (uint32_t seed = 7; pairs.size() < 2 * kEntries * kPasses;) {
        seed = seed * 1664525u + 1013904223u;
        pairs.push_back(values[(seed >> 16) % (sizeof values / sizeof values[0])]);
    }
    // Two entries end on a product that clamps, then on one that flushes, each added to an ordinary sum.
    pairs[2 * (kPasses - 1)] = 0x7F000000, pairs[2 * (kPasses - 1) + 1] = 0x40800000;
    pairs[2 * (2 * kPasses - 1)] = 0x00800000, pairs[2 * (2 * kPasses - 1) + 1] = 0x3F000000;
    for (size_t i = 0; i < pairs.size(); ++i) h.write32(kIn + 4 * static_cast<uint32_t>(i), pairs[i]);
    const DotRules rules(pairs, kEntries, kPasses);
    const std::vector<uint32_t>&fcr31_before = rules.fcr31_before, &sum_before = rules.sum_before,
                               &stored = rules.stored;
    const uint32_t add_at = h.symbol("f_dot_runs") + 16;
    for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
        SCOPED_TRACE(deadline ? "checkpoints go on" : "checkpoints leave and resume");
        h.block().deadline = deadline;
        h.ctx().fcr31 = 0;
        h.exceptions.clear();
        h.call("f_dot_runs", {kIn, kOut, kEntries, kPasses, 0, 0});
        EXPECT_TRUE(h.exceptions.empty());
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(hex(stored[i]), hex(h.read32(kOut + 4 * static_cast<uint32_t>(i))))
                << "word " << i % 3 << " of entry " << i / 3;
        EXPECT_EQ(hex(kSet), hex(h.ctx().fcr31));
        // The add before the product traps in the chosen pass: the first, before and after the first
        // checkpoint, the last of an entry, one in a later entry.
        for (uint32_t pass : {0u, 5u, 37u, kPasses - 1, 3 * kPasses + 17}) {
            SCOPED_TRACE("a fault in pass " + std::to_string(pass));
            h.ctx().fcr31 = 0;
            h.exceptions.clear();
            h.call("f_dot_runs", {kIn, kOut, kEntries, kPasses, uint64_t(0x7FFFFFFF - pass), 1});
            EXPECT_EQ(std::vector<uint32_t>{kOverflow}, h.exceptions);
            EXPECT_EQ(add_at, h.ctx().cop0_epc);
            EXPECT_EQ(hex(fcr31_before[pass]), hex(h.ctx().fcr31));
            EXPECT_EQ(hex(sum_before[pass]), hex(bit_cast<uint32_t>(h.ctx().f[0])));
        }
    }
}

// A loop copy that can neither fault nor reach the host between its checkpoints leaves O and U alone on the
// fast path of its last step that writes them; the flags the loop leaves must still be those of its last
// pass: clear after a slow step set them and fast passes followed (the sticky copies set), set where the
// last pass's sum set them, clear again where a product's flags were overwritten by a fast sum, and so in the
// entry after one that ended set. Seen after the loop, at checkpoints that leave and at a fault after the
// loop; zero products of either sign in either position among the passes.
TEST(FpuRuns, AQuietLoopLeavesTheFlagsOfItsLastPass) {
    constexpr uint32_t kPasses = 40, kOverflow = 12;
    struct Pass {
        uint32_t at, a, b;
    };
    struct Entry {
        const char* what;
        std::vector<Pass> passes; // over ordinary ones; at ~0u: every pass not named after it
    };
    // A sum of 2^-126 + 2^-149 and -2^-126 flushes to zero (U); two products of 2^128 sum past the largest
    // value (O); a product clamps (O) or flushes (U) on its own.
    const Pass tiny{0, 0x00800001, 0x3F800000}, cancel{1, 0x80800000, 0x3F800000};
    const Pass big{0, 0x7F000000, 0x40000000}, product_clamps{0, 0x7F000000, 0x40800000},
        product_flushes{0, 0x00800000, 0x3F000000};
    auto at = [](Pass p, uint32_t pass) { return Pass{pass, p.a, p.b}; };
    const Pass zeros[] = {{~0u, 0x80000000, 0x3FC00000}, {~0u, 0x3FC00000, 0x00000000},
                          {~0u, 0x00000001, 0xC0000000}, {~0u, 0xBF800000, 0x807FFFFF}};
    const Entry entries[] = {
        {"ordinary passes", {}},
        {"zero products of either sign in either position",
         {at(zeros[0], 3), at(zeros[1], 17), at(zeros[2], 31), at(zeros[3], 32), at(zeros[0], kPasses - 1)}},
        {"the sum flushes in the second pass, fast passes follow", {tiny, cancel}},
        {"zero products, then the sum flushes in the last pass",
         {at(zeros[1], ~0u), at(tiny, kPasses - 2), at(cancel, kPasses - 1)}},
        {"a product flushes in the last pass, the sum keeps its value", {at(product_flushes, kPasses - 1)}},
        {"the sum flushes around the middle, fast passes follow",
         {at(zeros[3], ~0u), at(tiny, 30), at(cancel, 31), at({0, 0x3FC00000, 0x3E800000}, 32)}},
        {"the sum clamps in the last pass", {at(big, kPasses - 2), at(big, kPasses - 1)}},
        {"a product clamps in the last pass, the sum's slow path clears O", {at(product_clamps, kPasses - 1)}},
        {"zero products, then the sum flushes in the last pass, again",
         {at(zeros[2], ~0u), at(tiny, kPasses - 2), at(cancel, kPasses - 1)}},
        {"a product flushes in the middle, the sum keeps its value", {at(product_flushes, 20)}},
    };
    constexpr uint32_t kEntries = sizeof entries / sizeof entries[0];
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    std::vector<uint32_t> pairs;
    for (const Entry& e : entries) {
        std::vector<uint32_t> entry;
        for (uint32_t k = 0; k < kPasses; ++k)
            entry.insert(entry.end(), {0x3FC00000u + (k << 17), 0x3E800000u + (k << 16)});
        for (size_t i = 0; i < e.passes.size(); ++i) {
            const Pass& p = e.passes[i];
            const uint32_t from = p.at == ~0u ? 0 : p.at;
            const uint32_t to = p.at != ~0u ? p.at + 1 : i + 1 < e.passes.size() ? e.passes[i + 1].at : kPasses;
            for (uint32_t k = from; k < to; ++k) entry[2 * k] = p.a, entry[2 * k + 1] = p.b;
        }
        pairs.insert(pairs.end(), entry.begin(), entry.end());
    }
    for (size_t i = 0; i < pairs.size(); ++i) h.write32(kIn + 4 * static_cast<uint32_t>(i), pairs[i]);
    const DotRules rules(pairs, kEntries, kPasses);
    const std::vector<uint32_t>&stored = rules.stored, &fcr31_after = rules.fcr31_after, &sum_after = rules.sum_after;
    for (const char* function : {"f_quiet_dot_runs", "f_quiet_dot_runs_step_last"}) {
        SCOPED_TRACE(function);
        const uint32_t add_at = h.symbol(function) + 36;
        for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
            SCOPED_TRACE(deadline ? "checkpoints go on" : "checkpoints leave and resume");
            h.block().deadline = deadline;
            h.ctx().fcr31 = 0;
            h.exceptions.clear();
            const uint64_t before = h.dispatches;
            h.call(function, {kIn, kOut, kEntries, kPasses, 0, 0});
            if (deadline == 0) {
                EXPECT_GT(h.dispatches, before) << "the loop left and resumed";
            }
            EXPECT_TRUE(h.exceptions.empty());
            for (size_t i = 0; i < stored.size(); ++i) {
                SCOPED_TRACE(entries[i / 3].what);
                EXPECT_EQ(hex(stored[i]), hex(h.read32(kOut + 4 * static_cast<uint32_t>(i)))) << "word " << i % 3;
            }
            EXPECT_EQ(hex(kSet), hex(h.ctx().fcr31));
            // The add after an entry's loop traps: FCR31 and the sum as the loop left them.
            for (uint32_t e = 0; e < kEntries; ++e) {
                SCOPED_TRACE(std::string("a fault after the loop of: ") + entries[e].what);
                h.ctx().fcr31 = 0;
                h.exceptions.clear();
                h.call(function, {kIn, kOut, kEntries, kPasses, uint64_t(0x7FFFFFFF - e), 1});
                EXPECT_EQ(std::vector<uint32_t>{kOverflow}, h.exceptions);
                EXPECT_EQ(add_at, h.ctx().cop0_epc);
                EXPECT_EQ(hex(fcr31_after[e]), hex(h.ctx().fcr31));
                EXPECT_EQ(hex(sum_after[e]), hex(bit_cast<uint32_t>(h.ctx().f[0])));
            }
        }
    }
}

// A loop nest as gcc builds a matrix product's (every lane a dot product of A's row with a column of B, rows
// of 64 bytes): each step as the rules take it in the guest's order, on a copy of the memory the nest
// reads, so that a lane's store into the inputs reaches the lanes after it.
struct NestForm {
    const char* function;
    bool apart; // the product in f3, operands swapped, B loaded and stepped before A
    uint32_t step; // of out and B's column
};
struct NestRegisters {
    uint32_t v1, s2, a0, a1, a2, f0, f1, f2, f3, fcr31;
};
NestRegisters run_nest_rules(std::vector<uint32_t>& memory, uint32_t base, const NestForm& form, uint32_t a,
                             uint32_t b, uint32_t out, uint32_t lanes, uint32_t passes, uint32_t fcr31,
                             uint32_t f3) {
    auto word = [&](uint32_t address) -> uint32_t& { return memory.at((address - base) / 4); };
    Model m;
    m.fcr31 = fcr31;
    const uint32_t t2 = a, s1 = a + 4 * passes, t5 = lanes;
    uint32_t a0 = 0, a1 = out, a2 = b, v1 = 0, s2 = 0, f0 = 0, f1 = 0, f2 = 0;
    do {
        f0 = 0;
        s2 = a2;
        v1 = t2;
        do {
            f1 = word(v1);
            f2 = word(s2);
            v1 += 4;
            s2 += 64;
            uint32_t& product = form.apart ? f3 : f1;
            product = form.apart ? m.step(fpu_mul_slow, f2, f1) : m.step(fpu_mul_slow, f1, f2);
            f0 = form.apart ? m.step(fpu_add_slow, product, f0) : m.step(fpu_add_slow, f0, product);
        } while (v1 != s1);
        ++a0;
        word(a1) = f0;
        a2 += form.step;
        a1 += form.step;
    } while (a0 != t5);
    return {v1, s2, a0, a1, a2, f0, f1, f2, f3, m.fcr31};
}

uint32_t float_bits(float v) { return bit_cast<uint32_t>(v); }
// The benchmark's inputs: multiples of 1/16 in [0, 16) and of 1/32 in [-2, 6).
uint32_t mixed(uint32_t i) { return (i * 0x9E3779B1u) ^ (i * 0x85EBCA77u >> 13); }
uint32_t ordinary_a(uint32_t i) { return float_bits(static_cast<float>(mixed(i) & 0xFF) * 0.0625f); }
uint32_t ordinary_b(uint32_t i) { return float_bits(static_cast<float>((mixed(i) >> 8) & 0xFF) * 0.03125f - 2.0f); }

TEST(FpuRuns, DotProductNestsFollowTheRulesLaneByLane) {
    constexpr uint32_t kOne = 0x3F800000, kMinusZero = 0x80000000, kAll = 0x0183C079, kOverUnder = 0x0100C001;
    struct Values {
        const char* what;
        uint32_t (*a)(uint32_t k);             // A's word k
        uint32_t (*b)(uint32_t k, uint32_t c); // word c (0-15) of B's row k
        uint32_t fcr31 = kSet;                 // on the way in
    };
    const Values cases[] = {
        // A first word of 1/2 keeps the sums ordinary where a lane reads the one before it.
        {"ordinary values", [](uint32_t k) { return k == 0 ? 0x3F000000u : ordinary_a(k); },
         [](uint32_t k, uint32_t c) { return ordinary_b(16 * k + c); }},
        {"ordinary values, FCR31 entering with every flag set", [](uint32_t k) { return ordinary_a(k + 7); },
         [](uint32_t k, uint32_t c) { return ordinary_b(16 * k + c + 3); }, kAll},
        {"zeros of both signs in A and B, a zero first product into the +0 sum",
         [](uint32_t k) { return k % 3 == 0 ? (k % 2 ? kMinusZero : 0u) : ordinary_a(k); },
         [](uint32_t k, uint32_t c) {
             return (k + c) % 4 == 1 ? kMinusZero : (3 * k + c) % 5 == 0 ? 0u : ordinary_b(16 * k + c);
         }},
        {"a sum that flushes to -0, then -0 + -0",
         [](uint32_t k) { return k == 0 ? 0x80C00000u : k == 1 ? 0x00800000u : k % 2 ? kMinusZero : kOne; },
         [](uint32_t k, uint32_t c) {
             return k == 1 ? (c % 2 ? kOne : 0x3F000000u) : k >= 2 && k % 2 == 0 ? kMinusZero : kOne;
         }},
        {"sums that cancel exactly to +0", [](uint32_t k) { return k % 2 ? 0xBF800000u : kOne; },
         [](uint32_t k, uint32_t c) { return ordinary_b(16 * (k / 2) + c); }},
        {"sums 24 to 26 exponents apart with opposite signs: from 25 on the smaller is dropped",
         [](uint32_t k) { return k == 0 ? kOne : k % 2 ? 0x3F800001u : 0xBF800000u; },
         [](uint32_t k, uint32_t c) {
             const uint32_t small[] = {0xB3800000, 0xB3000001, 0xB2800000, 0x33000001, 0xB3000000};
             return k == 0 ? (kOne + c) | (c % 2) << 31 : small[(k + c) % 5];
         }},
        {"products and sums that clamp at the largest value",
         [](uint32_t k) { return k % 2 ? 0x7F000000u : 0x7E800000u; },
         [](uint32_t k, uint32_t c) {
             return (k + c) % 3 == 0 ? 0x40800000u : (k + c) % 3 == 1 ? 0x3FC00000u : 0xBF800000u;
         }},
        {"products and sums that flush below the smallest normal",
         [](uint32_t k) {
             const uint32_t v[] = {0x00800000, 0x80C00000, 0x00A00000, 0x80800000};
             return v[k % 4];
         },
         [](uint32_t k, uint32_t c) {
             const uint32_t v[] = {kOne, 0x3F000000, 0x3FC00000, 0xBF800000, 0x3FA00000};
             return v[mixed(16 * k + c) % 5];
         }},
        {"ordinary values but for a product that clamps and a denormal input",
         [](uint32_t k) { return k == 0 ? 0x3F000000u : ordinary_a(k); },
         [](uint32_t k, uint32_t c) {
             return k == 2 && c == 5 ? 0x7F7FFFFFu : k == 1 && c == 9 ? 0x00000007u : ordinary_b(16 * k + c);
         }},
        {"denormal bit patterns and exponent 255 values",
         [](uint32_t k) {
             const uint32_t v[] = {0x00000001, 0x807FFFFF, 0x7F800000, 0xFFFFFFFF,
                                   0x3F800000, 0x7FC00000, 0x00400000, 0xBF000000};
             return v[k % 8];
         },
         [](uint32_t k, uint32_t c) {
             const uint32_t v[] = {0x3F800000, 0x00000003, 0xFF800000, 0x3E800000,
                                   0x7F7FFFFF, 0x80000001, 0x40000000};
             return v[(5 * k + c) % 7];
         }},
        {"clamps and flushes, FCR31 entering with O and U",
         [](uint32_t k) { return k % 4 == 3 ? 0x00800000u : k % 2 ? 0x7F000000u : ordinary_a(k); },
         [](uint32_t k, uint32_t c) { return (k + c) % 2 ? 0x3F000000u : ordinary_b(16 * k + c); }, kOverUnder},
    };
    const NestForm forms[] = {{"f_dot_nest", false, 4}, {"f_dot_nest_apart", true, 4}, {"f_dot_nest_wide", false, 8}};
    struct Shape {
        uint32_t lanes, passes;
    };
    const Shape shapes[] = {{1, 1}, {3, 16}, {4, 1}, {5, 7}, {16, 16}, {63, 2}, {64, 16}, {65, 3}};
    // One window of memory holds A, B and a separate out area; the nest may store over either input.
    constexpr uint32_t kWindow = 0x01000000, kWindowBytes = 0x3000, kA = kWindow + 0x100, kB = kWindow + 0x400,
                       kApart = kWindow + 0x2000, kParameters = 0x01100000, kResults = 0x01100100;
    constexpr uint32_t kF3 = 0x3C00FFEE;
    // Where out lies: a base, then a lane's step further on.
    struct Out {
        const char* what;
        uint32_t base, lanes_on;
    };
    const Out outs[] = {{"out apart", kApart, 0},
                        {"out at the next lane's first word of B", kB, 1},
                        {"out at the next lane's word of B's second row", kB + 64, 1},
                        {"out over A", kA, 0}};
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (const Values& values : cases)
        for (const NestForm& form : forms)
            for (const Shape& shape : shapes)
                for (const Out& where : outs)
                    for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) {
                        const uint32_t out = where.base + where.lanes_on * form.step;
                        SCOPED_TRACE(std::string(values.what) + "; " + form.function + ", " +
                                     std::to_string(shape.lanes) + " lanes of " + std::to_string(shape.passes) +
                                     " passes, " + where.what + (deadline ? "" : ", checkpoints leave and resume"));
                        std::vector<uint32_t> memory(kWindowBytes / 4);
                        for (uint32_t i = 0; i < memory.size(); ++i) {
                            const uint32_t address = kWindow + 4 * i;
                            memory[i] = address >= kApart ? 0xA5A50000u + i
                                        : address >= kB   ? values.b((address - kB) / 64, (address - kB) % 64 / 4)
                                        : address >= kA   ? values.a((address - kA) / 4)
                                                          : 0x5A5A0000u + i;
                        }
                        std::memcpy(h.ram() + kWindow, memory.data(), kWindowBytes);
                        h.write32(kParameters, shape.lanes);
                        h.write32(kParameters + 4, shape.passes);
                        h.write32(kParameters + 8, kResults);
                        h.ctx().fcr31 = values.fcr31;
                        h.ctx().f[3] = bit_cast<float>(kF3);
                        h.block().deadline = deadline;
                        const uint64_t before = h.dispatches;
                        const uint64_t v0 = h.call(form.function, {kA, kB, out, kParameters});
                        if (deadline == 0 && shape.lanes * shape.passes > 32) {
                            EXPECT_GT(h.dispatches, before) << "the nest left and resumed";
                        }
                        const NestRegisters want = run_nest_rules(memory, kWindow, form, kA, kB, out, shape.lanes,
                                                                  shape.passes, values.fcr31, kF3);
                        std::string wrong;
                        for (uint32_t i = 0; i < memory.size(); ++i) {
                            const uint32_t got = h.read32(kWindow + 4 * i);
                            if (got != memory[i] && wrong.size() < 400)
                                wrong += " at " + hex(kWindow + 4 * i) + ": " + hex(got) + " for " + hex(memory[i]);
                        }
                        EXPECT_EQ("", wrong) << "memory";
                        const uint32_t stored[10] = {want.v1, want.s2, want.a0, want.a1, want.a2, want.f0,
                                                     want.f1, want.f2, want.f3, (want.fcr31 & kStored) | kSet};
                        const char* names[10] = {"v1", "s2", "a0", "a1", "a2", "f0", "f1", "f2", "f3", "FCR31"};
                        for (uint32_t k = 0; k < 10; ++k)
                            EXPECT_EQ(hex(stored[k]), hex(h.read32(kResults + 4 * k))) << names[k];
                        EXPECT_EQ(hex(want.f0), hex(static_cast<uint32_t>(v0))) << "v0";
                        EXPECT_EQ(hex(want.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the nest";
                    }
}

// A step whose O and U the next one writes again leaves them alone on its fast path; one read between them
// must see them.
TEST(FpuRuns, FlagsReadBetweenTwoStepsAreTheFirstOnes) {
    struct Case {
        const char* what;
        uint32_t a, b, c;
    };
    const Case cases[] = {
        {"a clamped sum, then ordinary steps", 0x7FFFFFFF, 0x3FC00000, 0x40000000},
        {"a flushed product, then an ordinary sum", 0x3F800000, 0x00800000, 0x3E800000},
        {"a clamped product and sum", 0x3F800000, 0x7FFFFFFF, 0x40000000},
        {"ordinary steps", 0x3FC00000, 0x40000000, 0xBF800000},
    };
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.write32(kIn, c.a);
        h.write32(kIn + 4, c.b);
        h.write32(kIn + 8, c.c);
        h.ctx().fcr31 = 0;
        h.call("f_flags_seen", {kIn, kOut});
        Model m;
        const uint32_t sum = m.step(fpu_add_slow, c.a, c.a), after_sum = m.stored();
        const uint32_t product = m.step(fpu_mul_slow, c.b, c.c), after_product = m.stored();
        const uint32_t last = m.step(fpu_add_slow, product, c.c);
        const uint32_t want[6] = {after_sum, after_product, m.stored(), sum, product, last};
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(hex(want[k]), hex(h.read32(kOut + 4 * k))) << "word " << k;
    }
}

// A function holds FCR31 in a local of its own: a call sees the flags its caller's steps left, and the caller
// those of the call's steps, and so does the host once the function returns.
TEST(FpuRuns, FlagsCrossCallsAsTheStepsLeaveThem) {
    struct Case {
        const char* what;
        uint32_t a, b;
    };
    const Case cases[] = {
        {"the caller's sum clamps", 0x7FFFFFFF, 0x3FC00000},
        {"the callee's sum clamps", 0x3FC00000, 0x7FFFFFFF},
        {"both clamp", 0x7FFFFFFF, 0xFFFFFFFF},
        {"neither clamps", 0x3FC00000, 0x40000000},
    };
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.write32(kIn, c.a);
        h.write32(kIn + 4, c.b);
        h.ctx().fcr31 = kSet;
        h.call("f_flags_across_call", {kIn, kOut});
        Model m;
        m.fcr31 = kSet;
        for (uint32_t pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            m.step(fpu_add_slow, c.a, c.a);
            const uint32_t seen = m.stored();
            m.step(fpu_add_slow, c.b, c.b);
            EXPECT_EQ(hex(seen), hex(h.read32(kOut + 8 * pass)));
            EXPECT_EQ(hex(m.stored()), hex(h.read32(kOut + 8 * pass + 4)));
        }
        EXPECT_EQ(hex(m.stored()), hex((h.ctx().fcr31 & kStored) | kSet));
    }
}

// What the recompiler knows of the operands (words of few bits, constants it checks on the way into the
// loop) makes some results exact; the cases sit at and just past the bounds of that, and a constant that
// changed makes the loop take its own copy, with the same rules.
TEST(FpuRuns, ExactProductsAndSumsOfKnownValuesFollowTheRules) {
    const uint32_t words[] = {0x00000000, 0x00000001, 0x00000040, 0x000000FF, 0x00000100, 0xFFFFFF00,
                              0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x12345678, 0x00FFFF40, 0xDEADBEEF,
                              0x00000080, 0xFFFFFE01, 0x7FFFFF80, 0x0000003F};
    struct Constants {
        const char* what;
        uint32_t bits[6];
    };
    const Constants sets[] = {
        {"as built", {0x3D000000, 0x40000000, 0x02800000, 0x6F800000, 0x70800000, 0x3E000000}},
        {"changed", {0x3DCCCCCD, 0xC0400000, 0x00800000, 0x7F7FFFFF, 0x3F800001, 0x3E000000}},
    };
    constexpr size_t kRounds = 4, n = kRounds * (sizeof words / sizeof words[0]);
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (size_t i = 0; i < n; ++i)
        h.write32(kIn + 4 * static_cast<uint32_t>(i), words[i % (n / kRounds)]);
    const uint32_t constants = h.symbol("k_exact");
    for (const Constants& set : sets)
        for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) {
            SCOPED_TRACE(set.what);
            SCOPED_TRACE(deadline);
            for (uint32_t k = 0; k < 6; ++k)
                h.write32(constants + 4 * k, set.bits[k]);
            h.block().deadline = deadline;
            h.ctx().fcr31 = 0;
            h.call("f_exact_runs", {kIn, kOut, n});
            const uint32_t* k = set.bits;
            Model m;
            for (size_t i = 0; i < n; ++i) {
                const uint32_t w = words[i % (n / kRounds)];
                SCOPED_TRACE(hex(w));
                auto mul = [&](uint32_t a, uint32_t b) { return m.step(fpu_mul_slow, a, b); };
                auto add = [&](uint32_t a, uint32_t b) { return m.step(fpu_add_slow, a, b); };
                const uint32_t byte = fpu_cvt_s_w(w & 0xFF), whole = fpu_cvt_s_w(w);
                const uint32_t f9 = mul(byte, k[0]), f10 = add(f9, k[1] ^ 0x80000000u);
                const uint32_t f12 = add(mul(fpu_cvt_s_w(w >> 8), k[0]), k[1]);
                const uint32_t f14 = add(mul(fpu_cvt_s_w(w >> 9), k[0]), k[1]);
                const uint32_t f15 = mul(fpu_cvt_s_w(w & 0xFFF), fpu_cvt_s_w(w >> 20));
                const uint32_t f16 = mul(fpu_cvt_s_w(w & 0x1FFF), fpu_cvt_s_w(w >> 19));
                const uint32_t f17 = mul(f9, k[2]), f18 = mul(whole, k[3]), after_f18 = m.stored();
                const uint32_t f19 = mul(whole, k[4]), after_f19 = m.stored(), f26 = mul(whole, k[5]);
                const uint32_t negated = m.sign_change(fpu_neg(byte)), f28 = add(negated, negated);
                const uint32_t want[14] = {f10, f12, f14,       f15, f16, f17,        f18,
                                           after_f18, f19, after_f19, f26, f28, m.stored(), fpu_cvt_s_w(w >> 7)};
                for (uint32_t j = 0; j < 14; ++j)
                    EXPECT_EQ(hex(want[j]), hex(h.read32(kOut + 56 * static_cast<uint32_t>(i) + 4 * j)))
                        << "word " << j << " of row " << i;
            }
            EXPECT_EQ(hex(m.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the loop";

            // Products of any value, the bits of each word as a float, by the last two constants.
            h.ctx().fcr31 = 0;
            h.call("f_scaled_runs", {kIn, kOut, n});
            Model scaled;
            for (size_t i = 0; i < n; ++i) {
                const uint32_t w = words[i % (n / kRounds)];
                SCOPED_TRACE(hex(w));
                const uint32_t big = scaled.step(fpu_mul_slow, w, k[4]), eighth = scaled.step(fpu_mul_slow, w, k[5]);
                const uint32_t want[3] = {big, eighth, scaled.stored()};
                for (uint32_t j = 0; j < 3; ++j)
                    EXPECT_EQ(hex(want[j]), hex(h.read32(kOut + 12 * static_cast<uint32_t>(i) + 4 * j)))
                        << "scaled word " << j << " of row " << i;
            }
        }
}

// Sums of one sign, as the recompiler finds them from squares, magnitudes, negations and roots, at the edges:
// zeros of both signs, denormals, exponent 255, squares that clamp or flush, operands far apart; a compare's
// condition picks a word in the loop and stays in FCR31 after it, however the loop leaves.
TEST(FpuRuns, SumsOfOneSignFollowTheRules) {
    const uint32_t values[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x3F800000, 0xBF800001,
                               0x4B000000, 0xB3800000, 0x33FFFFFF, 0x5F800000, 0xDF7FFFFF, 0x1F800000,
                               0x20FFFFFF, 0x7F800001, 0xFFFFFFFF, 0x40490FDB};
    constexpr uint32_t kCount = sizeof values / sizeof values[0], n = kCount * kCount;
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (uint32_t i = 0; i < n; ++i) {
        h.write32(kIn + 8 * i, values[i / kCount]);
        h.write32(kIn + 8 * i + 4, values[i % kCount]);
    }
    for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) {
        SCOPED_TRACE(deadline);
        h.block().deadline = deadline;
        h.ctx().fcr31 = 0;
        h.call("f_one_sign_runs", {kIn, kOut, n});
        Model m;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t x = values[i / kCount], y = values[i % kCount];
            SCOPED_TRACE(hex(x) + " " + hex(y));
            const uint32_t x2 = m.step(fpu_mul_slow, x, x), y2 = m.step(fpu_mul_slow, y, y);
            const uint32_t length2 = m.step(fpu_add_slow, x2, y2), after_length2 = m.stored();
            const uint32_t ax = m.sign_change(fpu_abs(x)), ny = m.sign_change(fpu_neg(m.sign_change(fpu_abs(y))));
            const uint32_t apart = m.step(fpu_add_slow, ax, fpu_neg(ny));
            const uint32_t rooted = m.step(fpu_add_slow, m.sqrt(ax), length2);
            const uint32_t negative = m.step(fpu_add_slow, m.sign_change(fpu_neg(x2)), ny);
            const uint32_t after_negative = m.stored();
            m.compare(fpu_le(rooted, apart));
            const uint32_t picked = fpu_le(rooted, apart) ? negative : length2;
            const uint32_t want[7] = {length2, after_length2, apart, rooted, negative, after_negative, picked};
            for (uint32_t j = 0; j < 7; ++j)
                EXPECT_EQ(hex(want[j]), hex(h.read32(kOut + 28 * i + 4 * j))) << "word " << j << " of row " << i;
        }
        EXPECT_EQ(hex(m.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the loop";
    }
}

TEST(FpuRuns, ASidePathThatRejoinsTheLoopKeepsItsRegisters) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    const std::vector<std::vector<uint32_t>> cases = {
        {2, 4, 6}, {1, 3, 5, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0xFFFFFFFF, 8, 0x7FFFFFFF}, {5},
    };
    for (const std::vector<uint32_t>& words : cases) {
        uint32_t sum = 0, bits = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            h.write32(kIn + 4 * static_cast<uint32_t>(i), words[i]);
            sum += (words[i] & 1) ? 2 * words[i] : words[i];
            bits = fpu_add(bits, fpu_cvt_s_w(words[i]));
        }
        EXPECT_EQ(sum, static_cast<uint32_t>(h.call("f_side_path", {kIn, words.size()}))) << words.size();
        EXPECT_EQ(hex(bits), hex(h.ctx().r[3].uw[0])) << words.size();
    }
}

// Operands for both copies of a loop: ordinary magnitudes most of the time, so that fast passes run on after
// slow ones, and the edges of the fast paths (zeros and denormals, exponents 1-3, 25-31, 126-128, 252-255),
// with mantissas of every bit, of the top bits only (whose products may be exact, and short where ft's bit
// 1 is set) and of the largest value.
struct EdgeOperands {
    std::mt19937_64 next;
    uint32_t operator()() {
        static constexpr uint8_t kExponents[] = {0, 0, 1, 2, 3, 25, 26, 29, 30, 31, 126, 127, 128, 252, 253, 254, 255};
        const uint64_t v = next();
        const uint32_t exponent = (v & 7) < 5 ? 112 + static_cast<uint32_t>((v >> 8) % 32)
                                              : kExponents[(v >> 8) % sizeof kExponents];
        uint32_t mantissa = static_cast<uint32_t>(v >> 20) & 0x7FFFFF;
        switch ((v >> 48) & 7) {
        case 0: mantissa &= 0x600000; break;          // at most three significant bits
        case 1: mantissa = (mantissa & 0x600000) | 2; break; // and bit 1
        case 2: mantissa = 0x7FFFFF; break;
        case 3: mantissa |= 2; break;
        default: break;
        }
        return static_cast<uint32_t>(v >> 63) << 31 | exponent << 23 | mantissa;
    }
};

// The steps of f_mixed_copies: the seven results, then FCR31 after w and at the pass's end; of
// f_mixed_copies_quiet (no compare): p to u, |w|, -t and b*d.
std::vector<uint32_t> mixed_steps(Model& m, bool quiet, uint32_t k, uint32_t mm, const uint32_t* e) {
    const uint32_t a = e[0], b = e[1], c = e[2], d = e[3];
    const uint32_t p = m.step(fpu_mul_slow, k, a), q = m.step(fpu_mul_slow, b, mm), s = m.step(fpu_add_slow, p, q);
    const uint32_t t = m.step(fpu_add_slow, c, s ^ 0x80000000u), u = m.step(fpu_mul_slow, t, d);
    const uint32_t w = m.step(fpu_add_slow, m.step(fpu_add_slow, u, u), k), after_w = m.stored();
    const uint32_t magnitude = m.sign_change(fpu_abs(w));
    if (quiet) {
        const uint32_t negated = m.sign_change(fpu_neg(t));
        return {p, q, s, t, u, magnitude, negated, m.step(fpu_mul_slow, b, d)};
    }
    const bool less = fpu_lt(magnitude, c);
    m.compare(less);
    const uint32_t negated = m.sign_change(fpu_neg(t));
    const uint32_t x = less ? negated : m.step(fpu_mul_slow, magnitude, a);
    return {p, q, s, t, u, w, x, after_w, m.stored()};
}

// A loop's checked copy and its own copy, which runs where the check refuses the bases (here the same RAM
// through its mirror at 0x20000000, reached by the host entries), give every step's bits, FCR31's flags and
// ACC as the rules do, one operation at a time, on operands at the edges of the fast paths: the mixed steps
// above and those of f_runs and f_acc_runs (quotients, roots, the accumulator). With a deadline of 0 every
// pass leaves and resumes at the head.
TEST(FpuRuns, BothCopiesOfALoopFollowTheRulesAtTheEdges) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const kiro::ProgramAnalysis& analysis = module.analysis;
    kiro::CodeEmitter& emitter = module.emitter;
    constexpr uint32_t kEntries = 48, kRounds = 40, kMirror = 0x20000000, kConstants = 0x01300000;
    using Row = std::vector<uint32_t> (*)(Model&, uint32_t k, uint32_t m, const uint32_t* group);
    struct Probe {
        const char* name;
        const char* copy; // the checked copy's mark in the emitted text
        Row row;
        bool acc; // ACC starts at +0 and is compared after the loop
    };
    const Probe probes[] = {
        {"f_mixed_copies", "F_",
         [](Model& m, uint32_t k, uint32_t mm, const uint32_t* e) { return mixed_steps(m, false, k, mm, e); }, false},
        {"f_mixed_copies_quiet", "fcr31_slow_pass = ",
         [](Model& m, uint32_t k, uint32_t mm, const uint32_t* e) { return mixed_steps(m, true, k, mm, e); }, false},
        {"f_runs", "F_", [](Model& m, uint32_t, uint32_t, const uint32_t* e) { return runs_row(m, e); }, false},
        {"f_acc_runs", "F_", [](Model& m, uint32_t, uint32_t, const uint32_t* e) { return acc_row(m, e); }, true},
    };
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find(probe.copy))
            << probe.name << " has no checked copy";
        EdgeOperands draw{std::mt19937_64(0xD1B54A32D192ED03ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            std::vector<uint32_t> operands(4 * kEntries);
            for (uint32_t& o : operands) o = draw();
            const uint32_t k = draw(), mm = draw();
            h.write32(kConstants, k);
            h.write32(kConstants + 4, mm);
            for (uint32_t i = 0; i < operands.size(); ++i) h.write32(kIn + 4 * i, operands[i]);
            Model m;
            if (probe.acc) m.to_acc(fpu_mul_slow, 0, 0);
            std::vector<uint32_t> want;
            for (uint32_t i = 0; i < kEntries; ++i) {
                const std::vector<uint32_t> steps = probe.row(m, k, mm, &operands[4 * i]);
                want.insert(want.end(), steps.begin(), steps.end());
            }
            const uint32_t words = static_cast<uint32_t>(want.size()) / kEntries;
            for (const uint32_t base : {0u, kMirror}) {
                const uint64_t deadline = round % 4 == 3 ? 0 : ~uint64_t(0);
                SCOPED_TRACE(std::string(probe.name) + (base ? ", its own copy" : ", the checked copy") +
                             (deadline ? "" : ", resumed") + ", round " + std::to_string(round));
                for (uint32_t i = 0; i < want.size(); ++i) h.write32(kOut + 4 * i, 0xEEEEEEEEu);
                h.block().deadline = deadline;
                h.ctx().fcr31 = 0;
                h.exceptions.clear();
                h.slow_writes.clear();
                h.call(entry, {base + kIn, base + kOut, kEntries, base + kConstants});
                EXPECT_TRUE(h.exceptions.empty());
                // Only the own copy's stores take the host entries.
                EXPECT_EQ(base ? want.size() : 0u, h.slow_writes.size());
                for (uint32_t i = 0; i < want.size(); ++i)
                    EXPECT_EQ(hex(want[i]), hex(h.read32(kOut + 4 * i)))
                        << "word " << i % words << " of entry " << i / words << ": " << hex(operands[4 * (i / words)])
                        << " " << hex(operands[4 * (i / words) + 1]) << " " << hex(operands[4 * (i / words) + 2])
                        << " " << hex(operands[4 * (i / words) + 3]) << ", k " << hex(k) << ", m " << hex(mm);
                EXPECT_EQ(hex(m.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the loop";
                if (probe.acc) EXPECT_EQ(hex(m.acc), hex(bit_cast<uint32_t>(h.ctx().fpu_acc))) << "ACC after the loop";
            }
        }
    }
}

} // namespace
