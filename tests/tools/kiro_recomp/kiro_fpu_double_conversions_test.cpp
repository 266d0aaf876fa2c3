// CVT.W.S in double lanes (loops whose roots or quotients keep their lanes in doubles): a value of 2^31 or more
// saturates to 0x7FFFFFFF on the console, where the host's conversion gives 0x80000000, so the lanes must leave
// such a value to the forms with every test. With values whose conversions fall on both sides of 2^31 and up to
// 2^32, in groups whose other operations all hold in lanes, each word in memory, the FPU registers, ACC and
// FCR31 after the loop must be what the loop's own copy gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/pass_words.h"

#include <gtest/gtest.h>

namespace {

using kiro_test::binade_word;

// Positive values of few bits, of [1, 2) or [2^-4, 2^-3): roots and reciprocal roots of them hold in lanes.
uint32_t positive_word(uint32_t, uint32_t, uint64_t v) {
    return binade_word(v & ~(uint64_t(1) << 40), 0, 4);
}
uint32_t small_word(uint32_t, uint32_t, uint64_t v) {
    return binade_word(v & ~(uint64_t(1) << 40), -4, 4);
}

TEST(FpuDoubleConversions, ConversionsNearTwoToThe31GiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::PassCase cases[] = {
        // r = 2x + y (k0 1) of [3, 6) times k1 2^29: 1.5 * 2^30 to 1.5 * 2^31.
        {"a_root", "", 2, 3, {1.0f, 0x1p29f}, {"lane_rsqrt(", "lane_cvt_w_tested("}, positive_word},
        // 64 k0 / sqrt(x * x + 1) with k0 (1 + 2^-8) 2^25: 2^31 times 0.996 to 1.002 (q x + 1 near).
        {"b_moved", "", 1, 3, {0x1.01p25f}, {"lane_sqrt_bounded(", "lane_cvt_w_tested("}, small_word},
    };
    for (const kiro_test::PassCase& c : cases) {
        kiro_test::expect_pass_rounds(module, c, 0x94D049BB133111EBull, {64, 130, 9, 33}, 12);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
