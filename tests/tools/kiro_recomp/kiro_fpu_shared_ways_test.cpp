// Rotated passes whose ways past the return share work (a side block's arithmetic in its jump's slot, two sign
// choices that end with the same product, a clamp reached from two tests whose likely slots do its work, three
// ways that end with the same product: a likely slot, a jump's slot and a block that falls into their target) run
// four at once, the side ways' work only in groups where some lane takes them, the ways' shared last instruction
// once where they meet. Over the rounds of probe_rounds.h (operands at the edges of the FPU's rules, signs and
// clamps that each lane meets or not), the words in memory, the registers and FCR31 after the loop are the
// loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(FpuSharedWays, SharedWorkOfSideWaysGivesTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        {"w_slot", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small, small, small},
         {"lanes_F", "if (lane_any("}},
        {"w_signs", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small, small, small},
         {"lanes_F", "if (lane_any("}},
        // a likely slot and the block that falls into its target end with the same negation, run once there
        {"w_bounce", [](uint32_t n) { return n; }, [](uint32_t n) { return 2 * n; }, {small, small, small, small},
         {"lanes_F"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x5E3A1C7B90D24F61ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
