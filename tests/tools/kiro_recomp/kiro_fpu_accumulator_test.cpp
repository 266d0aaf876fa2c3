// Passes that run through ACC run four at once in their loops' checked copies: products into ACC, sums onto it
// and results taken from it, a reciprocal root and conversions to words. With operands at the edges of the
// FPU's rules (ACC chains whose products or sums overflow to the clamp, go short, cancel or flush; roots of
// zeros, negatives, tiny values and values near the clamp; conversions of values at +-2^31), pass counts around
// the group size, inputs or outputs past the end of RAM, outputs over the inputs, the host's timers due between
// passes with and without the host writing over the inputs, every checkpoint leaving and the host rounding down,
// each word in memory, the FPU registers, ACC with its overflow mark and FCR31 after the loop are what the
// loop's own copy gives with the complete rules: the same data through RDRAM's mirror at 0x20000000, which the
// checks refuse.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;
// A scale that takes the passes' results to +-2^31 and past it.
float wide(uint64_t v) {
    static constexpr float kScales[] = {0x1p31f, -0x1p31f, 0x1.fffffep30f, 0x1.000002p31f, 0x1p30f, 1.0f};
    return kScales[v % (sizeof kScales / sizeof kScales[0])];
}

TEST(FpuAccumulator, AccumulatorPassesInLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        {"a_dot", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 2 * n; }, {small, small, small},
         {"lanes_F", "lacc = ", "set_acc(c, lane_float_bits(lane_acc))"}},
        {"a_root", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 3 * n; }, {small, wide},
         {"lanes_F", "lacc = ", "lane_rsqrt(", "lane_cvt_w_tested("}},
        // (ACC's first product comes from the parameters; its passes must not take lanes)
        {"a_carried", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; }, {small, small}, {}, {"lacc"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0xA0761D6478BD642Full);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
