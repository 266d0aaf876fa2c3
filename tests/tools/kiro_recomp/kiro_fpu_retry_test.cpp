// Long loops of plain FPU arithmetic whose groups of four passes fail now and then (a denormal, an exponent at
// the edges, a short product among ordinary values) and run again a few passes later, in the copy with every
// test and in the one whose ranges the way in proved; and branchy loops whose compares in the proven copy leave
// FCR31's condition bit unwritten where the next compare overwrites it first. With such words rare or many,
// FCR31's condition bit set or clear on the way in, pass counts around the
// group size and far past a checkpoint's batch, inputs or outputs past the end of RAM, outputs over the
// inputs, the host's timers due between passes (writing over the inputs, or not), every checkpoint leaving and
// the host rounding down, each word in memory, the FPU registers and FCR31 after the loop are what the loop's
// own copy gives, which takes the complete rules: the same data through RDRAM's mirror at 0x20000000, which the
// checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOut = 0x01440000;
constexpr uint32_t kCondition = 0x00800000u;
constexpr uint32_t kCounts[] = {300, 9, 1000, 4, 129, 5, 77};

struct Probe {
    const char* name;
    uint32_t in_words, in_extra, out_words; // per pass, and past the last pass
    std::vector<const char*> forms;         // what its text must hold
    bool updates = false;                   // its outputs are updated in place: they start as drawn words
};

TEST(FpuRetry, GroupsTakenAgainAndConditionsLeftInBoolsGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const Probe probes[] = {
        {"t_blend", 12, 0, 4, {"lanes_P", "lanes_F", "lane_give_back("}},
        {"t_scale", 1, 1, 1, {"lanes_F", "lane_give_back("}},
        {"t_guard", 1, 0, 1, {"lanes_F", "lane_give_back(", "fpu_cc = "}},
        {"t_select", 2, 0, 3, {"fpu_cc = "}},
        {"t_bounce", 2, 0, 2, {}, true},
    };
    constexpr uint32_t kRounds = 42, kParamWords = 3;
    // By round % 4: no edges (the proven copy runs), short products among ordinary values (its groups fail), rare
    // edges (the copy with every test, its groups failing now and then), and many.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 0, 1, 20}, .spreads = {0, 0, 0, 0, 7}, .period = 14,
                                            .past_in = 12, .past_out = 13, .over = 6, .overlap = 16,
                                            .in = kiro_test::kLoopIn, .out = kOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, probe.forms));
        kiro_test::EdgeWords draw{std::mt19937_64(0x3C6EF372FE94F82Bull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes + probe.in_extra, outputs = probe.out_words * passes;
            const uint32_t kind = round % 4;
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            draw.edges = at.edges;
            draw.spread = at.spread;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < kParamWords; ++i) start.params.push_back(draw.word());
            // Weights of few bits, powers of two among them: products of inputs of all their bits by them are
            // exact, and short where the input's mantissa bit 1 is set.
            if (kind == 1) {
                static constexpr uint32_t kFew[] = {0x3F000000u, 0x3EC00000u, 0xBE800000u, 0x3F400000u, 0x40000000u};
                for (uint32_t& w : start.params) w = kFew[draw.next() % 5];
            }
            for (uint32_t i = 0; i < inputs; ++i) {
                uint32_t w = draw.word();
                if (kind == 1 && draw.next() % 29 == 0) w = (w & 0x80000000u) | 0x3F800000u | 0x7FFFFEu;
                start.inputs.push_back(w);
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(probe.updates ? draw.word() : 0xEEEEEEEEu);
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round) | (round % 2 ? kCondition : 0u),
                                          .at = at, .countdown = 5, .timers_from = 300},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
