// A way into a proven copy past its head, where what the pass proved before that label (a divisor or a root's
// operand kept at least a sixty-fourth by a compare) lets the rest divide and take the root untested: the way in
// tests that the entering register is nonzero and of clear sign, not only within its range. Over the rounds of
// probe_rounds.h, with the entering value a zero, a negative or an edge word in many calm rounds, the words in
// memory, the registers and FCR31 after the loop are what the calls through the runtime give.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The value brought in past the compare: a signed zero, a negative, or a value the compare would let through.
float entering(uint64_t v) {
    const float x = static_cast<float>(1 + (v >> 8) % 64) / 16.0f;
    if (v % 3 == 0) return (v >> 4) & 1 ? -0.0f : 0.0f;
    return v % 3 == 1 ? -x : x;
}

TEST(FpuMidWays, WaysInPastTheHeadTestWhatTheComparesBeforeThemProved) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    auto one = [](uint32_t n) { return n; };
    // Mostly few passes enough for the proven copy and few enough for the way in from the loop around.
    const std::vector<uint32_t> counts = {64, 9, 17, 33, 12, 40, 5, 130, 1, 24};
    // The untested forms, and the way in past the head that reaches them (its range test from the compare).
    const kiro_test::RoundProbe probes[] = {
        {"mw_divide", one, one, {entering}, {"fpu_div_bounded(", "fpu_word_within<-6, "}, {}, {}, counts},
        {"mw_root", one, one, {entering}, {"fpu_sqrt_bounded(", "fpu_word_within<-6, "}, {}, {}, counts},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x452821E638D01377ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
