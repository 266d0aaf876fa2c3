// Loop nests whose proven copy rests on bounds that follow each copy of an inner loop's body apart (sums and
// squares over the inner passes), on floats parked in general registers (and changed there as integers), and on
// constants whose address the code builds well before the loops. The rounds spread the ordinary exponents from
// narrow to wide, so that the values reach the edges of the widths the proof may pick, and add the rules' edge
// words. With the host's timers coming due (writing over the inputs, or writing nothing), with every checkpoint
// leaving, with the host rounding down, with inputs or outputs past the end of RAM and with the outputs over the
// inputs, each word in memory, the FPU registers and FCR31 are what the loop's own copy gives, which takes the
// complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kPasses = 64;

struct Probe {
    const char* name;
    uint32_t params, inputs, outputs; // words of the parameters, inputs and outputs
    const char* form;                 // a form the function's proven copy holds
};

TEST(FpuNestBounds, CopiesOfInnerBodiesGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"nb_lights", 21, 6 * kPasses, 3 * kPasses, "fpu_div_bounded("},
        {"nb_grow", 9, 2 * kPasses, 2 * kPasses, "goto P_"},
        {"nb_parked", 10, 2 * kPasses, 4 * kPasses, "goto P_"},
        {"nb_scaled", 10, 2 * kPasses, 4 * kPasses, "goto P_"},
        {"nb_constants", 3, 2 * kPasses, 4 * kPasses, "goto P_"},
        {"nb_choice", 8, 2 * kPasses, 4 * kPasses, "goto P_"},
    };
    // Spreads inside the widths the proof picks from; no edges (the proven copy may run), rare ones, and many.
    // Inputs or outputs whose last two words lie past the end of RAM, or the outputs over the inputs.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 3, 20}, .edges_every = 7,
                                            .spreads = {3, 7, 11, 15, 19, 23, 31}, .period = 16, .past_in = 13,
                                            .past_out = 14, .over = 15, .in = kiro_test::kLoopIn,
                                            .out = kiro_test::kLoopOut};
    constexpr uint32_t kRounds = 56;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find("KIRO_UNLIKELY((loop_passes<")) << probe.name << ": no inner copies";
        ASSERT_NE(std::string::npos, text.find(probe.form)) << probe.name << " has no " << probe.form;
        kiro_test::EdgeWords draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, probe.inputs, probe.outputs);
            draw.spread = at.spread;
            draw.edges = at.edges;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            for (uint32_t i = 0; i < probe.inputs; ++i) start.inputs.push_back(draw.word());
            // Inputs equal to parameters and their negations: zero differences and sums. Powers of two in odd
            // rounds: their products are exact, where the multiplier's short product shows.
            for (uint32_t i = 0; i < probe.inputs; i += 7)
                if (draw.next() % 2) start.inputs[i] = start.params[draw.next() % probe.params] ^ (draw.next() % 2 << 31);
            for (uint32_t i = 0; round % 2 && i < probe.inputs; i += 3) start.inputs[i] &= 0xFF800000u;
            for (uint32_t i = 0; i < probe.outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            // The host's timers write the largest value and the least denormal over the last quarter of the inputs.
            kiro_test::expect_round_runs(h,
                                         {.name = probe.name, .round = round, .entry = entry, .passes = kPasses,
                                          .fcr31 = kiro_test::round_fcr31(round), .at = at, .countdown = 50,
                                          .host_word = [](uint32_t i) { return i % 2 ? 0x7F7FFFFFu : 0x00000001u; },
                                          .detail = ", spread " + std::to_string(draw.spread)},
                                         start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
