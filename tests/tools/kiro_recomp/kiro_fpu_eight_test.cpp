// Float loops whose lanes run groups of eight passes where a batch leaves more than eight, groups of four and
// single passes past them: words in a row, 16-byte records in and out, words converted, 12-byte records scaled
// by a quotient. Over pass counts 1 to 17 and either side of multiples of eight, rounds of the FPU's edges, and
// one bad word (exponent 255, a denormal, a product or quotient past the largest value, a conversion out of
// range, a zero divisor) planted in each pass of a group of eight in turn, each word in memory, the FPU
// registers and FCR31 after the loop are what the loop's own copy gives with the complete rules (the same data
// through RDRAM's mirror, which the checks refuse).
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr auto small = kiro_test::small_parameter;

struct EightProbe {
    const char* name;
    uint32_t words;  // inputs and outputs a pass
    uint32_t params; // its parameters
};
constexpr EightProbe kProbes[] = {{"e_scale", 1, 2}, {"e_records", 4, 9}, {"e_convert", 1, 2}, {"e_normal", 3, 6}};

TEST(FpuEight, GroupsOfEightGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const std::vector<uint32_t> counts = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 23, 24, 25, 31, 32, 33, 40, 63, 64, 65, 130};
    for (const EightProbe& p : kProbes) {
        const uint32_t words = p.words;
        const kiro_test::RoundProbe probe{p.name,
                                          [words](uint32_t n) { return words * n + 2; },
                                          [words](uint32_t n) { return words * n + 6; },
                                          std::vector<float (*)(uint64_t)>(p.params, small),
                                          {"lane_floats8::lanes_F", "lane_floats::lanes_F"},
                                          {},
                                          {},
                                          counts};
        kiro_test::expect_probe_rounds(module, probe, 0x8E16A7E5C0FFEE01ull);
        if (::testing::Test::HasFailure()) return;
    }
}

// A word that takes its lane off the fast path: not canonical, a value whose product passes the largest one or
// whose conversion leaves the words' range, a divisor of zero or whose quotient passes the largest value.
uint32_t bad_word(uint32_t kind) {
    static constexpr uint32_t kBad[] = {0x7F800001u, 0x00000005u, 0x7F000000u, 0xFF7FFFFFu,
                                        0x80400000u, 0x4F800000u, 0x00000000u, 0x00800000u};
    return kBad[kind % (sizeof kBad / sizeof kBad[0])];
}

TEST(FpuEight, ABadLaneInAnyPositionGivesTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    // Groups of eight that commit, then the bad one, then what is left: two or three groups of eight, and past
    // them groups of four and single passes.
    constexpr uint32_t kPasses[] = {17, 25, 29};
    for (const EightProbe& p : kProbes) {
        const uint32_t entry = h.symbol(p.name);
        ASSERT_TRUE(kiro_test::probe_holds(module, p.name, {"lane_floats8::lanes_F"}));
        std::mt19937_64 next(0x5EED0E16u ^ entry);
        uint32_t round = 0;
        for (const uint32_t passes : kPasses)
            for (uint32_t pass = 0; pass < 24 && pass < passes; ++pass, ++round) {
                const uint32_t inputs = p.words * passes, outputs = p.words * passes;
                kiro_test::LoopWords start;
                // Factors of 1 to 2 (the e_convert scale large enough that a big input's word saturates).
                for (uint32_t i = 0; i < p.params; ++i)
                    start.params.push_back(kiro_test::float_word(1.0f + float(next() % 16) / 16.0f));
                for (uint32_t i = 0; i < inputs; ++i) start.inputs.push_back(kiro_test::float_word(small(next())));
                // The bad word in the pass's first word (e_normal's divisor): each lane of the first three groups
                // of eight in turn.
                start.inputs[p.words * pass] = bad_word(round);
                for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
                const kiro_test::LoopRound at{.in_at = kiro_test::kLoopIn, .out_at = kiro_test::kLoopOut};
                kiro_test::expect_round_runs(h,
                                             {.name = p.name, .round = round, .entry = entry, .passes = passes,
                                              .fcr31 = kiro_test::round_fcr31(round), .at = at,
                                              .detail = ", bad pass " + std::to_string(pass)},
                                             start);
                if (::testing::Test::HasFailure()) return;
            }
    }
}

} // namespace
