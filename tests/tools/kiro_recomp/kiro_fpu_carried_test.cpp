// Loops that carry a float from pass to pass in a register, whose proven copy tests that value at its head on
// every pass: a value scaled and added to each pass that grows past every range or shrinks towards the least
// normal one after some passes, where the copy must leave for the one with every test before a clamp or a
// flush it would miss, and a point that follows the one before it, its pull clamped. Over rounds of edge words,
// pass counts around the group size and far past the growth, inputs or outputs past the end of RAM and over
// each other, each word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy
// gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// A few-bit value from a table, by draw.
template <size_t N>
float pick(const float (&table)[N], uint64_t v) {
    return table[v % N];
}
// Scales that grow the carried value past any range within the passes, and that shrink it to the flush.
constexpr float kScales[] = {4.0f, -3.0f, 2.5f, 6.0f, 0.0625f, -0.125f, 0.75f, 1.0f};
// Weights of the inputs: none (the value only scales), and small ones.
constexpr float kWeights[] = {0.0f, 1.0f, 0.5f, -0.25f, 0.0f};
// A mark the loops' values do not meet in calm rounds (about 54.16, of many bits, inside every range the way
// in tests), so that they run their passes; the other rounds draw it as any word.
float far_mark(uint64_t) {
    return std::bit_cast<float>(0x4258A5A3u);
}

// Filter sections' coefficients: stable ones, and ones whose outputs grow to the largest value within the
// passes; of the decaying ones only the outputs go on (no inputs), down to the flush.
constexpr float kFeeds[] = {0.0675f, 0.135f, 1.05f, -1.6f, 0.7f, 0.5f, 0.0f, 1.0f};
constexpr float kBacks[] = {-1.143f, 0.413f, -1.6f, 0.75f, 3.0f, -2.5f, 0.25f, -0.125f};
constexpr float kDecays[] = {0.25f, -0.125f, 0.5f, 0.0625f, -0.375f};
constexpr float kGains[] = {1.5f, 2.0f, 0.25f, 1.0f};
float feed(uint64_t v) {
    return pick(kFeeds, v);
}
float back(uint64_t v) {
    return pick(kBacks, v);
}
float decay(uint64_t v) {
    return pick(kDecays, v);
}
float none(uint64_t) {
    return 0.0f;
}
// A section whose outputs grow past every range within the passes (by 2^3.5 or more a pass), and one that
// stays calm.
constexpr float kGrowths[] = {16.0f, -12.0f, 24.0f};
float grow(uint64_t v) {
    return pick(kGrowths, v);
}
float calm(uint64_t v) {
    return pick(kDecays, v) * 0.5f;
}
// Clamps of the output, none short of the largest value, or one that every output meets (so that every pass
// goes round by that clamp's way).
float low(uint64_t v) {
    return v % 3 == 0 ? -1.0f : v % 3 == 1 ? -3.0e38f : 3.0e38f;
}
float high(uint64_t v) {
    return v % 3 ? 1.0f : 3.0e38f;
}
float gain(uint64_t v) {
    return pick(kGains, v);
}
// A denormal's word (a zero to the rules, not to the host), of either sign.
float denormal(uint64_t v) {
    return std::bit_cast<float>(0x00400123u | static_cast<uint32_t>(v & 8) << 28);
}
// A floor that is now and then a denormal's word.
float floor_word(uint64_t v) {
    return v % 3 ? kiro_test::small_parameter(v >> 2) : denormal(v);
}
// A word that is a denormal's in two calm rounds of three.
float denormal_word(uint64_t v) {
    return v % 3 ? denormal(v) : kiro_test::small_parameter(v >> 2);
}
TEST(FpuCarried, ValuesCarriedRoundTheBackBranchGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const char* const retest = "if (KIRO_UNLIKELY(!(fpu_word_proven<";
    // Run with the host rounding toward zero, entered past the head (zero_mode.h): the test on the floats (of
    // several registers in one vector's lanes), and the ways out making the doubles from the bits.
    const char* const floats = "if (KIRO_UNLIKELY(!(fpu_floats_all_proven<";
    const char* const remade = ":;\n        d";
    const kiro_test::RoundProbe probes[] = {
        {"c_follow", [](uint32_t n) { return n; }, [](uint32_t n) { return n; },
         {kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, far_mark},
         {"goto P_", retest}},
        {"c_grow", [](uint32_t n) { return n; }, [](uint32_t n) { return n; },
         {[](uint64_t v) { return pick(kScales, v); }, [](uint64_t v) { return pick(kWeights, v); },
          kiro_test::small_parameter, far_mark},
         {"goto P_", retest}},
        // Two filter sections a channel, whose outputs no bound reaches: tested on both ways round.
        {"rq_biquad", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; },
         {feed, feed, feed, back, back, feed, feed, feed, back, back, gain, low, high, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter},
         {"goto P_", floats, ")))) { { fpu_round_zero_leave(loop_mxcsr); goto F_", "_z:;", remade}},
        {"rq_biquad", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; },
         {none, none, none, decay, decay, none, none, none, decay, decay, gain, low, high, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter},
         {"goto P_", floats}},
        // A register that the copy sets from a general register's word leaves the copy as that word.
        {"rq_floor", [](uint32_t n) { return n; }, [](uint32_t n) { return n + 1; },
         {feed, feed, feed, back, back, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, floor_word, far_mark, kiro_test::small_parameter},
         {"goto P_", remade}},
        // Such a register only stored in the loop, compared past it by the loop around, which reads its double.
        {"md_word", [](uint32_t n) { return n; }, [](uint32_t n) { return 2 * n + 1; },
         {feed, back, feed, back, feed, back, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, denormal_word, far_mark, kiro_test::small_parameter},
         {"goto P_", remade}},
        // Products by constants with mantissa bit 1: short where the input is 1.0 or 1.5 times a power of two.
        {"rq_weights", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; },
         {gain, low, high, kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter, kiro_test::small_parameter, kiro_test::small_parameter,
          kiro_test::small_parameter},
         {"goto P_", floats, "fpu_zero_mode_bounded<fpu_mul_zero_by_fast"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        SCOPED_TRACE(probe.name);
        kiro_test::expect_probe_rounds(module, probe, 0x6A09E667F3BCC909ull);
        if (::testing::Test::HasFailure()) return;
    }
}

// Channels of their own coefficients, of which one alone grows past every range while the other stays calm:
// the carried values tested together must each leave the copy where it grows.
TEST(FpuCarried, EachCarriedValueTestedTogetherLeavesWhereItAloneGrows) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    using Word = float (*)(uint64_t);
    for (int growing = 0; growing < 2; ++growing) {
        SCOPED_TRACE(growing);
        std::vector<Word> calm_words;
        for (int section = 0; section < 2; ++section) {
            const bool grows = section == growing;
            for (const Word w : {feed, feed, feed, grows ? grow : calm, grows ? grow : calm})
                calm_words.push_back(grows ? w : calm);
        }
        for (const Word w : {gain, low, high})
            calm_words.push_back(w);
        for (int i = 0; i < 8; ++i)
            calm_words.push_back(kiro_test::small_parameter);
        const kiro_test::RoundProbe probe{"rq_apart", [](uint32_t n) { return 2 * n; },
                                          [](uint32_t n) { return 2 * n; }, calm_words,
                                          {"goto P_", "if (KIRO_UNLIKELY(!(fpu_floats_all_proven<"}};
        kiro_test::expect_probe_rounds(module, probe, 0xBB67AE8584CAA73Bull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
