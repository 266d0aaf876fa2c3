// Loops that gcc rotates (the pass starts past the head, where the counter's test lets it go on; clamps and
// choices take blocks before the head and past the loop that come back forward, or follow a back branch that
// falls into them; bytes stored from converted words; a cloth's rows, whose outer loop
// jumps into the rotated pass from before it) run four passes at once in their checked copies, each block under
// the mask of the lanes that take it. With operands at the edges of the FPU's rules (denormals, the largest
// values, tiny exponents, Inf and NaN patterns), clamps that each lane meets or not, pass counts around the
// group size, inputs or outputs past the end of RAM, outputs over the inputs, the host's timers due between
// passes with and without the host writing over the inputs, every checkpoint leaving and the host rounding down,
// each word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives with the
// complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using kiro_test::float_word;

constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4, 3, 1, 33};

struct Probe {
    const char* name;
    uint32_t params;
    std::function<uint32_t(uint32_t)> inputs, outputs; // words, by passes
    std::vector<uint32_t> bounds; // params that are a clamp's bounds (as -b, b pairs from the first)
    // A param that holds kRows as a word (the rows of a loop around the rotated one, whose jump into the
    // rotated pass comes before it), or -1.
    int rows = -1;
};
constexpr uint32_t kRows = 3;

TEST(FpuRotated, RotatedPassesInLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const Probe probes[] = {
        {"r_box", 19, [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return 4 * n; }, {12, 14, 16}},
        {"r_row", 4, [](uint32_t n) { return 6 * n + 12; }, [](uint32_t n) { return 4 * n + 4; }, {}},
        {"r_pick", 4, [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; }, {}},
        {"r_flag", 3, [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; }, {}},
        // Bytes stored, words converted and read back as integers, the back branch falling into the pass's
        // other ways and one of them setting a byte before the head.
        {"r_fog", 4, [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return n; }, {}},
        // Neither the row past the last nor the last speeds have their last two words reached.
        {"rw_grid", 4, [](uint32_t n) { return (kRows + 2) * (2 * n + 4) - 2; },
         [](uint32_t n) { return 2 * kRows * (2 * n + 4) - 2; }, {}, 3},
    };
    constexpr uint32_t kRounds = 40;
    // No edges (the proven copy may run), rare ones, and many; ordinary exponents narrow or wide. Inputs or
    // outputs whose last two words lie past the end of RAM, or outputs over the inputs.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .spreads = {0, 0, 0, 12, 12}, .period = 10,
                                            .past_in = 8, .past_out = 9, .over = 6, .overlap = 8,
                                            .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        // Both checked copies run the rotated pass's groups, which count its ticks.
        std::string text;
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, {"lanes_F", "lanes_P", "lane_ticks", "lane_wait"}, {},
                                           &text));
        // The outer loop's jump into the rotated pass, emitted before the loop, goes to its checked way in for
        // branches before it.
        if (probe.rows >= 0) {
            const size_t jump = text.find("goto B_"), label = text.find("\nB_");
            ASSERT_NE(std::string::npos, label) << probe.name << " has no checked way in";
            EXPECT_LT(jump, label) << probe.name << ": the branch before the loop goes to the loop's own copy";
        }
        kiro_test::EdgeWords draw{std::mt19937_64(0xC2B2AE3D27D4EB4Full ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.inputs(passes), outputs = probe.outputs(passes);
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            draw.edges = at.edges;
            draw.spread = at.spread;
            // Most rounds hold small values (below 4, few bits), whose passes stay on the copy's paths and meet
            // the clamps now and then, with the edge words among them; the others values of any size.
            const bool calm = round % 4 != 3;
            auto word = [&] {
                const uint64_t v = draw.next();
                if (!calm || (v & 63) < draw.edges) return draw.word();
                const float x = static_cast<float>(static_cast<int>((v >> 8) % 129) - 64) *
                                static_cast<float>(1.0 / (16 << ((v >> 16) % 4)));
                return float_word(x);
            };
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(word());
            if (probe.rows >= 0) start.params[probe.rows] = kRows;
            // Clamps that the values meet often (bounds of 0.5 to 32), or only on one side.
            for (const uint32_t b : probe.bounds) {
                if (round % 5 == 4) continue;
                const float most = static_cast<float>(1u << (draw.next() % 7)) * 0.5f;
                start.params[b] = float_word(round % 3 == 1 ? -0x1p60f : -most);
                start.params[b + 1] = float_word(round % 3 == 2 ? 0x1p60f : most);
            }
            // A word often repeats the one before, its negation or that with its last bits changed, so that
            // differences cancel to a zero or to a value far below their operands.
            for (uint32_t i = 0; i < inputs; ++i) {
                const uint64_t v = draw.next();
                start.inputs.push_back(i && v % 4 == 0 ? start.inputs[i - 1] ^ ((v >> 8) % 2 ? 0x80000000u : 0u) ^
                                                             static_cast<uint32_t>((v >> 16) % 4)
                                                       : word());
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(round % 2 ? word() : 0u);
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at, .cleared = inputs + 8},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Rotated passes whose every way ticks once test the checkpoints of all the groups a call may run once, at
// most 128 groups at a time. Loops of more passes than that, with values that keep every lane in its group
// (no edges, full mantissas) and the host's first timers due at 6000 cycles, past the first 128 groups' passes
// of 8 cycles each: the ticks of the groups run must pass where the next groups are tested, or the timers
// come due late and the host's writes land on other passes.
TEST(FpuRotated, LongLoopsPassTheirGroupsTicksWhereTheNextAreTested) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    struct Long {
        const char* name;
        uint32_t params;
        uint32_t inputs, outputs; // per pass
    };
    const Long probes[] = {{"r_pick", 4, 2, 2}, {"r_flag", 3, 2, 1}, {"r_fog", 4, 4, 1}};
    const uint32_t counts[] = {1100, 2053};
    for (const Long& probe : probes) {
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, {"lanes_P", "loop_groups_more("}));
        const uint32_t entry = module.h.symbol(probe.name);
        std::mt19937_64 next(0x94D049BB133111EBull ^ entry);
        // Magnitudes 1/8 to 4 of either sign, whole mantissas.
        auto word = [&] {
            const uint64_t v = next();
            return static_cast<uint32_t>(v >> 63) << 31 | static_cast<uint32_t>(124 + (v >> 8) % 4) << 23 |
                   (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
        };
        for (uint32_t round = 0; round < 4; ++round) {
            const uint32_t passes = counts[round % 2];
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(word());
            for (uint32_t i = 0; i < probe.inputs * passes; ++i) start.inputs.push_back(word());
            start.outputs.assign(probe.outputs * passes, 0u);
            kiro_test::LoopRound at;
            at.in_at = kiro_test::kLoopIn;
            at.out_at = kiro_test::kLoopIn + 4 * probe.inputs * passes + 64;
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at, .countdown = 6000},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
