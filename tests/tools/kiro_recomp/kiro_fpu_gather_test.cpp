// Loops whose records come from a table picked per pass by a loaded index, and loops holding an inner loop run as
// copies of its body, whose checked copies count their passes and run four passes at once in vector lanes: each
// lane's row gathered from the table, the inner loop's copies in turn with a test by lane that each pass goes
// round them as planned. With words at the edges of the FPU's rules, index bytes of every value, pass counts
// around the group size, inputs or outputs past the end of RAM, outputs over the inputs or over the table, the
// host's timers due between passes and writing over the inputs, every checkpoint leaving and the host rounding
// down, each word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives: the
// same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTable = kiro_test::kLoopParams;
constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4, 33};
constexpr uint32_t kTableWords = 256 * 12 + 4; // every row a byte can pick, and the scale past a lookup's

struct Probe {
    const char* name;
    uint32_t in_words, byte_words; // per pass: value words, and words of index bytes per four passes
    uint32_t out_words;            // per pass
    std::vector<const char*> forms; // forms its groups must hold
};

TEST(FpuGather, RowsPickedByIndexAndInnerCopiesInLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // The gathered rows (one load a lane, lane_columns), single gathered words, the inner loop's test by lane.
    const Probe probes[] = {
        {"g_skin", 5, 2, 4, {"lanes_F", "lane_columns(ram_at<LaneW>(rdram + uint64_t(uint32_t(li", "lane_bad_words |= (LaneW)(li"}},
        {"g_palette", 2, 1, 2, {"lanes_F", "lane_columns(ram_at<LaneW>(rdram + uint64_t(uint32_t(li"}},
        {"g_lookup", 1, 1, 1, {"lanes_F", "ram_at<uint32_t>(rdram + uint64_t(uint32_t(li"}},
        {"g_rows", 4, 0, 4, {"lanes_F", "lane_bad_words |= (LaneW)(li"}},
    };
    constexpr uint32_t kRounds = 56;
    // No edges (the proven copy may run), rare ones, and many; ordinary exponents close or spread. Some rounds
    // place the inputs or the outputs so that their last two words lie past the end of RAM, the outputs over the
    // inputs, or over the table's rows (4).
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .spreads = {0, 0, 0, 20, 0}, .period = 13,
                                            .past_in = 10, .past_out = 11, .over = 7, .own = {5, 12},
                                            .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, probe.forms));
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes + (probe.byte_words * passes + 3) / 4;
            const uint32_t outputs = probe.out_words * passes;
            kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            if (at.layout == 4) at.out_at = kTable + 64 + 4 * (round % 40);
            draw.edges = at.edges;
            draw.spread = at.spread;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < kTableWords; ++i) start.params.push_back(draw.word());
            // A table's word often repeats another's or its negation, so that the blends cancel.
            for (uint32_t i = 12; i < kTableWords; ++i)
                if (draw.next() % 5 == 0) start.params[i] = start.params[i - 12] ^ (draw.next() % 2 ? 0x80000000u : 0u);
            for (uint32_t i = 0; i < probe.in_words * passes; ++i) start.inputs.push_back(draw.word());
            // Index bytes of every value, often the same as the pass before (lanes that share a row); over the
            // table, only the first rows, which the passes before store to.
            uint32_t last = 0;
            for (uint32_t i = probe.in_words * passes; i < inputs; ++i) {
                const uint64_t v = draw.next();
                last = v % 3 == 0 ? last : static_cast<uint32_t>(v >> 8) & (at.layout == 4 ? 0x07070707u : ~0u);
                start.inputs.push_back(last);
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            // The host writes over a table row too, which later passes load.
            auto row = [](const std::function<void(uint32_t, uint32_t)>& put) {
                for (uint32_t i = 0; i < 12; ++i) put(kTable + 4 * (12 * 7 + i), 0x00400000u);
            };
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at, .params_at = kTable,
                                          .host_more = row, .fourth = ", outputs over the table"},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
