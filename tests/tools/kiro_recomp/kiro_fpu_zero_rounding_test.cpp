// Loops whose proven copy holds its running sums as host floats and adds them with the host's rounding set
// toward zero: the console's truncated sum wherever the proof keeps the results normal. Whatever copy runs,
// each word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives, which
// takes the complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse. The
// host's rounding is its own again after the loop and wherever the host runs between passes.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kA = 0x01410000, kOut = 0x01430000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kPasses = 64;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set

struct Probe {
    const char* name;
    uint32_t params;  // words at kParams
    uint32_t a, b;    // words of the two inputs (b follows a)
    uint32_t outputs; // words at kOut
    bool held;        // its proven copy holds the sums as floats
    bool floats;      // its other products and sums take the host's float forms there too
};

// What a round places where.
enum class Case {
    Near,        // exponents close together: sums of near operands
    Wide,        // exponents over the proof's whole range: sums of operands far apart
    Cancelling,  // products that take back the one before, so sums return to zeros of either sign
    Zeros,       // a start of -0 and zeros of both signs among the inputs
    Edge,        // edge words (denormals, the largest values, Inf and NaN bits, tiny exponents) among the inputs
    PastEnd,     // the inputs' last words past the end of RAM
    OutputsOver, // the outputs over the inputs
    Short,       // words of few bits, half of them with mantissa bit 1: exact products, which ft's bit shortens
    Count
};

const char* case_name(Case c) {
    static const char* const kNames[] = {"near",  "wide",         "cancelling",       "zeros",
                                         "edges", "past the end", "outputs over inputs", "short products"};
    return kNames[static_cast<int>(c)];
}

uint32_t host_rounding() {
#if defined(__SSE__)
    return _mm_getcsr() & 0xE040u; // the rounding field, flush to zero, denormals are zero
#else
    return 0;
#endif
}

TEST(FpuZeroRounding, HeldSumsGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"z_dot", 2, kPasses, kPasses, 0, true, true},
        {"z_two", 5, kPasses, kPasses, 0, true, true},
        {"z_weighted", 6, 4 * kPasses, 4 * kPasses, 0, true, true},
        {"z_scaled", 2, kPasses, kPasses, 0, true, true},
        {"z_prefix", 2, kPasses, kPasses, kPasses, false, false},
        {"z_quotients", 3, kPasses, kPasses, 0, false, false},
    };
    constexpr uint32_t kRounds = 56;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        EXPECT_EQ(probe.held, text.find("fpu_sum_zero_bounded<") != std::string::npos)
            << probe.name << (probe.held ? " holds no sum as a float" : " holds a sum it must not");
        EXPECT_EQ(probe.floats, text.find("zero_mode_bounded<") != std::string::npos)
            << probe.name << (probe.floats ? " takes no float form" : " takes a float form outside the mode");
        const int width = kiro_test::loop_proof_width(text), k = width ? width : 8;
        if (probe.held) ASSERT_GT(width, 0) << probe.name << " has no proven copy";
        const uint32_t inputs = probe.a + probe.b;
        kiro_test::EdgeWords draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const Case c = static_cast<Case>(round % static_cast<uint32_t>(Case::Count));
            // Ordinary words of exponents within the proof's range (spread), and edge words as the case says.
            draw.edges = c == Case::Edge ? 4 : 0;
            draw.spread = c == Case::Near ? 2 : static_cast<uint32_t>(k - 1) / (c == Case::Wide ? 2 : 4);
            Words start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.word());
            for (uint32_t i = 0; i < inputs; ++i) start.inputs.push_back(draw.word());
            if (c == Case::Cancelling)
                for (uint32_t i = 0; i + 1 < probe.a; i += 2) {
                    start.inputs[i + 1] = start.inputs[i];
                    start.inputs[probe.a + i + 1] = start.inputs[probe.a + i] ^ 0x80000000u;
                }
            if (c == Case::Zeros) {
                for (uint32_t i = 0; i < probe.params; ++i) start.params[i] = 0x80000000u;
                for (uint32_t i = 0; i < inputs; i += 3) start.inputs[i] = static_cast<uint32_t>(draw.next() & 1) << 31;
            }
            if (c == Case::Short) {
                auto few = [&](uint32_t w) {
                    const uint32_t bits = draw.next() & 1 ? 0 : 2 | (w & 0x600000u);
                    return (w & 0xFF800000u) | bits;
                };
                for (uint32_t& w : start.params) w = few(w);
                for (uint32_t& w : start.inputs) w = few(w);
            }
            for (uint32_t i = 0; i < probe.outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);
            const uint32_t a = c == Case::PastEnd ? kRamEnd - 4 * inputs + 12 : kA;
            const uint32_t out = c == Case::OutputsOver ? a + 4 * (inputs / 3) : kOut;

            // timers: the host's timers come due every few checkpoints; unless quiet, the host then writes the
            // largest value over the last quarter of the inputs. down: the host rounds toward minus infinity.
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool quiet, bool down) {
                auto put = [&](uint32_t at, uint32_t v) {
                    if (at < kRamEnd) h.write32(at, v);
                };
                auto get = [&](uint32_t at) { return at < kRamEnd ? h.read32(at) : 0u; };
                for (uint32_t i = 0; i < probe.params; ++i) put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < inputs; ++i) put(a + 4 * i, start.inputs[i]);
                for (uint32_t i = 0; i < probe.outputs; ++i) put(out + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 100 : ~uint64_t(0));
                const uint32_t rounding = host_rounding();
                uint32_t host_saw = rounding;
                h.on_timer_update = [&] {
                    if (host_rounding() != rounding) host_saw = host_rounding();
                    if (!quiet)
                        for (uint32_t i = inputs - inputs / 4; i < inputs; ++i) put(a + 4 * i, 0x7F7FFFFFu);
                };
                const std::initializer_list<uint64_t> args{base + kParams, base + a, base + out, kPasses};
                if (down) {
                    kiro_test::call_rounding(h, entry, args, true);
                } else {
                    h.call(entry, args);
                    EXPECT_EQ(rounding, host_rounding()) << "the loop left the host's rounding changed";
                }
                EXPECT_EQ(rounding, host_saw) << "the host ran between passes with the loop's rounding";
                kiro_test::end_loop_run(h, timers);
                return kiro_test::read_loop_words(h, get, kParams, probe.params, a, inputs, out, probe.outputs);
            };
            const Words want = run(kMirror, ~uint64_t(0), false, false, false),
                        want_timers = run(kMirror, ~uint64_t(0), true, false, false);
            kiro_test::expect_loop_runs(std::string(probe.name) + ", round " + std::to_string(round) + ", " +
                                            case_name(c),
                                        want, want_timers, [&](const kiro_test::LoopRunWay& way) {
                                            return run(0, way.deadline, way.timers, way.quiet, way.down);
                                        });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
