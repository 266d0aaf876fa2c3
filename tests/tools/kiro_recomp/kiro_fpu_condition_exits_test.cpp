// Proven loop copies that nothing enters past their head keep FCR31's condition bit in their compares' bool,
// taken from the bit on the way in and written back on every way out: past the loop, from inside a pass before
// its compare or after it, to the loop's own copy and at a checkpoint that leaves. With operands at the edges
// of the FPU's rules, pass counts around the group size, inputs or outputs past the end of RAM, outputs over the
// inputs, the host's timers due between passes with and without the host writing over the inputs, every
// checkpoint leaving and the host rounding down, each word in memory, the FPU registers and FCR31 (its
// condition bit with them, which nothing after the loops writes again) after the call are what the loop's own
// copy gives.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(FpuConditionExits, CopiesKeepingTheConditionBitInTheirBoolGiveTheLoopsFcr31) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // The bit taken on the way in, written on a way out, and no compare of the proven copies writing it.
    const std::vector<const char*> held = {"fpu_cc = fpu_condition(fcr31_f);", "{ set_fpu_condition(fcr31_f, fpu_cc); "};
    const kiro_test::RoundProbe probes[] = {
        // A pass leaves before its compare, the first where one pass is asked (the bit from before the loop).
        {"cx_half", [](uint32_t n) { return n; }, [](uint32_t) { return 2u; }, {small, small, small}, held},
        // The planes' search, its inner copies left early (with the pass's quiet body).
        {"e_planes", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return n + 2; }, {small, small, small, small},
         held},
        // A search that leaves past the loop from inside its pass, under round toward zero.
        {"zm_search", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n + 1; },
         {small, small, small, small, small, small, small, small, small, small}, held},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0xD1B54A32D192ED03ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
