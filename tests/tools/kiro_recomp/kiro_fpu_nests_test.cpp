// Loop nests whose inner loop of a few passes the outer loop's checked copies (the one with every test and the
// one whose ranges the way in proved) run as copies of its body, ticking between them where its back branch
// would. With the inner loop's pass count as planned, with another one (the loop's own copy takes over), with
// operands at the edges of the FPU's rules, with the host's timers coming due inside the inner loop and
// changing memory there, with every checkpoint leaving and with the host rounding down, each word in memory,
// the FPU registers and FCR31 after the nest are what the loop's own copy gives, which runs the inner loop as a
// loop with the complete rules for every operation: the same data through RDRAM's mirror at 0x20000000, which
// the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kPasses = 64;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set

// The inner loops of the function that its checked copies run as copies of their bodies: the lines that test
// the pass count on the way in to them.
int unrolled_entries(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("KIRO_UNLIKELY((loop_passes<"); at != std::string::npos;
         at = text.find("KIRO_UNLIKELY((loop_passes<", at + 1))
        ++n;
    return n;
}

// The proven copies' second bodies, for the passes whose countdown meets no checkpoint at their inner ticks:
// each holds the inner loop's copies too.
int quiet_bodies(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("_live:;"); at != std::string::npos; at = text.find("_live:;", at + 1))
        ++n;
    return n;
}

struct Probe {
    const char* name;
    uint32_t params, inputs, outputs; // words at kParams, kIn, kOut
    bool proven;                      // a copy whose ranges the way in proves runs the inner loop's copies too
    // The ways into inner loops in the function's text, where an inner loop holds one of its own (0: one per
    // copy that holds the inner loop's copies).
    uint32_t ways = 0;
};

TEST(FpuNests, InnerLoopsRunAsCopiesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"n_rows", 13, 4 * kPasses, 4 * kPasses, true},
        {"n_curve", 4, 4 * kPasses + 12, 4 * kPasses, true},
        {"n_blend", 16 + kPasses / 2, 5 * kPasses, 4 * kPasses, true},
        // (its window's start steps on some passes only: a tally, whose reach the way in checks)
        {"n_window", 3, kPasses + 3, kPasses, true},
        {"n_steps", 5, 4 * kPasses + 15, 512 + 4 * kPasses, true},
        // (a loop of three inside one of three: in each of the four copies of the pass (the wide proof's
        // among them), the row's way in and the column's in each of the row's copies; and in the row loop's own
        // two, the column's)
        {"n_outer", 6, 3 * kPasses, 9 * kPasses, true, 4 * (1 + 3) + 2},
        // (a 3x3 stored on the stack, loaded back by the nest's copies through pointers stepped from sp, between
        // stores into the item through a pointer built from the item's, three of them loaded back off the
        // item's: only where those loads take the stored words, copy by copy, does the pass's proof hold, and
        // its four checked copies (the narrow proof's, its measured one, the wide proof's) hold the row's way in
        // and the column's in each row copy, beside the row loop's own two)
        {"sr_rows", 1, 16 * kPasses, kPasses, true, 4 * (1 + 3) + 2},
        // (the same with each pass's last result over the next item's first word: no proof for the pass, the
        // row loop's own copies alone hold the column's)
        {"sr_rows_over", 1, 15 * kPasses + 1, kPasses, true, 2},
    };
    constexpr uint32_t kRounds = 48;
    // No edges (the proven copy may run), rare ones, and many. Some rounds place the inputs or the outputs so
    // that their last two words lie past the end of RAM (the checks must then leave the nest to the loop's own
    // copy), or the outputs over the inputs.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .period = 12, .past_in = 10, .past_out = 11,
                                            .over = 8, .overlap = 8, .in = kIn, .out = kOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        // Both checked copies, or the one with every test, hold the inner loop's copies (in each body).
        ASSERT_EQ(probe.ways ? int(probe.ways) : (probe.proven ? 2 : 1) + quiet_bodies(text), unrolled_entries(text))
            << probe.name;
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, probe.inputs, probe.outputs);
            draw.edges = at.edges;
            const uint32_t layout = at.layout, in_at = at.in_at, out_at = at.out_at;
            Words start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            for (uint32_t i = 0; i < probe.inputs; ++i) start.inputs.push_back(draw.word());
            // Inputs equal to parameters and pairs that cancel: zero sums and differences.
            for (uint32_t i = 0; i + 1 < probe.inputs; i += 5) {
                if (draw.next() % 3 == 0) start.inputs[i] = start.params[draw.next() % probe.params];
                if (draw.next() % 4 == 0) start.inputs[i + 1] = start.inputs[i] ^ 0x80000000u;
            }
            for (uint32_t i = 0; i < probe.outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

            // timers: the host's timers come due every few checkpoints and the host writes the largest value
            // over the last inputs there, which later passes load. down: the host rounds toward minus infinity.
            bool quiet = false; // timers due with the host writing nothing
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool down = false) {
                auto put = [&](uint32_t a, uint32_t v) {
                    if (a < kRamEnd) h.write32(a, v);
                };
                auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
                for (uint32_t i = 0; i < probe.params; ++i) put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < probe.inputs; ++i) put(in_at + 4 * i, start.inputs[i]);
                for (uint32_t i = 0; i < probe.outputs; ++i)
                    if (layout != 3 || out_at + 4 * i >= in_at + 4 * probe.inputs) put(out_at + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 60 : ~uint64_t(0));
                if (timers)
                    h.on_timer_update = [&] {
                        if (quiet) return;
                        for (uint32_t i = probe.inputs - probe.inputs / 4; i < probe.inputs; ++i)
                            put(in_at + 4 * i, 0x7F7FFFFFu);
                    };
                kiro_test::call_rounding(h, entry, {base + kParams, base + in_at, base + out_at, kPasses}, down);
                kiro_test::end_loop_run(h, timers);
                return kiro_test::read_loop_words(
                    h, get, kParams, probe.params, in_at, probe.inputs, out_at, probe.outputs);
            };
            const Words want = run(kMirror, ~uint64_t(0), false), want_timers = run(kMirror, ~uint64_t(0), true);
            kiro_test::expect_loop_runs(std::string(probe.name) + ", round " + std::to_string(round) +
                                            kiro_test::layout_text(layout),
                                        want, want_timers, [&](const kiro_test::LoopRunWay& way) {
                                            quiet = way.quiet;
                                            return run(0, way.deadline, way.timers, way.down);
                                        });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
