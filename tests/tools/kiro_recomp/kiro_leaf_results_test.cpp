// A leaf run in place whose result register held a word of the pass before the call: to the loop's proof the
// leaf's body runs at the call, so the pass's arithmetic past it takes the bounds of the leaf's result (here
// far above the word: a sum of the two keeps its distance test). With operands at the edges of the FPU's rules
// and calm rounds that take the proven copy, each word in memory, the FPU registers and FCR31 after the loop
// are what the loop gives through the runtime's call of the leaf with the complete rules (probe_rounds.h); and
// in rounds of nonzero words of either sign only, what its own copy gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/pass_words.h"
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(LeafResults, ThePassPastTheCallTakesTheLeafsResult) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const std::vector<const char*> forms = {"u) == &fn_", "loop_words_proven<"};
    const kiro_test::RoundProbe probe = {"il_scaled", [](uint32_t n) { return 2 * n; },
                                         [](uint32_t n) { return 2 * n; }, {kiro_test::small_parameter}, forms,
                                         {}, {"il_far"}};
    kiro_test::expect_probe_rounds(module, probe, 0x7A3C9E5B1D2F4861ull);
    if (::testing::Test::HasFailure()) return;
    // Words of [2^-2, 2^1) and [1, 2), of either sign: every pass's sum has its operands far apart.
    const kiro_test::PassCase calm = {"il_scaled", ", calm", 2, 2, {1.0f}, forms,
                                      [](uint32_t slot, uint32_t, uint64_t v) {
                                          return kiro_test::binade_word(v, slot ? 0 : -2 + static_cast<int>(v % 3), 4);
                                      }};
    kiro_test::expect_pass_rounds(module, calm, 0x51ED2701A5B3C9D7ull, {64, 130, 9, 33}, 12);
}

} // namespace
