// Loops whose lane groups test a value where it is made (lane_facts.h): a clamped quotient of a difference
// whose arccosine's sums are near only at or above a least magnitude, a difference whose sums with 1 and 2
// are near only where it is a zero or at least 2^-23 in magnitude, and a difference whose quotients are
// bounded only where it is never a zero. A lane that fails marks its group, whose passes then run in the scalar
// copy. Over the rounds of probe_rounds.h (whose words now and then nearly cancel the one before), and over
// passes whose differences lie just either side of the test in every place of a group (none, one, some, all),
// memory, the registers and FCR31 after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace {

TEST(FpuLaneTests, TestedValuesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        {"lt_acos", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 2 * n; }, {},
         {"lanes_P", "lane_least("}},
        // the test at the edge of the sum with 2
        {"lt_edge", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 3 * n; }, {},
         {"lanes_P", "lane_least(", ", 0x1p-23, false,"}},
        // a divisor that is never a zero in the lanes (the rounds' words that nearly cancel make zeros)
        {"lt_divide", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 3 * n; }, {},
         {"lanes_P", "lane_div_bounded(", ", true, kLaneAll, lane_bad"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x3243F6A8885A308Dull);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FpuLaneTests, LanesThatFailGoBackInEveryPlace) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    ASSERT_TRUE(kiro_test::probe_holds(module, "lt_edge", {"lanes_P", ", 0x1p-23, false,"}));
    kiro_test::ModuleHarness& h = module.h;
    const uint32_t entry = h.symbol("lt_edge");
    // Differences of words about 1/8 (a unit 2^-26): 8 units is 2^-23 and passes, 7 units and one fail, the
    // first far from 2 by 25 exponents (a lane let through gives 2 less a unit where the adder gives 2).
    const float u = std::ldexp(1.0f, -26);
    const std::pair<float, float> fail[] = {{0.125f, 0.125f + 7 * u}, {0.125f + 7 * u, 0.125f}, {0.125f, 0.125f + u}};
    const std::pair<float, float> pass[] = {{0.125f + 8 * u, 0.125f}, {0.125f, 0.125f + 8 * u}, {1.5f, 1.5f},
                                            {-0.0f, 0.0f}, {3.0f, -1.0f}};
    // Which passes fail: none, each place of a group, two places, every one, and places that move from group
    // to group.
    const std::function<bool(uint32_t)> patterns[] = {
        [](uint32_t) { return false; },        [](uint32_t i) { return i % 4 == 0; },
        [](uint32_t i) { return i % 4 == 1; }, [](uint32_t i) { return i % 4 == 2; },
        [](uint32_t i) { return i % 4 == 3; }, [](uint32_t i) { return i % 4 >= 2; },
        [](uint32_t) { return true; },         [](uint32_t i) { return i % 5 == 0; },
        [](uint32_t i) { return i % 7 == 3; }, [](uint32_t i) { return i == 40; },
    };
    const uint32_t counts[] = {64, 9, 130};
    uint32_t round = 0;
    for (const uint32_t passes : counts)
        for (const auto& fails : patterns) {
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < passes; ++i) {
                const auto [x, y] = fails(i) ? fail[(i / 3 + round) % std::size(fail)] : pass[(i + round) % std::size(pass)];
                start.inputs.push_back(kiro_test::float_word(x));
                start.inputs.push_back(kiro_test::float_word(y));
            }
            for (uint32_t i = 0; i < 3 * passes; ++i)
                start.outputs.push_back(0x3F800000u + i);
            kiro_test::LoopRound at;
            at.in_at = kiro_test::kLoopIn;
            at.out_at = kiro_test::kLoopOut;
            kiro_test::expect_round_runs(h,
                                         {.name = "lt_edge", .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at, .cleared = 2 * passes + 8},
                                         start);
            if (::testing::Test::HasFailure()) return;
            ++round;
        }
}

} // namespace
