// Passes that divide (and take roots) run their groups as host floats under round toward zero, the divider's
// round to nearest taken from the lanes' doubles. Over the rounds of probe_rounds.h (zero divisors and dividends,
// the largest values and the smallest, quotients past the largest and below the smallest, roots of zeros and
// negatives), the words in memory, the registers and FCR31 after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;
// 2^-72 or 2^125 times 1 to 15/8: fq_edge's quotients about the smallest normal or the largest value.
float tiny_or_huge(uint64_t v) {
    return (v & 1 ? 0x1p-72f : 0x1p125f) * (1.0f + static_cast<float>((v >> 1) % 8) / 8.0f);
}

TEST(FpuFloatQuotients, QuotientsInFloatLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        // every lane's quotient tested
        {"fq_div", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; }, {small, small},
         {"lane_floats::lanes_F", "lane_div("}},
        // the proven copy's quotients without their tests
        {"fq_unit", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small},
         {"lane_floats::lanes_F", "lane_floats::lanes_P", "lane_div_bounded("}},
        // quotients below the smallest normal and past the largest value, a lane of each now and then
        {"fq_edge", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; }, {tiny_or_huge},
         {"lane_floats::lanes_F", "lane_div("}},
        {"fq_root", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 3 * n; }, {small}, {"lanes_F"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x9E3779B97F4A7C15ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
