// A loop's carried value (a hash) that enters the loop in its 64-bit form, its upper half any value: where the
// pass reads only its low word (shifts, adds, subtractions), its groups of four passes take it by its low word
// and give it back sign-extended; where a pass keeps the upper half (XOR of the whole register), the value after
// the loop keeps it too. Over the rounds of probe_rounds.h, the words in memory (the value stored with SD) and
// the registers after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(LaneWideChains, CarriedValuesInTheir64BitFormGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        {"wc_hash", [](uint32_t n) { return (n + 3) / 4; }, [](uint32_t) { return 2u; }, {small, small},
         {"lanes_F", "int64_t(int32_t(lane_c2))"}},
        {"wc_mixed", [](uint32_t n) { return (n + 3) / 4; }, [](uint32_t) { return 2u; }, {small, small}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x94D049BB133111EBull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
