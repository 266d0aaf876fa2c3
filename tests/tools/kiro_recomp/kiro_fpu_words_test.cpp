// Loops of conversions and word arithmetic whose checked copies (the one with every test and the one whose
// ranges the way in proved) run four passes at once in vector lanes: CVT.W.S, CVT.S.W, MFC1/MTC1, word loads
// and stores, shifts, masks, compares and conditional moves, integer running sums. With operands at the edges
// of the FPU's rules (words that saturate, denormals, the largest values, Inf and NaN patterns), pass counts
// around the group size, inputs or outputs past the end of RAM, outputs over the inputs, the host's timers due
// between passes and writing over the inputs, every checkpoint leaving and the host rounding down, each word in
// memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives, which takes the
// complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4};
constexpr uint32_t kMostPasses = 130;

struct Probe {
    const char* name;
    uint32_t in_words, out_words;  // per pass (out: plus one word of the sum)
    std::vector<const char*> forms; // forms its groups must hold
};

// Words of a round: ordinary values of moderate exponents and, as often as the round says, words at the edges
// (zeros, denormals, exponents near both ends, the largest value, Inf and NaN patterns, values whose
// conversions saturate or sit at 2^31, words that are small integers).
struct Draw {
    std::mt19937_64 next;
    uint32_t edges = 0; // in 64ths
    bool wide = false;  // ordinary values 2^-7 to 2^7 with all their bits (a proof over 2^8 takes them)
    uint32_t word() {
        const uint64_t v = next();
        const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
        const uint32_t mantissa = static_cast<uint32_t>(v >> 20) & 0x7FFFFF;
        if ((v & 63) >= edges)
            return sign | static_cast<uint32_t>(wide ? 120 + (v >> 8) % 15 : 122 + (v >> 8) % 12) << 23 | mantissa;
        switch ((v >> 6) % 10) {
        case 0: return sign;
        case 1: return sign | (mantissa | 1);
        case 2: return sign | static_cast<uint32_t>(1 + (v >> 12) % 3) << 23 | mantissa;
        case 3: return sign | static_cast<uint32_t>(252 + (v >> 12) % 3) << 23 | mantissa;
        case 4: return sign | 0x7F7FFFFFu;
        case 5: return sign | 0x7F800000u | (v & 0x10 ? mantissa : 0);
        case 6: return sign | static_cast<uint32_t>(153 + (v >> 12) % 6) << 23 | mantissa; // near 2^31
        case 7: return sign | 0x4F000000u;                                                  // 2^31 itself
        case 8: return static_cast<uint32_t>(v >> 12) % 600;                                // small words
        default: return sign | static_cast<uint32_t>(140 + (v >> 12) % 10) << 23 | mantissa;
        }
    }
};

// A value next to where the probes' compares and clamps change their answer (0, 200, +-256, +-1000), in
// quarters: with a scale of 1, equal compares and the clamps' last values come up.
float near_bound(std::mt19937_64& next) {
    static constexpr float kBounds[] = {0.0f, 200.0f, 256.0f, -256.0f, 1000.0f, -1000.0f};
    const uint64_t v = next();
    return kBounds[v % 6] + static_cast<float>(static_cast<int>((v >> 8) % 33) - 16) * 0.25f;
}

TEST(FpuWords, ConversionsAndWordLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const Probe probes[] = {
        {"w_quantise", 1, 1, {"lanes_P", "lanes_F", "lane_cvt_w(", "lane_cvt_w_tested(", "lane_mul_bounded(", "isum"}},
        {"w_scaled", 1, 2, {"lanes_F", "lane_cvt_w_tested(", "lane_less_s("}},
        {"w_back", 4, 4, {"lanes_F", "lane_cvt_s("}},
        {"w_bits", 1, 2, {"lanes_F", "lane_less_u(", "lk", "isum"}},
        {"w_bytes", 2, 2, {"lanes_F", "lane_add_near("}},
        {"w_mix", 2, 3, {"lanes_P", "lane_mul_bounded(", "lane_mul_short(", "lane_add_apart("}},
    };
    // Rounds from kNearFrom on: inputs of ordinary values, a quarter of them near 2^31 (see below).
    constexpr uint32_t kRounds = 60, kNearFrom = 48, kParamWords = 3;
    // No edges (the proven copy may run), rare ones, and many. Some rounds place the inputs or the outputs so
    // that their last two words lie past the end of RAM, or the outputs over the inputs.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .period = 12, .past_in = 10, .past_out = 11,
                                            .over = 7, .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, probe.forms));
        Draw draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes, outputs = probe.out_words * passes + 1;
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            draw.edges = at.edges;
            draw.wide = round % 5 >= 3;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < kParamWords; ++i) start.params.push_back(draw.word());
            // A word often repeats the one before, its negation or that less its last bits, so that differences
            // cancel to a zero or to a value far below their operands.
            for (uint32_t i = 0; i < inputs; ++i) {
                const uint64_t v = draw.next();
                start.inputs.push_back(i && v % 4 == 0 ? start.inputs[i - 1] ^ ((v >> 8) % 2 ? 0x80000000u : 0u) ^
                                                             static_cast<uint32_t>((v >> 16) % 4)
                                                       : draw.word());
            }
            // Some rounds scale by 1 with the bound 200, their inputs next to the bounds.
            if (round % 7 == 5) {
                start.params = {0x3F800000u, 0x3F000000u, 200u};
                for (uint32_t& w : start.inputs) w = kiro_test::float_word(near_bound(draw.next));
            }
            // Scales of 1 and values 2^23 to 2^33 among ordinary ones, no edges: the conversions of those from
            // 2^31 up to 2^32, as they are or times 16, saturate, which only their lanes' tests see.
            if (round >= kNearFrom) {
                start.params = {0x3F800000u, 0x3F000000u, 200u};
                for (uint32_t& w : start.inputs) {
                    const uint64_t v = draw.next();
                    const uint32_t e = static_cast<uint32_t>(v % 4 ? 122 + (v >> 8) % 12 : 150 + (v >> 8) % 10);
                    w = static_cast<uint32_t>(v >> 63) << 31 | e << 23 | (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
                }
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            // The host writes words that saturate over the last inputs, which later passes load.
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at,
                                          .cleared = 4 * kMostPasses + 8,
                                          .host_word = [](uint32_t) { return 0xCF7FFFFFu; }},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
