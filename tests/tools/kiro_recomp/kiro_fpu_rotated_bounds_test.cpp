// Rotated passes whose groups with every test pay beside measured ones: the words of the loads every pass runs
// recorded ahead of the groups, the bounds carried through clamps that move a zero in on one way, the later
// groups testing each load's words against them. With fixed-point values whose bounds hold for whole batches,
// a word past the recorded passes that leaves them (a larger exponent, a finer grid, an edge of the FPU's rules),
// edge words among the recorded ones (the bounds fail and the groups take every test), values of any size, pass
// counts around the record's reach, inputs or outputs past the end of RAM, outputs over the inputs, the host's
// timers due between passes with and without the host writing over the inputs, every checkpoint leaving and the
// host rounding down, each word in memory, the FPU registers and FCR31 after the loop are what the loop's own
// copy gives: the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using kiro_test::float_word;

// Around the record's reach (64 passes ahead) and the fewest passes that record (24).
constexpr uint32_t kCounts[] = {260, 130, 64, 24, 65, 97, 23, 33};
constexpr uint32_t kParamWords = 4;

struct Probe {
    const char* name;
    std::function<uint32_t(uint32_t)> inputs, outputs; // words, by passes
    // The params as fixed-point values of the round (value(shift, top)); the rest are the round's words.
    std::function<void(std::vector<uint32_t>&, const std::function<uint32_t(int, int)>&)> params;
};

TEST(FpuRotatedBounds, MeasuredGroupsBesideGroupsWithEveryTestGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const Probe probes[] = {
        // Depths and colours of three words a pass, the fog factor's clamps moving zeros into the blend.
        {"r_fog", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return n; },
         [](std::vector<uint32_t>& k, const std::function<uint32_t(int, int)>& value) {
             k[0] = value(2, 2);
             k[1] = float_word(1.0f / static_cast<float>(1 << (k[0] % 4)));
         }},
        // Points and normals of three words a pass, the light clamped at zero.
        {"r_shade", [](uint32_t n) { return 6 * n; }, [](uint32_t n) { return 2 * n; },
         [](std::vector<uint32_t>& k, const std::function<uint32_t(int, int)>& value) {
             for (int i = 0; i < 3; ++i)
                 k[i] = value(3, 2);
             k[3] = float_word(0.5f + static_cast<float>(k[3] % 8));
         }},
        // A ramp clamped at both ends, the high way's level a parameter (in about half the rounds far above the
        // ramp, where its sums' operands lie more than 24 exponents apart), less an offset; the offset's quotient.
        {"r_levels", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n; },
         [](std::vector<uint32_t>& k, const std::function<uint32_t(int, int)>& value) {
             const uint32_t far = (k[2] >> 22) & 1;
             k[0] = float_word(-0.5f);
             k[1] = float_word(0.5f * static_cast<float>(1 + k[1] % 4));
             k[2] = far ? float_word(3.0f * static_cast<float>(1u << (22 + (k[2] >> 19) % 5))) : value(2, 1);
             k[3] = float_word(1.0f / static_cast<float>(1 << (k[3] % 3)));
         }},
        // The same clamps, both ways into one block that reads the level, the ramp in about half the rounds
        // scaled 2^24 to 2^28 (the high end within its reach): there the middle way's level lies far above the
        // offset it is less, and only the low way's zero joined with the ramp's bound says so.
        {"r_joins", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 4 * n; },
         [](std::vector<uint32_t>& k, const std::function<uint32_t(int, int)>& value) {
             const bool far = (k[3] >> 22) & 1;
             const float scale = far ? static_cast<float>(1u << (24 + (k[3] >> 19) % 5))
                                     : 1.0f / static_cast<float>(1 << (k[3] % 3));
             k[1] = float_word(std::max(scale, 1.0f) * 0.5f * static_cast<float>(1 + k[1] % 4));
             k[2] = value(2, 1);
             k[3] = float_word(scale);
         }},
    };
    constexpr uint32_t kRounds = 48;
    const kiro_test::LoopSchedule kSchedule{.period = 7, .past_in = 3, .past_out = 5, .over = 6, .overlap = 8,
                                            .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        // The checked copy's groups with every test and its measured ones, their records taken ahead.
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name,
                                           {"lanes_F", "M(uint8_t*", "lane_record_ahead(", "lane_within(", "lane_ticks"}));
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.inputs(passes), outputs = probe.outputs(passes);
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            // By round % 6: fixed-point values alone (0, 1), one word past the record that leaves its bounds (2),
            // edge words among the recorded ones (3), values of any size with edges (4), fixed-point values whose
            // scale changes from pass to pass (5).
            const uint32_t kind = round % 6;
            draw.edges = kind == 4 ? 8 : 0;
            draw.spread = kind == 4 ? 12 : 0;
            const int shift = 2 + static_cast<int>(round % 5), top = static_cast<int>(round % 3);
            auto value = [&](int s, int t) {
                const uint64_t v = draw.next();
                const int64_t most = int64_t(1) << (s + t);
                const float x = float(int64_t(v % uint64_t(2 * most)) - most) / float(int64_t(1) << s);
                return float_word(kind == 5 ? x * float(uint64_t(1) << ((v >> 32) % 8)) / 16.0f : x);
            };
            auto word = [&] { return kind == 4 ? draw.word() : value(shift, top); };
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < kParamWords; ++i) start.params.push_back(word());
            if (kind != 4) probe.params(start.params, value);
            for (uint32_t i = 0; i < inputs; ++i) start.inputs.push_back(word());
            if (kind == 2) {
                // Past the words recorded ahead: a value 2^12 larger, one of a finer grid, or an edge word.
                const uint32_t i = std::min<uint32_t>(inputs - 1, inputs * 3 / 4 + static_cast<uint32_t>(draw.next() % 8));
                const uint64_t v = draw.next();
                const uint32_t b = start.inputs[i];
                start.inputs[i] = v % 3 == 0   ? (b & 0x7FFFFFu) | (b & 0x80000000u) | 0x45800000u
                                  : v % 3 == 1 ? b | 0x1u
                                               : (draw.edges = 64, draw.word());
                draw.edges = 0;
            }
            if (kind == 3) {
                draw.edges = 64;
                for (uint32_t i = 0; i < std::min<uint32_t>(inputs, 16); i += 5)
                    start.inputs[i] = draw.word();
                draw.edges = 0;
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(round % 2 ? word() : 0u);
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at,
                                          .detail = ", kind " + std::to_string(kind)},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
