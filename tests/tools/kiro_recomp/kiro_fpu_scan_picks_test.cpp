// Loops that write results into the records they read: the way in scans only the words that some load takes
// from memory, not those the pass only stores or stores and loads back. Rounds whose words past the width (or
// of exponent 255, or a zero exponent) lie only where the passes store (the proven copy runs: the stale words
// of an earlier call), in words the passes load, in words loaded and then stored, and in words stored on one
// way only; with pass counts around the copy's least, inputs or outputs past the end of RAM, outputs over the
// inputs, the host's timers with and without its writes, every checkpoint and the host rounding down. Each
// word in memory, the registers and FCR31 after the loop are what the same data gives through RDRAM's mirror.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Probe {
    const char* name;
    uint32_t record, extra; // words a pass steps over, and words the last pass reaches past its record
    // Word masks of a record: loaded from memory before any store of the pass; loaded and stored (by this
    // pass or the one before); only stored, stored and loaded back, or never reached.
    uint32_t loaded, updated, stored;
    const char* scan; // the picked scan's step and runs, as the text has them
};

// Rounds of each kind, in turn.
enum Bad : uint32_t { kNoBad, kStoredBad, kLoadedBad, kUpdatedBad, kKinds };

TEST(FpuScanPicks, OnlyLoadedWordsAreScanned) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        // (words 4 and 5 loaded back past the store to out)
        {"sp_records", 8, 0, 0x07, 0x08, 0xF0, ", 32, 0, 16>("},
        // (word 3 of the next record stored, which the next pass loads)
        {"sp_ahead", 4, 4, 0x01, 0x08, 0x06, ", 16, 0, 4, 12, 16>("},
    };
    const std::vector<uint32_t> counts = {64, 9, 130, 8, 17, 33, 258};
    constexpr uint32_t kRounds = 48;
    const kiro_test::LoopSchedule schedule{.period = 10, .past_in = 7, .past_out = 8, .over = 9, .overlap = 8,
                                           .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const uint32_t entry = h.function(probe.name);
        std::string text;
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, {"goto P_"}, {}, &text));
        EXPECT_NE(text.find(probe.scan), std::string::npos) << text;
        std::mt19937_64 next(0x5BD1E995F3A1C2B7ull ^ entry);
        // Words past every width: exponent 255, zero exponents, and magnitudes far above and below 1.
        auto bad_word = [&] {
            const uint64_t v = next();
            const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31, mantissa = static_cast<uint32_t>(v >> 8) & 0x7FFFFFu;
            switch (v % 4) {
            case 0: return sign | 0x7F800000u | mantissa;
            case 1: return sign | mantissa | 1u;
            case 2: return sign | (static_cast<uint32_t>(127 + 64 + (v >> 40) % 60) << 23) | mantissa;
            default: return sign | (static_cast<uint32_t>(127 - 64 - (v >> 40) % 60) << 23) | mantissa;
            }
        };
        auto calm = [&] { return kiro_test::float_word(kiro_test::small_parameter(next())); };
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = counts[round % counts.size()];
            const uint32_t inputs = probe.record * passes + probe.extra;
            const kiro_test::LoopRound at = kiro_test::loop_round(schedule, round, inputs, passes);
            const uint32_t kind = round % kKinds;
            const uint32_t mask = kind == kStoredBad ? probe.stored : kind == kLoadedBad ? probe.loaded
                                  : kind == kUpdatedBad ? probe.updated : 0;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < 8; ++i) start.params.push_back(calm());
            // Words of the kind's mask past the width in half the records, or in a few of them (the loaded ones).
            const uint64_t share = kind == kLoadedBad ? 1 : 4;
            for (uint32_t i = 0; i < inputs; ++i) {
                const uint32_t word = i % probe.record;
                const bool bad = (mask >> word) & 1 && next() % 8 < share;
                start.inputs.push_back(bad ? bad_word() : calm());
            }
            for (uint32_t i = 0; i < passes; ++i) start.outputs.push_back(calm());
            kiro_test::expect_round_runs(h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at,
                                          .detail = ", kind " + std::to_string(kind)},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
