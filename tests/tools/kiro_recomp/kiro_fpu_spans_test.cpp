// Passes whose compares and branches bound their values (clamps to [-1, 1] of quotients whose divisor may be a
// zero, clamps between two parameters, clamps that keep a sum away from zero) take the proven copy's forms past
// them without their tests; a pass through blocks past the return runs four at once. Over the rounds of probe_rounds.h (operands at the edges of the FPU's rules, the
// largest values, zeros and tiny exponents in the quotients and clamps), the words in memory, the registers and
// FCR31 after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;
float below(uint64_t v) {
    return -static_cast<float>(1 + v % 8) * 0.5f;
}
float above(uint64_t v) {
    return static_cast<float>(1 + v % 8) * 0.5f;
}

TEST(FpuSpans, ValuesBoundedByComparesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        // past the clamp: the polynomial's products and sums and the scaled root without their tests
        {"s_clamp", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; }, {small},
         {"P_", "fpu_mul_bounded<fpu_mul_bounded_fast, false>(f2, d2, f0, d0",
          "fpu_mul_bounded<fpu_mul_bounded_fast>(f5, d5, f6, d6"}},
        {"s_between", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {below, above, small}, {"P_"}},
        // (the root's operand may be negative: its I flag stays the copy's)
        {"s_offset", [](uint32_t n) { return n; }, [](uint32_t n) { return 2 * n; }, {small}, {"P_"}},
        // four passes at once through the blocks past the return, a zero moved in on the ways past the skip
        {"s_skip", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small, small},
         {"lanes_F", "lane_ticks", "lane_enter(lane_pick_w("}},
        // (a quotient by a zero is the largest float, past 2^128: its product by 3/4 and the square of its root
        // stay there)
        {"s_loose", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 3 * n; }, {}, {"P_"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0xD6E8FEB86659FD93ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
