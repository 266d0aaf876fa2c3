// Loops whose checked copy has a twin that proves, on the way in, the ranges of what the loop loads and of the
// FPU registers it reads from before, and leaves out the tests that those ranges decide. With every word in
// range that twin runs; with a word out of range, or stores that reach what the loop loads, the copy with every
// test does. Either way each word in memory, the FPU registers and FCR31 after the loop are what the loop's own
// copy gives, which takes the complete rules for every operation: the same data through RDRAM's mirror at
// 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kA = 0x01410000, kOut = 0x01420000;
constexpr uint32_t kPasses = 64;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set

struct Probe {
    const char* name;
    uint32_t params;  // words at kParams
    uint32_t inputs;  // words at kA
    uint32_t outputs; // words at kOut
    // Where the loop's stores may overlap what it loads: the output words start this far into the inputs.
    uint32_t overlap;
    bool out_read = false; // the words at kOut are loaded too (and start in range)
    // Every product and sum of the proven copy, running sums included, is one without a result test: that
    // copy clears O and U once on its way in.
    bool flags_once = false;
    const char* forms[3] = {}; // forms of bounded values that the proven copy must hold
    bool twin = true; // the loop must have a proven copy (where it has none, the data's range is that of K = 8)
};

// Words drawn for a round: the data in range for the proof (exponents around one centre, some spread, exact
// zeros, pairs that cancel, mantissas that make short products), and optionally one word out of it.
struct Draw {
    std::mt19937_64 next;
    int k = 0;
    int centre = 0, spread = 0;
    uint32_t in_range() {
        const uint64_t v = next();
        const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
        if ((v & 15) == 0) return sign; // an exact zero
        int e = centre + static_cast<int>((v >> 8) % (2 * spread + 1)) - spread;
        e = e < -k ? -k : e > k - 1 ? k - 1 : e;
        uint32_t mantissa = static_cast<uint32_t>(v >> 20) & 0x7FFFFF;
        switch ((v >> 48) & 7) {
        case 0: mantissa &= 0x700000; break;                 // few significant bits: exact products
        case 1: mantissa = (mantissa & 0x600000) | 2; break; // and bit 1: short where exact
        case 2: mantissa = 0x7FFFFF; break;
        default: break;
        }
        return sign | static_cast<uint32_t>(127 + e) << 23 | mantissa;
    }
    uint32_t out_of_range() {
        const uint32_t edges[] = {0x00000001u,
                                  0x807FFFFFu,
                                  0x7F800000u,
                                  0xFF7FFFFFu,
                                  0x7FFFFFFFu,
                                  static_cast<uint32_t>(127 + k) << 23,
                                  0x80000000u | static_cast<uint32_t>(126 - k) << 23 | 0x7FFFFFu};
        return edges[next() % (sizeof edges / sizeof edges[0])];
    }
};

using Words = kiro_test::LoopWords;

TEST(FpuRanges, ProvenAndTestedCopiesGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"r_affine", 15, 4 * kPasses, 4 * kPasses, 16},
        {"r_blend", 16, 2 * kPasses, 3 * kPasses, 12},
        {"r_move", 2, 2 * kPasses, kPasses, 0, true},
        {"r_ripple", 2, kPasses + 1, kPasses, 4},
        {"r_shade", 4, 6 * kPasses, 2 * kPasses, 8},
        {"r_lookup", 2, 16, kPasses, 4},
        {"r_sums", 7, kPasses, kPasses, 0, true, true},
        {"r_grow", 4, kPasses, kPasses, 4},
        {"r_unit", 2, 3 * kPasses, 5 * kPasses, 12, false, false, {"fpu_div_bounded(", "fpu_sqrt_bounded(", "kFpuInFloats"}},
        {"r_fixed", 3, kPasses, 4 * kPasses, 4, false, false, {"fpu_cvt_w_s_bounded("}},
        {"r_bounce", 2, 3 * kPasses + 3, 3 * kPasses, 3, true, false, {"fpu_div_bounded("}}, // the speeds over the inputs one point on
        {"r_bounce_over", 2, 3 * kPasses + 3, 3 * kPasses, 3, true, false, {}, false},
        {"r_chain", 2, kPasses + 1, kPasses, 4, false, false, {}, false},
        {"r_reload", 2, kPasses, 2 * kPasses, 4, false, false, {}, false},
    };
    constexpr uint32_t kRounds = 48;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        const int k = probe.twin || kiro_test::loop_proof_width(text) ? kiro_test::loop_proof_width(text) : 8;
        ASSERT_GT(k, 0) << probe.name << " has no proven copy";
        for (const char* form : probe.forms)
            if (form) EXPECT_NE(std::string::npos, text.find(form)) << probe.name << " has no " << form;
        if (probe.flags_once)
            EXPECT_NE(std::string::npos, text.find("\n    fcr31 &= ~kFpuOverUnder;")) << probe.name << " tests its results";
        Draw draw{std::mt19937_64(0x9E3779B97F4A7C15ull ^ entry), k};
        for (uint32_t round = 0; round < kRounds; ++round) {
            // Narrow data (sums of near operands), data over the whole range, and the two with one word out of
            // range or with the stores reaching the loads.
            draw.spread = round % 3 == 0 ? 2 : round % 3 == 1 ? 12 : 2 * k;
            draw.centre = static_cast<int>(draw.next() % (2 * k)) - k;
            Words start;
            for (uint32_t i = 0; i < probe.params; ++i) start.params.push_back(draw.in_range());
            for (uint32_t i = 0; i < probe.inputs; ++i) start.inputs.push_back(draw.in_range());
            for (uint32_t i = 0; i + 1 < probe.inputs; i += 7)
                if (draw.next() % 4 == 0) start.inputs[i + 1] = start.inputs[i] ^ 0x80000000u; // cancels
            // Inputs equal to parameters: differences of zero.
            for (uint32_t i = 0; i < probe.inputs; i += 5)
                if (draw.next() % 3 == 0) start.inputs[i] = start.params[draw.next() % probe.params];
            // Runs of zeros of either sign: quotients of zero, roots of zero.
            if (round % 6 == 4)
                for (uint32_t i = 0; i + 2 < probe.inputs; i += 9)
                    for (uint32_t j = i; j < i + 3; ++j) start.inputs[j] = static_cast<uint32_t>(draw.next() & 1) << 31;
            for (uint32_t i = 0; i < probe.outputs; ++i) start.outputs.push_back(probe.out_read ? draw.in_range() : 0xEEEEEEEEu);
            const uint32_t mode = round % 8;
            if (mode == 5) start.inputs[draw.next() % probe.inputs] = draw.out_of_range();
            if (mode == 6) start.params[draw.next() % probe.params] = draw.out_of_range();
            const bool overlap = mode == 7 && probe.overlap;
            const uint32_t out = overlap ? kA + 4 * probe.overlap : kOut;
            const uint32_t fcr31 = kSet | (round % 4 == 1 ? 0xC078u : round % 4 == 2 ? 0x0078u : 0u);

            // timers: the host's timers come due every few checkpoints, so that the host runs between passes.
            // down: the host's float unit rounds toward minus infinity (the zero sums' sign depends on it).
            // quiet_host: the timers come due but the host writes nothing (the proven copy may go on after them).
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool down = false, bool quiet_host = false) {
                for (uint32_t i = 0; i < probe.params; ++i) h.write32(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < probe.inputs; ++i) h.write32(kA + 4 * i, start.inputs[i]);
                for (uint32_t i = 0; i < probe.outputs; ++i) h.write32(kOut + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 100 : ~uint64_t(0));
                // At each timer update the host writes the largest value over the last input words, which the
                // passes after it load: a copy that went on as proven would miss their clamps.
                if (timers && !quiet_host)
                    h.on_timer_update = [&] {
                        for (uint32_t i = probe.inputs - probe.inputs / 4; i < probe.inputs; ++i)
                            h.write32(kA + 4 * i, 0x7F7FFFFFu);
                    };
                kiro_test::call_rounding(h, entry, {base + kParams, base + kA, base + out, kPasses}, down);
                kiro_test::end_loop_run(h, timers);
                return kiro_test::read_loop_words(h, kParams, probe.params, kA, probe.inputs, kOut, probe.outputs);
            };
            const Words want = run(kMirror, ~uint64_t(0), false), want_timers = run(kMirror, ~uint64_t(0), true);
            for (const int how : {0, 1, 2, 3, 4}) {
                SCOPED_TRACE(std::string(probe.name) + ", round " + std::to_string(round) + ", mode " +
                             std::to_string(mode) +
                             (how == 1 ? ", resumed" : how == 2 ? ", timers" : how == 3 ? ", rounding down" : how == 4 ? ", quiet timers" : ""));
                const Words got = run(0, how == 1 ? 0 : ~uint64_t(0), how == 2 || how == 4, how == 3, how == 4);
                const Words& expected = how == 2 ? want_timers : want;
                kiro_test::expect_same_loop_words(expected, got);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
