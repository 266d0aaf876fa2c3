// Loops whose proven copy ticks as the loop's own copy does run as a whole with the host rounding toward zero,
// their products and sums the host's float ones: set once on the way in, put back on every way out (past the
// loop, from inside its pass, to the loop's own copy) and before a checkpoint that reaches the host. With
// operands at the edges of the FPU's rules, pass counts around the group size, inputs or outputs past the end
// of RAM, outputs over the inputs, the host's timers due between passes with and without the host writing over
// the inputs, every checkpoint leaving and the host rounding down, each word in memory, the FPU registers and
// FCR31 after the loop are what the loop's own copy gives with the complete rules, and the host finds its own
// mode at its checkpoints and timers and after the call.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto any_mantissa = kiro_test::any_mantissa;

TEST(FpuZeroMode, CopiesRunUnderRoundTowardZeroGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // Each holds the copy's mode set and put back on a way out, its ticks' form and float products with the
    // short test.
    const std::vector<const char*> held = {"loop_mxcsr = fpu_round_zero_enter();", "fpu_round_zero_leave(loop_mxcsr); goto",
                                           "loop_tick_seen_zero(rt, passes, loop_mxcsr)",
                                           "fpu_zero_mode_bounded<fpu_mul_zero_fast"};
    std::vector<float (*)(uint64_t)> rows(12, any_mantissa);
    rows.push_back(kiro_test::small_parameter);
    // The value searched for: none in the calm rounds (the host's timers come due in their longer runs).
    std::vector<float (*)(uint64_t)> search(9, any_mantissa);
    search.push_back([](uint64_t) { return 0x1p100f; });
    // And one inside the proof's range, so that the calm rounds enter the proven copy.
    std::vector<float (*)(uint64_t)> near(9, any_mantissa);
    near.push_back([](uint64_t) { return 0x1p40f; });
    const kiro_test::RoundProbe probes[] = {
        // Four copies of the rows' body, each way out of them a branch forward inside the pass.
        {"zm_rows", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; }, rows, held},
        // The search's way out past the loop from inside its pass.
        {"zm_search", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n + 1; },
         search, held},
        // Quotients and a root in the pass, under the copy's mode.
        {"zm_quotients", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n + 1; }, near, held},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x9E3779B97F4A7C15ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
