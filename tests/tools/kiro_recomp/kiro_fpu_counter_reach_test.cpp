// Loops whose counter, converted to a float and scaled, feeds products and sums: the proven copy bounds those
// values by the counter's start and bound in the code, and its way in tests that the passes keep the counter
// there. Counters from zero, through zero from below, just past 2^24 (where the conversion drops bits), by a
// step of three, counting down, and one whose bound a call changes behind the set-up. The parameters and
// inputs spread from narrow to wide exponents, take the rules' edge words and lie at the edges of the tested
// width, so that the scaled values reach the clamp and the flush. With every checkpoint leaving (the way in
// then finds the counter mid-way), with the host's timers coming due (writing over the inputs, or
// writing nothing), with the host rounding down and with the outputs over the inputs, each word in memory,
// the FPU registers and FCR31 are what the loop's own copy gives, which takes the complete rules: the same
// data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
constexpr uint32_t kPasses = 64;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set

struct Probe {
    const char* name;
    uint32_t params;
    const char* reach; // the counter's reach the way in tests
    uint32_t bound;    // the fourth argument: cn_called's bound after its first inner loop
};

TEST(FpuCounterReach, CountersOfKnownReachGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"cn_from_zero", 5, "loop_counter_within<1, 0, 64>("},
        {"cn_through_zero", 2, "loop_counter_within<1, -40, 24>("},
        {"cn_large", 2, "loop_counter_within<1, 16777190, 16777254>("},
        {"cn_skip", 3, "loop_counter_within<3, 5, 197>("},
        {"cn_down", 2, "loop_counter_within<-1, 0, 64>("},
        {"cn_called", 2, "loop_counter_within<1, 0, 64>(", 0},
        {"cn_called", 2, "loop_counter_within<1, 0, 64>(", 1024},
    };
    constexpr uint32_t kSpreads[] = {3, 7, 11, 15, 19, 23, 31};
    constexpr uint32_t kRounds = 56;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find(probe.reach)) << probe.name << " has no " << probe.reach;
        // The width the way in tests: of the words loaded, or of the registers where the loop loads none.
        const size_t tested = text.find("fpu_word_proven<");
        const int width = kiro_test::loop_proof_width(text) ? kiro_test::loop_proof_width(text)
                          : tested == std::string::npos    ? 0
                                                           : std::stoi(text.substr(tested + 16));
        ASSERT_GT(width, 0) << probe.name;
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            draw.spread = kSpreads[round % 7];
            draw.edges = round / 7 % 4 == 0 ? 0 : round / 7 % 4 == 1 ? 1 : round / 7 % 4 == 2 ? 3 : 20;
            // The outputs over the inputs in every eighth round: what a pass stores, a later pass loads.
            const uint32_t layout = round % 8 == 7 ? 3 : 0;
            const uint32_t out_at = layout == 3 ? kIn + 4 : kOut;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            for (uint32_t i = 0; i < kPasses; ++i) start.inputs.push_back(draw.word());
            // Parameters that are powers of two in odd rounds: the scaled counter's products are then exact,
            // where the multiplier's short product would show.
            for (uint32_t i = 0; round % 2 && i < probe.params; i += 2) start.params[i] &= 0xFF800000u;
            // Parameters at the edges of the width the way in tests: just below 2^K, where the products of the
            // scaled counter come nearest the clamp, and 2^-K, where they come nearest the flush.
            auto edge = [&](uint32_t& w) {
                const uint32_t sign = w & 0x80000000u;
                if (round % 8 == 3) w = sign | uint32_t(127 + width - 1) << 23 | 0x7FFFFFu;
                if (round % 8 == 5) w = sign | uint32_t(127 - width) << 23;
            };
            for (uint32_t& w : start.params) edge(w);
            for (uint32_t i = 0; i < kPasses; i += 2) edge(start.inputs[i]);
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);
            auto run = [&](uint32_t base, const kiro_test::LoopRunWay& way) {
                for (uint32_t i = 0; i < probe.params; ++i) h.write32(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < 2 * kPasses; ++i) h.write32(out_at + 4 * i, 0xEEEEEEEEu);
                for (uint32_t i = 0; i < kPasses; ++i) h.write32(kIn + 4 * i, start.inputs[i]);
                kiro_test::start_loop_run(h, fcr31, way.deadline, way.timers ? 50 : ~uint64_t(0));
                if (way.timers && !way.quiet)
                    h.on_timer_update = [&] {
                        for (uint32_t i = kPasses - kPasses / 4; i < kPasses; ++i)
                            h.write32(kIn + 4 * i, i % 2 ? 0x7F7FFFFFu : 0x00000001u);
                    };
                kiro_test::call_rounding(h, entry, {base + kParams, base + kIn, base + out_at, probe.bound}, way.down);
                kiro_test::end_loop_run(h, way.timers);
                return kiro_test::read_loop_words(h, kParams, probe.params, kIn, kPasses, out_at, 2 * kPasses);
            };
            const kiro_test::LoopWords want = run(kMirror, kiro_test::kLoopRunWays[0]),
                                       want_timers = run(kMirror, kiro_test::kLoopRunWays[2]);
            kiro_test::expect_loop_runs(std::string(probe.name) + (probe.bound ? ", bound " + std::to_string(probe.bound) : std::string()) + ", round " + std::to_string(round) +
                                            kiro_test::layout_text(layout),
                                        want, want_timers, [&](const kiro_test::LoopRunWay& way) { return run(0, way); });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
