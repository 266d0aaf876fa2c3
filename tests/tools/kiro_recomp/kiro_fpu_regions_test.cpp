// Branchy loops whose passes go through blocks gcc placed past the loop (back into the body, round to the head,
// or out of the loop; in one, the blocks only go back into the body), or right past its back branch where that
// falls into them, which the checked copies hold
// as part of the pass (and their groups of four passes, where the pass stores bytes and turns floats to words). With operands at the edges of the
// FPU's rules (which also steer the branches), with data or outputs past the end of RAM, with the outputs over
// the inputs, with the host's timers coming due between passes (changing memory there, or not), with every
// checkpoint leaving and with the host rounding down, each word in memory, the FPU registers and FCR31 after the
// loop are what the loop's own copy gives, which takes the complete rules for every operation: the same data
// through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"
#include "tools/kiro_recomp/text_format.h"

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

struct Probe {
    const char* name;
    uint32_t params, inputs, outputs; // words at kParams, kIn, kOut
    bool past_back;                   // the blocks lie right past the first loop's back branch, which falls into them
    bool proven; // the pass count holds for every way through the blocks: the loop has a proven copy too
};

// The function's first loop: the target of its first backward branch (0: none).
uint32_t first_loop(const kiro::ProgramAnalysis& analysis, const kiro::GuestFunction& f) {
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const kiro::Instruction* in = analysis.instruction_at(a);
        if (in && in->has_delay_slot() && !in->link && in->flow == kiro::Flow::Branch && in->target <= a) return in->target;
    }
    return 0;
}

// Whether the checked copy of the function's first loop (the target of its first backward branch) holds a block
// past the function's loops: a label of the copy with every test past the end of the outermost loop (the
// backward branch that reaches furthest back, the first such).
// Or, past_back: a label of the copy right past that loop's back branch.
bool holds_blocks_past(const kiro::ProgramAnalysis& analysis, const kiro::GuestFunction& f, const std::string& text,
                       bool past_back) {
    uint32_t first = 0, head = f.end, end = 0, first_end = 0;
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const kiro::Instruction* in = analysis.instruction_at(a);
        if (!in || !in->has_delay_slot() || in->link || in->flow != kiro::Flow::Branch || in->target > a) continue;
        if (!first) {
            first = in->target;
            first_end = a + 8;
        }
        if (in->target < head) {
            head = in->target;
            end = a + 8;
        }
    }
    if (!first || text.find(kiro::textf("F_%08X:;", first)) == std::string::npos) return false;
    if (past_back) return text.find(kiro::textf("F_%08X:;", first_end)) != std::string::npos;
    for (uint32_t a = end; end && a < f.end; a += 4)
        if (text.find(kiro::textf("F_%08X:;", a)) != std::string::npos) return true;
    return false;
}

TEST(FpuRegions, PassesThroughBlocksPastTheLoopGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"g_agents", 4, 4 * kPasses, kPasses, false, false},
        {"g_swarm", 2, 64, kPasses / 16, false, false},
        {"g_fog", 2, 64, 16 + kPasses / 16, true, false},
        {"g_reach", 2, 5 * kPasses, 2 * kPasses, false, true},
    };
    constexpr uint32_t kRounds = 48;
    // Some rounds place the inputs or the outputs so that their last two words lie past the end of RAM (the
    // checks then leave the loop to its own copy), the inputs so that they end there (4: what a block past the
    // loop reads beyond them lies past it), or the outputs over the inputs.
    const kiro_test::LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .period = 12, .past_in = 10, .past_out = 11,
                                            .over = 8, .own = {3, 9}, .overlap = 20, .in = kIn, .out = kOut};
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_TRUE(holds_blocks_past(module.analysis, *f, text, probe.past_back))
            << probe.name << "'s checked copy holds no block past it";
        if (probe.proven)
            ASSERT_NE(std::string::npos, text.find(kiro::textf("P_%08X:;", first_loop(module.analysis, *f))))
                << probe.name << "'s loop has no proven copy";
        kiro_test::EdgeWords draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const kiro_test::LoopRound at = kiro_test::loop_round(kSchedule, round, probe.inputs, probe.outputs);
            draw.edges = at.edges;
            const uint32_t layout = at.layout, out_at = at.out_at;
            const uint32_t in_at = layout == 4 ? kRamEnd - 4 * probe.inputs : at.in_at;
            Words start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            for (uint32_t i = 0; i < probe.inputs; ++i) start.inputs.push_back(draw.word());
            // Inputs equal to parameters: differences of zero, compares that hold both ways.
            for (uint32_t i = 0; i < probe.inputs; i += 5)
                if (draw.next() % 3 == 0) start.inputs[i] = start.params[draw.next() % probe.params];
            for (uint32_t i = 0; i < probe.outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

            // timers: the host's timers come due every few checkpoints and, unless quiet, the host writes the
            // largest value over the last inputs there, which later passes load. down: the host rounds toward
            // minus infinity.
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool down = false, bool quiet = false) {
                auto put = [&](uint32_t a, uint32_t v) {
                    if (a < kRamEnd) h.write32(a, v);
                };
                auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
                for (uint32_t i = 0; i < probe.params; ++i) put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < probe.inputs; ++i) put(in_at + 4 * i, start.inputs[i]);
                for (uint32_t i = 0; i < probe.outputs; ++i)
                    if (layout != 3 || out_at + 4 * i >= in_at + 4 * probe.inputs) put(out_at + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 60 : ~uint64_t(0));
                if (timers && !quiet)
                    h.on_timer_update = [&] {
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
                                            kiro_test::layout_text(layout, ", inputs up to the end of RAM"),
                                        want, want_timers, [&](const kiro_test::LoopRunWay& way) {
                                            return run(0, way.deadline, way.timers, way.down, way.quiet);
                                        });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
