// A loop whose pass leaves now and then for a side way that comes back into it (a degenerate input's default,
// with a loop of its own) runs its other passes in its checked and proven copies: gcc's rotated pass, whose
// second test goes round to the head past the back branch through a likely branch, is held by the copies, and
// what falls past both tests leaves them for the loop's own code. Over rounds of edge words, pass counts and
// checkpoints, with both ways taken, memory, the registers and FCR31 after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(FpuSideWays, PassesThatLeaveForASideWayGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probe = {
        "s_inverse", [](uint32_t n) { return 16 * n; }, [](uint32_t n) { return 16 * n + 1; }, {},
        // The proven copy goes round from its second test and leaves past it for the side way.
        {"_c;\n    }\n    { set_fpu_condition(fcr31_f, fpu_cc); "}, {}, {}, {1, 2, 3, 9, 17, 33, 64}};
    kiro_test::expect_probe_rounds(module, probe, 0x51DE3A75EED00001ull);
}

} // namespace
