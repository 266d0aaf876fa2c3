// Loops whose lane groups in host floats test their products' short case and their sums' far case once at a
// group's end (the or of every product's ft; how far each sum's bits lie under its operands' difference),
// running the group again with every test where either may have met. With values of few bits (no ft sets
// bit 1) into which single passes bring the cases the end's test must catch or let pass: a power of two
// or 1.5 times one by an ft with bit 1 set (the console's product one unit short), a zero by such an ft, sums
// of products 23, 24 and 25 exponents apart of either sign, a power of two less a value 24 or 25 exponents
// below it (at 24 the adder's sum two floats under the larger, at 25 the larger), sums that cancel to a zero
// or a short value, tables whose one row has such an ft; placed in a call's first group, its middle or its
// last pass, so that a call's later groups go on with every test; and rounds of any values and of the FPU's
// edges. Each word in memory, the FPU registers and FCR31 after the loop are what the loop's own copy gives
// with the complete rules (the same data through RDRAM's mirror at 0x20000000, which the checks refuse), also
// leaving at every checkpoint, with the host's timers due and writing over the inputs, and with the host
// rounding down.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set
constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4, 33, 260};

struct Probe {
    const char* name;
    uint32_t params, in_words, out_words; // parameters; inputs and outputs per pass
    bool rows;                            // the fourth input word's low byte picks a row of the parameters
};

uint32_t bits_of(float f) {
    uint32_t b;
    __builtin_memcpy(&b, &f, 4);
    return b;
}

// A value of at most 8 significant bits (bit 1 clear) times 2^-8 to 2^0, of either sign; now and then a zero.
uint32_t few_bits(std::mt19937_64& next) {
    const uint64_t v = next();
    if (v % 29 == 0) return static_cast<uint32_t>(v >> 40) & 0x80000000u;
    return bits_of(float(int64_t((v >> 8) % 255) - 127) *
                   float(1.0 / double(uint64_t(1) << ((v >> 20) % 9))));
}

// A mantissa with bit 1 set, at an exponent near 1.
uint32_t bit_one(std::mt19937_64& next) {
    const uint64_t v = next();
    return static_cast<uint32_t>(v >> 63) << 31 | static_cast<uint32_t>(125 + (v >> 8) % 4) << 23 |
           (static_cast<uint32_t>(v >> 20) & 0x7FFFFF) | 2u;
}

// A power of two or 1.5 times one (a product by an ft with bit 1 set is exact and short), or a zero.
uint32_t power(std::mt19937_64& next) {
    const uint64_t v = next();
    const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
    if (v % 5 == 0) return sign;
    return sign | static_cast<uint32_t>(124 + (v >> 8) % 6) << 23 | ((v >> 16) % 2 ? 0x400000u : 0u);
}

// The planted case of a pass's four values x, y, z, w (x * y + z * w in df_blend's first output; p0, p1, the
// weight and the byte in df_rows). The sums' cases put the smaller product second or, swapped, first.
void plant(uint32_t kind, std::mt19937_64& next, uint32_t* p) {
    const uint64_t v = next();
    const auto swap_pairs = [&] {
        if ((v >> 40) % 2 == 0) return;
        std::swap(p[0], p[2]);
        std::swap(p[1], p[3]);
    };
    switch (kind % 7) {
    case 0: // a short product, fs or ft
        p[v % 2] = power(next);
        p[1 - v % 2] = bit_one(next);
        break;
    case 1: // the same in the second product and the weight
        p[2 + v % 2] = power(next);
        p[3 - v % 2] = bit_one(next);
        break;
    case 2: { // z * w exactly 23, 24 or 25 exponents below x * y, of either sign
        const uint32_t gap = 23 + static_cast<uint32_t>((v >> 8) % 3);
        const uint32_t x = p[0] & 0x7FFFFFFFu ? p[0] : 0x3F900000u;
        p[0] = x;
        p[2] = ((x & 0x7F800000u) - (gap << 23)) | (x & 0x807FFFFFu);
        if ((v >> 12) % 3) p[2] ^= 0x80000000u;
        p[3] = p[1];
        swap_pairs();
        break;
    }
    case 3: // products that cancel to a zero or to a few low bits
        p[2] = p[0] ^ 0x80000000u;
        p[3] = p[1] ^ static_cast<uint32_t>((v >> 8) % 3);
        break;
    case 4: // an ft with bit 1 set whose fs has few bits
        p[v % 4] = bit_one(next);
        break;
    case 5: { // a product that is a power of two less one 24 or 25 exponents below it, 1.5 times a power of
              // two: the host's sum two floats or one under the larger, the adder's two floats or none
        const uint32_t e = 124 + static_cast<uint32_t>((v >> 8) % 6),
                       gap = 24 + static_cast<uint32_t>((v >> 12) % 2);
        p[0] = static_cast<uint32_t>(v >> 63) << 31 | e << 23;
        p[1] = 0x3F800000u;
        p[2] = (p[0] ^ 0x80000000u) - (gap << 23) + 0x400000u;
        p[3] = 0x3F800000u;
        swap_pairs();
        break;
    }
    default: // a zero fs by such an ft
        p[0] = static_cast<uint32_t>(v >> 63) << 31;
        p[1] = bit_one(next);
        break;
    }
}

TEST(FpuDeferred, ProductsAndSumsTestedAtTheGroupsEndGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"df_blend", 1, 4, 2, false},
        {"df_rows", 96, 4, 4, true},
    };
    constexpr uint32_t kRounds = 60;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        // The float groups' deferred products and sums, and the groups with every test they go on to.
        const std::string text = module.emitter.emit(*f).text;
        for (const char* form :
             {"lane_mul_deferred(", "lane_add_deferred(", "lane_defer_fits(", "lane_every_form_test:"})
            ASSERT_NE(std::string::npos, text.find(form)) << probe.name << " has no " << form;
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < kRounds; ++round) {
            const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
            const uint32_t inputs = probe.in_words * passes, outputs = probe.out_words * passes;
            // Few bits with planted passes (most rounds), any values, or the rules' edges among few bits.
            const uint32_t mode = round % 10 == 9 ? 1 : round % 10 == 4 ? 2 : 0;
            draw.edges = mode == 2 ? 4 : 0;
            draw.spread = 0;
            const uint32_t kind = round / 2;
            // Where the planted passes stand: the first, the middle, the last, or none.
            const uint32_t at = round % 4 == 0   ? 0
                                : round % 4 == 1 ? passes / 2
                                : round % 4 == 2 ? passes - 1
                                                 : ~0u;
            Words start;
            for (uint32_t i = 0; i < probe.params; ++i)
                start.params.push_back(mode == 1 ? draw.word() : few_bits(draw.next));
            // A row of the table with an ft of bit 1 set, picked by the planted pass alone.
            if (probe.rows && at != ~0u && kind % 2) start.params[12 * 7 + (round % 12)] = bit_one(draw.next);
            for (uint32_t pass = 0; pass < passes; ++pass) {
                uint32_t p[4];
                for (uint32_t& w : p)
                    w = mode == 1                           ? draw.word()
                        : mode == 2 && draw.next() % 8 == 0 ? draw.word()
                                                            : few_bits(draw.next);
                if (probe.rows) p[2] &= 0x7FFFFFFFu; // a weight of clear sign
                if (pass == at || (round % 8 == 7 && draw.next() % 16 == 0)) plant(kind, draw.next, p);
                if (probe.rows)
                    p[3] = (p[3] & ~0xFFu) | (pass == at && kind % 2 ? 7u : static_cast<uint32_t>(pass % 7));
                start.inputs.insert(start.inputs.end(), p, p + 4);
            }
            for (uint32_t i = 0; i < outputs; ++i)
                start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

            bool quiet = false; // timers due with the host writing nothing
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool down = false) {
                auto put = [&](uint32_t a, uint32_t v) { h.write32(a, v); };
                for (uint32_t i = 0; i < probe.params; ++i)
                    put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < inputs; ++i)
                    put(kIn + 4 * i, start.inputs[i]);
                for (uint32_t i = 0; i < outputs; ++i)
                    put(kOut + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 8 : ~uint64_t(0));
                // The host writes a value with bit 1 set over the last inputs, which later passes load.
                if (timers)
                    h.on_timer_update = [&] {
                        if (quiet) return;
                        for (uint32_t i = inputs - inputs / 4; i < inputs; i += 4)
                            put(kIn + 4 * i, 0x3FC00002u);
                    };
                kiro_test::call_rounding(h, entry, {base + kParams, base + kIn, base + kOut, passes}, down);
                kiro_test::end_loop_run(h, timers && passes >= 64);
                return kiro_test::read_loop_words(h, kParams, probe.params, kIn, inputs, kOut, outputs);
            };
            const Words want = run(kMirror, ~uint64_t(0), false),
                        want_timers = run(kMirror, ~uint64_t(0), true);
            kiro_test::expect_loop_runs(std::string(probe.name) + ", round " + std::to_string(round) + ", " +
                                            std::to_string(passes) + " passes, case " +
                                            std::to_string(kind % 7) +
                                            (mode == 1   ? ", any values"
                                             : mode == 2 ? ", edges"
                                                         : "") +
                                            (at == ~0u ? "" : ", planted at pass " + std::to_string(at)),
                                        want, want_timers, [&](const kiro_test::LoopRunWay& way) {
                                            quiet = way.quiet;
                                            return run(0, way.deadline, way.timers, way.down);
                                        });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
