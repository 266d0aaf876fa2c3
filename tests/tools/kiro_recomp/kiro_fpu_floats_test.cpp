// Loops whose checked copies run four passes at once as host floats under round toward zero. With factors that are
// powers of two or 1.5 times one (where the console's product is one unit short), operands many exponents apart of
// either sign, products past the largest value or below the smallest, results of the lowest exponent, sums that
// cancel, large words converted, other edges of the FPU's rules (denormals, Inf and NaN patterns), pass counts
// around the group size, inputs or outputs past the end of RAM, outputs over the inputs, the host's timers due
// between passes with and without the host writing over the inputs, every checkpoint leaving and the host rounding
// down, each word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives with the
// complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set
constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4, 33};
constexpr uint32_t kMostPasses = 130;

struct Probe {
    const char* name;
    uint32_t params, in_words, out_words; // inputs and outputs per pass
    bool words;                           // the inputs' even words are integers
};

// Factors: powers of two, 1.5 times one, and values with all their bits, of either sign.
uint32_t factor(std::mt19937_64& next) {
    static constexpr uint32_t kFactors[] = {0x3F800000u, 0x3F000000u, 0x40000000u, 0x3FC00000u, 0x40400000u,
                                            0x3F400000u, 0x3E800000u, 0x42000000u};
    const uint64_t v = next();
    const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
    if ((v & 7) < 5) return sign | kFactors[(v >> 8) % 8];
    return sign | static_cast<uint32_t>(122 + (v >> 8) % 12) << 23 | (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
}

TEST(FpuFloats, LanesAsHostFloatsUnderRoundTowardZeroGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"hf_scale", 4, 2, 2, false},
        {"hf_far", 1, 3, 1, false},
        {"hf_edge", 1, 2, 2, false},
        {"hf_conv", 1, 2, 2, true},
    };
    // Ordinary exponents: close together, 30 either side (sums of operands far apart), 63 either side (products
    // at both ends of the range), and any.
    // No edges, rare ones and many; the spread changes every round of three, so each meets each.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 12}, .spreads = {0, 30, 63, 126}, .spreads_every = 3,
                                            .period = 12, .past_in = 10, .past_out = 11, .over = 7, .in = kIn,
                                            .out = kOut};
    constexpr uint32_t kRounds = 48;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        // The groups' helper of the copy with every test stands among the float forms, which set the mode.
        const std::string text = module.emitter.emit(*f).text;
        for (const char* form : {"namespace kiro_guest::lane_floats", "lane_round_zero_enter()", "lanes_F",
                                 "lane_floats::lanes_F"})
            ASSERT_NE(std::string::npos, text.find(form)) << probe.name << " has no " << form;
        kiro_test::EdgeWords draw{std::mt19937_64(0xC2B2AE3D27D4EB4Full ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes, outputs = probe.out_words * passes;
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, inputs, outputs);
            draw.edges = at.edges;
            draw.spread = at.spread;
            const uint32_t layout = at.layout, in_at = at.in_at, out_at = at.out_at;
            Words start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(round % 4 == 3 ? draw.word() : factor(draw.next));
            // A word often repeats the one before, negated or with its last bits changed (sums cancel), and
            // the integers are of any size (conversions truncate past 2^24).
            for (uint32_t i = 0; i < inputs; ++i) {
                const uint64_t v = draw.next();
                uint32_t w = i && v % 4 == 0 ? start.inputs[i - 1] ^ ((v >> 8) % 2 ? 0x80000000u : 0u) ^
                                                   static_cast<uint32_t>((v >> 16) % 4)
                                             : draw.word();
                // Every other round's mantissas keep their top bits only: exact products, also below the range.
                if (round % 2 == 1 && (w & 0x7F800000u) != 0x7F800000u) w &= 0xFFF80000u;
                // Some rounds' ordinary values lie near 2^-64 or 2^64: products near the ends of the range,
                // of exponent 1, flushed or clamped.
                const uint32_t e = (w >> 23) & 0xFF;
                if (round % 8 >= 6 && e >= 100 && e < 155)
                    w = (w & 0x807FFFFFu) | (round % 8 == 6 ? 60u : 187u) + static_cast<uint32_t>((v >> 24) % 8) << 23;
                if (probe.words && i % 2 == 0) w = static_cast<uint32_t>(v >> 20) >> ((v >> 8) % 24);
                start.inputs.push_back(w);
            }
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

            bool quiet = false;
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool down = false) {
                auto put = [&](uint32_t a, uint32_t v) {
                    if (a < kRamEnd) h.write32(a, v);
                };
                auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
                for (uint32_t i = 0; i < probe.params; ++i) put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < 3 * kMostPasses + 8; ++i) put(kIn + 4 * i, 0);
                for (uint32_t i = 0; i < inputs; ++i) put(in_at + 4 * i, start.inputs[i]);
                for (uint32_t i = 0; i < outputs; ++i)
                    if (layout != 3 || out_at + 4 * i >= in_at + 4 * inputs) put(out_at + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 8 : ~uint64_t(0));
                // The host writes the largest value over the last inputs, which later passes load.
                if (timers)
                    h.on_timer_update = [&] {
                        if (quiet) return;
                        for (uint32_t i = inputs - inputs / 4; i < inputs; ++i) put(in_at + 4 * i, 0x7F7FFFFFu);
                    };
                kiro_test::call_rounding(h, entry, {base + kParams, base + in_at, base + out_at, passes}, down);
                kiro_test::end_loop_run(h, timers && passes >= 64);
                return kiro_test::read_loop_words(h, get, kParams, probe.params, in_at, inputs, out_at, outputs);
            };
            const Words want = run(kMirror, ~uint64_t(0), false), want_timers = run(kMirror, ~uint64_t(0), true);
            kiro_test::expect_loop_runs(std::string(probe.name) + ", round " + std::to_string(round) + ", " +
                                            std::to_string(passes) + " passes, spread " +
                                            std::to_string(draw.spread) + kiro_test::layout_text(layout),
                                        want, want_timers, [&](const kiro_test::LoopRunWay& way) {
                                            quiet = way.quiet;
                                            return run(0, way.deadline, way.timers, way.down);
                                        });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
