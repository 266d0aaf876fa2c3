// A leaf run in place whose result register held a word of the pass before the call: to the loop's proof the
// leaf's body runs at the call, so the pass's arithmetic past it takes the bounds of the leaf's result (here
// far above the word: a sum of the two keeps its distance test). With operands at the edges of the FPU's rules
// and calm rounds that take the proven copy, each word in memory, the FPU registers and FCR31 after the loop
// are what the loop gives through the runtime's call of the leaf with the complete rules (probe_rounds.h).
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(LeafResults, ThePassPastTheCallTakesTheLeafsResult) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probe = {"il_scaled", [](uint32_t n) { return 2 * n; },
                                         [](uint32_t n) { return 2 * n; }, {kiro_test::small_parameter},
                                         {"u) == &fn_", "loop_words_proven<"}, {}, {"il_far"}};
    kiro_test::expect_probe_rounds(module, probe, 0x7A3C9E5B1D2F4861ull);
}

} // namespace
