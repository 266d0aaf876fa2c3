// Loops whose inner loop of a few passes ends early at the first plane or slab that rejects an item, goes round
// by a likely branch or keeps its pointer in a stack slot that each pass stores and loads again, the kept
// items' indices gathered into a list: the enclosing loop's checked and proven copies run the inner loop as
// copies of its body, each way out a branch forward, and check the list's stores from the count of items kept.
// With operands at the edges of the FPU's rules (which also steer the exits), pass counts around the group
// size, inputs or outputs past the end of RAM, outputs over the inputs, the host's timers due between passes
// with and without the host writing over the inputs, every checkpoint leaving and the host rounding down, each
// word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives with the
// complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse. The planes'
// words come from the parameters, of few bits (a copy whose products take no short test where every word
// leaves bit 1 clear) or of any mantissa. The host's checkpoints and timers fall where the loop's own copy has
// them, also where a pass's inner ticks are counted at once on its ways out of the inner copies.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;
constexpr auto any_mantissa = kiro_test::any_mantissa;

TEST(FpuEarlyExits, InnerLoopsLeftEarlyRunAsCopiesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    std::vector<float (*)(uint64_t)> slabs(20, small), weighted(8, any_mantissa);
    weighted.push_back(small);
    const kiro_test::RoundProbe probes[] = {
        // The sixth copy of the planes' body in the proven copy, the list's stores checked from the count; and
        // in the copy entered where the planes' words leave bit 1 clear, products without the short test. Where
        // the countdown meets no checkpoint with something due in the pass, a body whose inner ticks are counted on
        // the ways out; the pass whose checkpoint has something due runs in the loop's own copy.
        {"e_planes", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return n + 2; }, {small, small, small, small},
         {"Pq6_", "(uint32_t(uint32_t(r", "loop_words_bit1_clear<0, 96>", "fpu_zero_mode_bounded<fpu_product_zero_fast",
          "if (KIRO_UNLIKELY(!loop_quiet_pass(rt, passes, 5u))) { fpu_round_zero_leave(loop_mxcsr); goto F_",
          "Tq6_",
          "loop_quiet_ticks(rt, passes, 4u); goto Tq_"}},
        // The host's timers due at the second checkpoint: the first, free, may fall at a pass's inner ticks,
        // counted at once on the way out of the inner copies, and it moves the counts on as a tick would.
        {"e_planes", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return n + 2; }, {small, small, small, small},
         {"loop_quiet_ticks(rt, passes, 4u); goto Tq_"}, {}, {}, {}, 300},
        // Four copies of the slabs' body on the ways in to both checked copies, the list checked as records
        // (its words given as two records: past the end of RAM, the third record is the first beyond).
        {"e_slabs", [](uint32_t n) { return 2 * n; }, [](uint32_t) { return 4u; }, slabs,
         {"!= 4u))) { goto I_", "goto P_", ")) << 3)"}},
        // Weights of any mantissa (the products' ft), each item's product stored: where one sets bit 1 the way
        // in takes the proven copy with the short test, not the one without.
        {"e_weights", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, weighted,
         {"loop_words_bit1_clear<0, 32>", "goto T_", "fpu_zero_mode_bounded<fpu_product_zero_fast",
          "fpu_zero_mode_bounded<fpu_mul_zero_fast"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x5851F42D4C957F2Dull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
