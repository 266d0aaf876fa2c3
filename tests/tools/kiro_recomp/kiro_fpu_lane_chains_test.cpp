// Loops whose groups of four passes hold quotients, a clamp that moves a zero into a quotient's register, the
// counter as a float, and integer state carried from pass to pass that is no sum (run lane by lane after the
// group's vector part); groups that run their batch's last pass, after which the copy goes on past its back
// branch with the registers that pass left (values, words and the condition read after the loop), and short
// loops inside an outer one taken whole as one batch, their control points loaded off a table plus a row plus
// a column. With operands at the edges of the FPU's rules (zero and denormal divisors, quotients
// past the largest value or below the smallest, Inf and NaN patterns, words that saturate), pass counts around
// the group size, inputs or outputs past the end of RAM, outputs over the inputs, the host's timers due between
// passes with and without writing over the inputs, every checkpoint leaving, the host rounding down and FCR31
// starting with I, D and the condition set, each word in memory, the FPU registers and FCR31 after the loop are
// what the loop's own copy gives, which takes the complete rules: the same data through RDRAM's mirror at
// 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4};
constexpr uint32_t kMostPasses = 130;

struct Probe {
    const char* name;
    uint32_t in_words, out_words;   // per pass
    uint32_t fixed_in, fixed_out;   // besides: words every pass reads, words stored after the outputs
    std::vector<const char*> forms; // forms its groups must hold
    bool three = false;             // a word every lane loads off three registers' sum
};

TEST(FpuLaneChains, QuotientsClampsAndCarriedWordsGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const Probe probes[] = {
        {"c_divide", 2, 2, 0, 0, {"lanes_F", "lanes_P", "lane_div(", "lane_div_bounded(", "kFpuInvalidOrDivide"}},
        {"c_clamp", 2, 1, 0, 0, {"lanes_F", "lane_div(", "lane_enter(lane_pick_w("}},
        {"c_hash", 1, 1, 0, 1, {"lanes_F", "LaneW{0u, 1u, 2u, 3u}", "for (int k = 0; k < 4; ++k)"}},
        {"c_state", 1, 1, 0, 2, {"lanes_F", "!= 0u ?", "for (int k = 0; k < 4; ++k)"}},
        // Loops holding inner loops run as copies.
        {"c_lights", 6, 1, 0, 0, {"lanes_F", "lane_div(", "lane_enter(lane_pick_w("}},
        {"c_curve", 0, 0, 16, 513, {"lanes_F", "lanes_P", "lane_ds_lo", "for (int k = 0; k < 4; ++k)"}},
        {"c_lookup", 1, 1, 0, 0, {"lanes_F"}},
        // Groups that end their batch, and short loops taken whole.
        {"e_tail", 1, 2, 0, 2, {"lanes_F", "lanes_P", "lane_last.ended = true", "loop_rest_free("}},
        {"e_choose", 1, 1, 0, 1, {"lanes_F", "lane_last.ended = true", "set_fpu_condition(fcr31, lc[3] != 0)"}},
        {"e_segments", 0, 0, 28, 513, {"lanes_F", "lanes_P", "lane_last.ended = true", "loop_rest_free("}, true},
    };
    const std::regex three(R"(\(LaneW\{\} \+ ram_at<uint32_t>\(rdram \+ uint64_t\(uint32_t\(uint32_t\(r\d+\) \+ )"
                           R"(uint32_t\(r\d+\) \+ uint32_t\(r\d+\) \+ \d+u\)\)\)\))");
    constexpr uint32_t kRounds = 60, kParamWords = 24;
    // No edges (the proven copy may run), rare ones, and many; ordinary exponents spread wider in turn. Some rounds
    // place the inputs or the outputs so that their last two words lie past the end of RAM, or the outputs over
    // the inputs.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .spreads = {0, 3, 7, 15, 31}, .spreads_every = 4,
                                            .period = 12, .past_in = 10, .past_out = 11, .over = 4,
                                            .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        std::string text;
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, probe.forms, {}, &text));
        if (probe.three) ASSERT_TRUE(std::regex_search(text, three)) << probe.name << " loads no row word at once";
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes + probe.fixed_in;
            const uint32_t outputs = probe.out_words * passes + probe.fixed_out;
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            draw.edges = at.edges;
            draw.spread = at.spread;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < kParamWords; ++i) start.params.push_back(draw.word());
            // Powers of two in some rounds (quotients and products that are exact), signed zeros for a quarter
            // of the words in others (zero over zero).
            for (uint32_t i = 0; i < inputs; ++i) {
                const uint32_t w = draw.word();
                start.inputs.push_back(round % 6 == 3 ? w & 0xFF800000u : round % 8 == 6 && w % 4 == 0 ? w & 0x80000000u : w);
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            // The host writes the largest value and a denormal over the last inputs, which later passes load.
            kiro_test::expect_round_runs(
                module.h,
                {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                 .fcr31 = kiro_test::kFcr31Set | (round % 3 == 1 ? 0x83C078u : round % 3 == 2 ? 0x30078u : 0u),
                 .at = at, .cleared = 6 * kMostPasses + 8,
                 .host_word = [](uint32_t i) { return i % 2 ? 0x7F7FFFFFu : 0x00000003u; }},
                start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
