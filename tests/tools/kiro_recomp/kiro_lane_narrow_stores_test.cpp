// A group's byte and halfword stores that make whole words of a pass go as word stores (four lanes at once, or
// a pair of records): a halfword and two bytes a word, eight bytes a pass, and three bytes of four (which stay
// bytes, the fourth keeping what memory held). Over the rounds of probe_rounds.h (edge operands whose
// conversions saturate, pass counts around the group size, outputs past the end of RAM or over the inputs, the
// host's timers, every checkpoint leaving), each byte in memory, the FPU registers and FCR31 after the loop are
// what the loop's own copy gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(LaneNarrowStores, WholeWordsOfBytesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    using kiro_test::small_parameter;
    const kiro_test::RoundProbe probes[] = {
        {"n_pack", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; }, {small_parameter, small_parameter},
         {"lanes_F", "const LaneW lsb", "ram_put<LaneW>("}},
        {"n_wide", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; }, {small_parameter, small_parameter},
         {"lanes_F", "const LaneW lsb", "ram_put<LaneW8>("}},
        {"n_gap", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; }, {small_parameter, small_parameter},
         {"lanes_F"}, {"const LaneW lsb"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x9E3779B97F4A7C15ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
