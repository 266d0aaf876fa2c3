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

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kPasses = 64;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set

struct Probe {
    const char* name;
    uint32_t params, inputs, outputs; // words at kParams, kIn, kOut
    const char* form;                 // a form the function's proven copy holds
};

// How a run meets the host: straight through, leaving at every checkpoint, with timers that write over the
// last quarter of the inputs, with timers that write nothing, rounding down.
enum class Host { Plain, Resumed, TimersWriting, TimersQuiet, RoundingDown };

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
                                            .past_out = 14, .over = 15, .in = kIn, .out = kOut};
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
            const uint32_t layout = at.layout, in_at = at.in_at, out_at = at.out_at;
            kiro_test::LoopWords start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            for (uint32_t i = 0; i < probe.inputs; ++i) start.inputs.push_back(draw.word());
            // Inputs equal to parameters and their negations: zero differences and sums. Powers of two in odd
            // rounds: their products are exact, where the multiplier's short product shows.
            for (uint32_t i = 0; i < probe.inputs; i += 7)
                if (draw.next() % 2) start.inputs[i] = start.params[draw.next() % probe.params] ^ (draw.next() % 2 << 31);
            for (uint32_t i = 0; round % 2 && i < probe.inputs; i += 3) start.inputs[i] &= 0xFF800000u;
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

            auto run = [&](uint32_t base, Host host) {
                auto put = [&](uint32_t a, uint32_t v) {
                    if (a < kRamEnd) h.write32(a, v);
                };
                auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
                for (uint32_t i = 0; i < probe.params; ++i) put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < probe.outputs; ++i) put(out_at + 4 * i, 0xEEEEEEEEu);
                for (uint32_t i = 0; i < probe.inputs; ++i) put(in_at + 4 * i, start.inputs[i]);
                const bool timers = host == Host::TimersWriting || host == Host::TimersQuiet;
                kiro_test::start_loop_run(h, fcr31, host == Host::Resumed ? 0 : ~uint64_t(0),
                                          timers ? 50 : ~uint64_t(0));
                if (host == Host::TimersWriting)
                    h.on_timer_update = [&] {
                        for (uint32_t i = probe.inputs - probe.inputs / 4; i < probe.inputs; ++i)
                            put(in_at + 4 * i, i % 2 ? 0x7F7FFFFFu : 0x00000001u);
                    };
                kiro_test::call_rounding(h, entry, {base + kParams, base + in_at, base + out_at, kPasses},
                                         host == Host::RoundingDown);
                kiro_test::end_loop_run(h, timers);
                return kiro_test::read_loop_words(h, get, kParams, probe.params, in_at, probe.inputs, out_at,
                                                  probe.outputs);
            };
            const kiro_test::LoopWords want = run(kMirror, Host::Plain),
                                       want_writing = run(kMirror, Host::TimersWriting);
            for (const Host host : {Host::Plain, Host::Resumed, Host::TimersWriting, Host::TimersQuiet, Host::RoundingDown}) {
                SCOPED_TRACE(std::string(probe.name) + ", round " + std::to_string(round) + ", spread " +
                             std::to_string(draw.spread) + ", layout " + std::to_string(layout) + ", host " +
                             std::to_string(static_cast<int>(host)));
                kiro_test::expect_same_loop_words(host == Host::TimersWriting ? want_writing : want, run(0, host));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
