// Loops whose passes store floats and hand a pointer to them to a leaf run in place, which loads them back:
// each such load takes what the register stored held, so the loop keeps its proven copy. With operands at the
// edges of the FPU's rules, pass counts around the group size, inputs or outputs past the end of RAM, outputs
// over the inputs, the host's timers due between passes, every checkpoint leaving and the host rounding down,
// each word in memory, the FPU registers and FCR31 after the loop are what the loop gives through the runtime's
// calls of the leaves with the complete rules.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredFloats, ReloadsOfThePassesStoresGiveTheCallsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const auto small = kiro_test::small_parameter;
    const char* const in_place = "u) == &fn_";
    const kiro_test::RoundProbe probes[] = {
        // Words the pass stores off its own stepping base, loaded back by the leaf off the same register: every
        // load of the pass off that base, so without the reloads' bounds the loop has no proven copy.
        {"sf_spin", [](uint32_t) { return 1u; }, [](uint32_t n) { return 8 * n; }, {small}, {in_place, "goto P_"},
         {}, {"sf_normalise"}},
        // A struct on the stack: stored off sp, loaded by the leaf off a0 = sp + 16 (whose products are then
        // bounded), one word written over by the leaf and loaded back by the pass off sp (whose root must take
        // the leaf's value, not the pass's square).
        {"sf_segments", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return n; },
         {small, small, small, small, small},
         {in_place, "goto P_", "fpu_product_bounded_fast, false>(f2, d2, f2, d2, d4"}, {}, {"sf_weigh"}},
        // The leaf loads a signed word the pass stored into the register the pass has just put a square in: its
        // root takes the word's sign, not the square's.
        {"sf_roots", [](uint32_t n) { return n; }, [](uint32_t n) { return 2 * n; }, {small}, {in_place, "goto P_"},
         {}, {"sf_root"}},
        // A 3x3 stored off sp, loaded back by a nest's copies off pointers stepped from sp, between stores into
        // the item off a pointer built from the item's (another root, its span tested apart from the stack's),
        // three of the results loaded back off the item's.
        {"sr_rows", [](uint32_t n) { return 16 * n; }, [](uint32_t n) { return n; }, {small}, {"goto P_"}},
        // Each pass's last result stored over the next item's first word, which the next pass loads.
        {"sr_rows_over", [](uint32_t n) { return 15 * n + 1; }, [](uint32_t n) { return n; }, {small}, {}},
        // A word stored and loaded back off one root, a store off another between them (over each other in the
        // rounds that lay the outputs over the inputs, which here run passes enough for the proven copy): the
        // load takes the stored word's double.
        {"sf_other_root", [](uint32_t n) { return 2 * n + 3; }, [](uint32_t n) { return 2 * n; }, {small, small},
         {"fpu_host(v)"}, {}, {}, {64, 9, 130, 5, 17, 4, 33, 1, 12, 258}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x2545F4914F6CDD1Dull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
