// Loops whose products and sums the recompiler proves free of their tests from what the values hold: products
// by constants whose mantissas leave bit 1 clear, which are never one unit short, and the lanes' measured groups,
// whose bounds a batch's first group records and the later ones keep (a word outside them sends the group to
// the forms with every test). With fixed-point values whose products are exact (where a short product would
// show), values of few bits at scales far apart (sums whose operands lie more than 24 exponents apart), words at
// the edges of the FPU's rules, pass counts around the group size, inputs or outputs past the end of RAM,
// outputs over the inputs behind or ahead of the loads, the host's timers due between passes and writing over the
// inputs, every checkpoint leaving and the host rounding down, each word in memory, the FPU registers and FCR31
// after the loop are what the loop's own copy gives: the same data through RDRAM's mirror at 0x20000000, which the
// checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4, 33, 260};
constexpr uint32_t kParamWords = 12;

struct Probe {
    const char* name;
    uint32_t in_words, out_words;   // per pass
    std::vector<const char*> forms; // forms its text must hold
};

// A fixed-point value: a multiple of 2^-shift below 2^top in magnitude (few significant bits, so that products
// and sums of such values are exact), or a power of two.
// Or (wide) a small integer times a power of two from 2^-12 to 2^20: few bits, but sums of such values whose
// operands lie far apart.
uint32_t fixed_word(kiro_test::EdgeWords& draw, int shift, int top, bool wide) {
    const uint64_t v = draw.next();
    const int64_t most = int64_t(1) << (shift + top);
    float f = wide        ? float(int64_t((v >> 8) % 15) - 7) * float(uint64_t(1) << ((v >> 16) % 33)) / 4096.0f
              : v % 7 == 0 ? float(int64_t(1) << (v >> 8) % 4) / 2.0f
                           : float(int64_t((v >> 8) % uint64_t(2 * most)) - most) / float(int64_t(1) << shift);
    return kiro_test::float_word(f);
}

TEST(FpuMeasured, ProductsAndSumsProvenFromTheValuesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const Probe probes[] = {
        // The constants' products: 0.1's and 0.75's never short, 0.99999994's tested.
        {"m_scale", 2, 2, {"fpu_square_fast", "fpu_mul_d"}},
        // Measured groups: the first group's records, the later ones' test of each load's words. (m_blend's
        // groups run in host floats, which take no measured form.)
        {"m_morph", 12, 4, {"lane_record(", "lane_within("}},
        {"m_blend", 4, 4, {}},
        {"m_product", 3, 2, {"lane_record(", "lane_within("}},
    };
    constexpr uint32_t kRounds = 48;
    // Inputs or outputs whose last two words lie past the end of RAM, outputs over the inputs (behind the loads)
    // or eight passes ahead of them (4: later passes of a batch load what earlier ones stored).
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 16}, .spreads = {0, 0, 0, 20, 0, 0, 0}, .period = 11,
                                            .past_in = 7, .past_out = 8, .over = 9, .own = {5},
                                            .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = module.h.symbol(probe.name);
        ASSERT_TRUE(kiro_test::probe_holds(module, probe.name, probe.forms));
        kiro_test::EdgeWords draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes, outputs = probe.out_words * passes;
            // Fixed-point rounds (most), with no edges, a rare one or many; and rounds of any values.
            const bool fixed = round % 5 != 4;
            kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            if (at.layout == 4) at.out_at = kiro_test::kLoopIn + 4 * 8 * probe.in_words;
            draw.edges = at.edges;
            draw.spread = at.spread;
            const int shift = 2 + static_cast<int>(round % 6), top = 1 + static_cast<int>(round % 4);
            // Wide rounds take no edges: their batches' first groups record the bounds the later ones keep.
            const bool wide = round % 4 == 2;
            if (wide) draw.edges = 0;
            auto word = [&]() {
                return fixed && draw.next() % 64 >= draw.edges ? fixed_word(draw, shift, top, wide) : draw.word();
            };
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < kParamWords; ++i) start.params.push_back(word());
            // Wide rounds: each batch's first passes (32 a batch) hold the largest and the finest values, so that
            // the bounds its first group records hold for the batch.
            for (uint32_t i = 0; i < inputs; ++i) {
                const bool first = wide && (i / probe.in_words) % 32 < 4;
                const uint32_t sign = static_cast<uint32_t>(draw.next() & 1) << 31;
                start.inputs.push_back(first ? sign | ((i + i / probe.in_words) % 2 ? 0x4AE00000u : 0x39800000u) : word());
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            kiro_test::expect_round_runs(module.h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at,
                                          .detail = wide ? ", wide scales" : fixed ? ", fixed point" : "",
                                          .fourth = ", outputs ahead over the inputs"},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
