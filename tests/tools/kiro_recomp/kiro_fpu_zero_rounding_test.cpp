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
using kiro_test::kLoopIn;

constexpr uint32_t kOut = 0x01430000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kPasses = 64;

struct Probe {
    const char* name;
    uint32_t params;  // words of the parameters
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
            const uint32_t a = c == Case::PastEnd ? kRamEnd - 4 * inputs + 12 : kLoopIn;
            const uint32_t out = c == Case::OutputsOver ? a + 4 * (inputs / 3) : kOut;
            // Outputs over the inputs start as the outputs' words.
            for (uint32_t i = 0; c == Case::OutputsOver && i < probe.outputs && inputs / 3 + i < inputs; ++i)
                start.inputs[inputs / 3 + i] = start.outputs[i];
            // The host's timers come due every few checkpoints; unless quiet, the host then writes the largest
            // value over the last quarter of the inputs. It must find its own rounding there.
            const uint32_t rounding = host_rounding();
            kiro_test::expect_round_runs(
                h,
                {.name = probe.name, .round = round, .entry = entry, .passes = kPasses,
                 .fcr31 = kiro_test::round_fcr31(round), .at = {.in_at = a, .out_at = out}, .countdown = 100,
                 .at_timer = [&] {
                     EXPECT_EQ(rounding, host_rounding()) << "the host ran between passes with the loop's rounding";
                 },
                 .detail = std::string(", ") + case_name(c)},
                start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
