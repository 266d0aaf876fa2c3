// Loops with two proven copies, a narrow width's and a wide one's: the way in tries the narrow proof, then the
// wide one, then the loop's own copy. Rounds whose words lie within both widths, within the wide one only (the
// narrow way in fails, the wide copy runs), within neither, and with edge words (exponent 255, zero exponents),
// with pass counts around the copies' least, inputs or outputs past the end of RAM, outputs over the inputs, the
// host's timers due inside the nest with and without its writes, every checkpoint leaving and the host rounding
// down: each word in memory, the registers and FCR31 after the loop are what the same data gives through RDRAM's
// mirror, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace {

// The widths of the way-in tests into the wide copy (the line that goes to G_) and into the narrow one (the scan
// before it).
std::pair<int, int> copy_widths(const std::string& text) {
    const size_t at = text.find("goto G_");
    if (at == std::string::npos) return {0, 0};
    const size_t line = text.rfind('\n', at);
    const size_t wide = text.find("loop_words_proven<", line), narrow = text.rfind("loop_words_proven<", line);
    if (wide == std::string::npos || wide > at || narrow == std::string::npos) return {0, 0};
    return {std::stoi(text.substr(narrow + 18)), std::stoi(text.substr(wide + 18))};
}

struct Probe {
    const char* name;
    uint32_t params, inputs, outputs; // words, by passes for the last two
};

TEST(FpuWideCopies, TheWideCopyRunsWhereTheNarrowWayInFails) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        // (products of two in a row loop holding a column loop)
        {"n_outer", 6, 3, 9},
        // (products of four beside products of two)
        {"wc_frame", 9, 3, 9},
        // (products of five, and a row's sum beside them)
        {"wc_weighted", 9, 4, 12},
        // (gcc's shape of a rotation on the stack times a diagonal times its transpose, stored into the item and
        // three words loaded back)
        {"sr_rows", 1, 16, 1},
    };
    const std::vector<uint32_t> counts = {64, 9, 130, 8, 17, 33, 258, 12};
    constexpr uint32_t kRounds = 48;
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const uint32_t entry = h.function(probe.name);
        std::string text;
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, {"goto G_", "goto P_"}, {}, &text));
        const auto [narrow, wide] = copy_widths(text);
        ASSERT_GT(narrow, 0);
        ASSERT_GT(wide, narrow);
        // Spreads of ordinary exponents: within both widths, within the wide one only, past both.
        const uint32_t within = 0, between = static_cast<uint32_t>(wide - 1),
                       past = static_cast<uint32_t>(std::min(wide + 16, 126));
        const kiro_test::LoopSchedule schedule{.edges = {0, 0, 0, 1, 0, 24}, .edges_every = 3,
                                               .spreads = {within, between, between, past}, .period = 10,
                                               .past_in = 7, .past_out = 8, .over = 9, .overlap = 8,
                                               .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
        kiro_test::EdgeWords draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = counts[round % counts.size()];
            const kiro_test::LoopRound at =
                kiro_test::loop_round(schedule, round, probe.inputs * passes, probe.outputs * passes);
            draw.edges = at.edges;
            draw.spread = at.spread;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            // Now and then a word the one before negated: sums that cancel.
            for (uint32_t i = 0; i < probe.inputs * passes; ++i)
                start.inputs.push_back(i && draw.next() % 5 == 0 ? start.inputs[i - 1] ^ 0x80000000u : draw.word());
            for (uint32_t i = 0; i < probe.outputs * passes; ++i) start.outputs.push_back(draw.word());
            kiro_test::expect_round_runs(h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at,
                                          .detail = ", spread " + std::to_string(at.spread)},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
