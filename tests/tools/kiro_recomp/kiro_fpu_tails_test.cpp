// Rotated passes whose counts leave one to three passes past their groups of four run those in a last group
// whose lanes past them are masked off: their loads only inside RDRAM, their stores, ticks and flags not taken,
// the loop's registers and counter as the passes leave them. Over pass counts 1 to 9 and past a group's
// multiple, with the loop's inputs ending at the end of RAM (or a word short of it; past RAM's end a page that
// faults) and words after the outputs that no pass writes, memory, the registers and FCR31 after the loop are
// the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(FpuTails, LastGroupsOfMaskedLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // Two words more inputs than the loop reads: rounds that put the inputs' end past RAM's end have the loop's
    // own words end at it. Six words more outputs than it writes: a masked lane's stores would reach them.
    const std::vector<uint32_t> counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 15, 31};
    const kiro_test::RoundProbe probes[] = {
        // One of two products by a difference's sign, a floor on the result (kiro_fpu_rotated.c).
        {"r_pick", [](uint32_t n) { return 2 * n + 2; }, [](uint32_t n) { return 2 * n + 6; },
         {small, small, small, small}, {"lanes_F", "lanes_P", "lane_tail = lane_n"}, {}, {}, counts},
        {"t_step", [](uint32_t n) { return n + 2; }, [](uint32_t n) { return n + 6; }, {small, small, small, small},
         {"lanes_F", "lane_tail = lane_n"}, {}, {}, counts},
        // Its words ending one word short of RAM's end, where its copy's span still holds: a last group of one
        // live lane (3 passes, round 28) has masked lanes two passes past its words, past RAM's end, which the
        // harness's RAM faults on.
        {"t_step", [](uint32_t n) { return n + 3; }, [](uint32_t n) { return n + 6; }, {small, small, small, small},
         {"lanes_F", "lane_tail = lane_n"}, {}, {}, counts},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x7A11C0DE5EED0001ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
