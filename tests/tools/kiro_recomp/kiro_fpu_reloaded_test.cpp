// Loops that load read-only constants again in every pass: the proof takes their words' bits (the loads stay
// loads, the way in tests the words), so a rational arccosine's products, sums and roots of a clamped quotient
// lose their tests. Over the rounds of probe_rounds.h (operands at the edges of the FPU's rules, signs and clamps
// each lane meets or not), the words in memory, the registers and FCR31 after the loop are the loop's own
// copy's, also where the caller writes a parameter over a constant before the loop (its products by it may be
// short), where each pass stores a word over one through another base, and where a root reads the sum of a value
// clamped at zero with itself (-0 + -0).
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

constexpr auto small = kiro_test::small_parameter;

// A value of the arccosine's c3's binade with a full mantissa, of either sign: products by it may be short.
float full_mantissa(uint64_t v) {
    return std::bit_cast<float>(0x3C800000u | static_cast<uint32_t>(v & 0x7FFFFFu) | static_cast<uint32_t>(v >> 63) << 31);
}

TEST(FpuReloaded, ReloadedConstantsGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    auto twice = [](uint32_t n) { return 2 * n; };
    auto thrice = [](uint32_t n) { return 3 * n; };
    const kiro_test::RoundProbe probes[] = {
        // the way in tests the table's words, and the roots take no test
        {"r_acos", twice, thrice, {small}, {"== 0x3C996E30u", "sqrt_bounded"}},
        {"r_rewrite", twice, thrice, {small, full_mantissa}, {"== 0x3C996E30u"}},
        // the way in finds the constants' words apart from the store's (no checked copy may store into the
        // code segment that holds this file's read-only data, so the rounds alone cannot show it)
        {"r_store", twice, thrice, {small}, {"(uint32_t(r8), uint32_t(r10), n)"}},
        {"r_zero", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x2B7E151628AED2A6ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
