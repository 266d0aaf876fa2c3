// Passes that divide words by constants through MULT or MULTU and MFHI run four at once in their loops' checked
// copies, each lane's HI and LO its pass's: over the rounds of probe_rounds.h (any words divided, signed and
// unsigned), the words in memory, the registers, HI and LO after the loop are the loop's own copy's. A pass that
// reads the HI the pass before left keeps its passes one by one.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(FpuProducts, DivisionsByConstantsInLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        {"m_fill", [](uint32_t n) { return n; }, [](uint32_t n) { return 3 * n; }, {small, small},
         {"lanes_F", "lane_mul_hi_s(", "lane_mul_hi_u(", "lane_hi = "}},
        {"m_table", [](uint32_t) { return 0u; }, [](uint32_t n) { return n; }, {small, small},
         {"lanes_F", "lane_mul_hi_s("}},
        {"m_carried", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small}, {}, {"lhi"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0xE7037ED1A0B428DBull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
