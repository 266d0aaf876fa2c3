// Bounds through ACC and reciprocal roots: loops whose results come from MADD.S, MSUB.S and RSQRT.S get their
// proven copies, whose lane groups leave out the tests that the bounds make needless. With operands at the
// edges of the FPU's rules (products and sums that clamp, go short, cancel or flush; roots of zeros, negatives
// and values near the clamp) and calm rounds that take the proven copy, each word in memory, the FPU registers,
// ACC with its overflow mark and FCR31 after the loop are what the loop's own copy gives with the complete
// rules (probe_rounds.h).
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(FpuAccBounds, BoundsThroughAccAndRootsGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        // (the root of the length alone may divide by a zero: its form keeps every test)
        {"b_norm", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return 4 * n; }, {small},
         {"lanes_P", "lane_rsqrt_bounded(", "lane_rsqrt(", "lane_mul_bounded(", "lane_mul_short("}},
        // (a difference of squares may be negative: its root keeps every test)
        {"b_diff", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 4 * n; }, {small},
         {"lanes_P", "lane_rsqrt(", "lane_add_apart(", "fpu_mul_bounded<"}, {"lane_rsqrt_bounded("}},
        // (the moved constant keeps the sum under the root positive)
        {"b_moved", [](uint32_t n) { return n; }, [](uint32_t n) { return 2 * n; }, {small},
         {"lanes_P", "lane_rsqrt_bounded("}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x5851F42D4C957F2Dull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
