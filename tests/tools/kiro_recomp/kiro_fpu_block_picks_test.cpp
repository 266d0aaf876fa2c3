// Loops whose side ways write one register again and again (only the last write keeps the lanes that skip the
// way) and whose ways join where the lanes of both read what one way wrote (those writes keep the other lanes),
// with temporaries no lane beside their way reads again (their writes keep nothing), and a likely branch's slot
// that writes again what a side block wrote (only the lanes that take the branch run it). Over the rounds of
// probe_rounds.h, memory, the registers and FCR31 after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(FpuBlockPicks, SideWaysWritesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        {"bp_chain", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 3 * n; },
         {kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::any_mantissa},
         {"lanes_", "const LaneD lv"}},
        {"bp_beside", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 2 * n; },
         {kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::any_mantissa},
         {"lanes_", "lane_pick("}},
        // a likely slot writes again what a side block wrote: the lanes that fall past the slot keep the block's
        {"ls_likely", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; },
         {kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::any_mantissa}, {"lanes_"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x452821E638D01377ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
