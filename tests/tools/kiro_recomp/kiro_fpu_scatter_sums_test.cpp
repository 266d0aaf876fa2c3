// Loops that scatter sums into a table through an index list, whose proven copies take the table's summed words
// as bounded by the passes: with words at the edges of the FPU's rules in the table and the inputs, index bytes
// of every value and often repeated (passes that add to the same word), pass counts around the group size,
// inputs or outputs past the end of RAM, outputs over the inputs or over the table, the host's timers due between
// passes and writing over a table row, every checkpoint leaving and the host rounding down, each word in memory,
// the FPU registers and FCR31 after the loop are what the loop's own copy gives: the same data through RDRAM's
// mirror at 0x20000000, which the checks refuse. Some rounds clear most of the table first (zeros of both
// signs to sum into, as a mesh's normals are cleared), and some let the sums outgrow the words the table held
// where a product of them nears the range's end.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTable = kiro_test::kLoopParams;
constexpr uint32_t kCounts[] = {64, 9, 130, 5, 258, 17, 4, 33};

struct Probe {
    const char* name;
    uint32_t table_words;
    uint32_t in_words, bytes;      // per pass: value words and index bytes
    uint32_t out_words;            // per pass
    uint32_t row_words;            // a record's words (the host writes over one)
    std::vector<const char*> forms; // what its text must hold
    std::vector<const char*> never; // and must not
    // Rounds whose passes all add words of one sign into one bin, so that the sums outgrow the words the way in
    // scanned: near the top of the widest range (the squares clamp), or near 2^12 with a small summand of the
    // other sign now and then (farther from the sum than the adder keeps).
    bool grows = false;
};

TEST(FpuScatterSums, SumsScatteredThroughIndexBytesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // The sums' loops get a proven copy (a wide table scanned up to where the largest index reaches) and no
    // groups of passes in lanes (their stores land in the table they load); products kept in a table do not.
    // The sums into the table take zero operands on their fast path.
    const Probe probes[] = {
        {"ss_normals", 256 * 6, 0, 3, 1, 6, {"loop_reach_proven<", "fpu_add_bounded<", "fpu_add_zeroed_nearest_fast"}, {"lanes_"}},
        {"ss_bins", 16 * 4, 1, 1, 1, 4, {"fpu_sub_bounded<", "fpu_add_bounded<", "fpu_mul_bounded<",
                                              "fpu_add_zeroed_nearest_fast"}, {"lanes_"}},
        {"ss_scaled", 16 * 4, 1, 1, 1, 4, {}, {"fpu_mul_bounded<", "fpu_add_bounded<"}},
        {"ss_squares", 16 * 4, 1, 1, 1, 4, {"fpu_mul_bounded<"}, {}, true},
    };
    // Rounds from 64 on clear the table in turns.
    constexpr uint32_t kRounds = 96;
    // No edges (the proven copy may run), rare ones, and many; ordinary exponents close or spread. Some rounds
    // place the inputs or the outputs so that their last two words lie past the end of RAM, the outputs over the
    // inputs, or over the table's first rows (4).
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 0, 1, 4, 24}, .spreads = {0, 0, 0, 20, 0}, .period = 13,
                                            .past_in = 10, .past_out = 11, .over = 7, .own = {5, 12},
                                            .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.function(probe.name);
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, probe.forms, probe.never));
        kiro_test::EdgeWords draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes + (probe.bytes * passes + 3) / 4;
            const uint32_t outputs = probe.out_words * passes;
            kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            if (at.layout == 4) at.out_at = kTable + 4 * (round % 40);
            draw.edges = at.edges;
            draw.spread = at.spread;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.table_words; ++i) start.params.push_back(draw.word());
            // A summed word often the negation of another's, or nearly: sums that cancel to small values or zero.
            for (uint32_t i = probe.row_words; i < probe.table_words; ++i)
                if (draw.next() % 5 == 0)
                    start.params[i] = start.params[i - probe.row_words] ^ 0x80000000u ^ static_cast<uint32_t>(draw.next() % 3);
            for (uint32_t i = 0; i < probe.in_words * passes; ++i) start.inputs.push_back(draw.word());
            // A table cleared before it is summed into: most words zeros of either sign, some inputs too.
            if (round >= 64 && round % 2 == 0) {
                for (uint32_t& w : start.params)
                    if (draw.next() % 4) w = static_cast<uint32_t>(draw.next() & 1) << 31;
                for (uint32_t& w : start.inputs)
                    if (draw.next() % 4 == 0) w = static_cast<uint32_t>(draw.next() & 1) << 31;
            }
            if (probe.grows && round % 8 == 4) {
                const bool top = round % 16 == 4;
                for (std::vector<uint32_t>* words : {&start.params, &start.inputs})
                    for (size_t i = 0; i < words->size(); ++i) {
                        const uint64_t v = draw.next();
                        const bool small = !top && words == &start.inputs && i % 4 == 3;
                        const uint32_t e = top ? 127 + 56 + v % 4 : small ? 127 - 11 + v % 4 : 127 + 8 + v % 4;
                        (*words)[i] = (small ? 0x80000000u : 0u) | e << 23 | static_cast<uint32_t>(v >> 20 & 0x7FFFFF);
                    }
            }
            // Index bytes of every value, often one of the few before (passes that add to the same words), in
            // some rounds all one (every pass adds to the same words: the longest chains); over the table, only
            // the first rows.
            std::vector<uint8_t> bytes;
            const bool one = round % 8 == 4;
            for (uint32_t i = 0; i < probe.bytes * passes; ++i) {
                const uint64_t v = draw.next();
                const uint8_t b = one ? static_cast<uint8_t>(round)
                                  : i >= 4 && v % 3 == 0 ? bytes[i - 1 - (v >> 8) % 4] : static_cast<uint8_t>(v >> 16);
                bytes.push_back(at.layout == 4 ? b & 3 : b);
            }
            bytes.resize((bytes.size() + 3) & ~size_t{3});
            for (size_t i = 0; i < bytes.size(); i += 4)
                start.inputs.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24);
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            // The host writes over a record that later passes load and add to.
            auto row = [&](const std::function<void(uint32_t, uint32_t)>& put) {
                for (uint32_t i = 0; i < probe.row_words; ++i) put(kTable + 4 * (probe.row_words * 7 + i), 0x00400000u);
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
