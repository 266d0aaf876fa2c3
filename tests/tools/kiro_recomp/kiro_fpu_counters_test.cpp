// Loops that convert their counter, or the counter shifted, to floats: the proven copy converts those words
// exactly where its way in finds the counter's low word of a magnitude below 2^24 over every pass. Counters that
// start at zero, just below 2^24 (their last passes past it), above it (conversions that truncate), below zero,
// below -2^24, stepping down past -2^24, near the largest word (the step wraps it) and stepping down across
// zero, with factors of every kind and the rules' edge
// words, straight through, leaving at every checkpoint and with the host rounding down: each word in memory, the
// FPU registers and FCR31 are what the loop's own copy gives with the complete rules (the same data through
// RDRAM's mirror at 0x20000000, which the checks refuse).
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kOut = 0x01420000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set
constexpr uint32_t kParamWords = 3;

struct Probe {
    const char* name;
    uint32_t out_words; // outputs per pass
    uint32_t firsts[7]; // where the counter starts
};

enum class Host { Plain, Resumed, RoundingDown };

TEST(FpuCounters, ConvertedCountersGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    constexpr uint32_t k24 = 1u << 24;
    const Probe probes[] = {
        {"cc_up", 2, {0, 5, 0u - k24 - 3, k24 - 40, k24 + 3, 0xFFFFFF9Cu, 0x7FFFFFC0u}},
        {"cc_down", 1, {130, 0u - k24 + 40, 3, k24 + 20, k24, 0xFFFFFFFBu, 0x80000020u}},
    };
    constexpr uint32_t kCounts[] = {64, 9, 130, 17};
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        // The proven copy's way in bounds the counter, and the copy converts exactly.
        const std::string text = module.emitter.emit(*f).text;
        for (const char* form : {"loop_counter_within<", "goto Q_", "fpu_cvt_s_w_exact("})
            ASSERT_NE(std::string::npos, text.find(form)) << probe.name << " has no " << form;
        kiro_test::EdgeWords draw{std::mt19937_64(0x2545F4914F6CDD1Dull ^ entry)};
        for (uint32_t round = 0; round < 56; ++round) {
            const uint32_t first = probe.firsts[round % 7], passes = kCounts[round / 7 % 4];
            draw.spread = round % 2 ? 30 : 8;
            draw.edges = round / 28 ? 1 : 0;
            kiro_test::LoopWords start;
            // Powers of two (exact products) and words of every kind.
            for (uint32_t i = 0; i < kParamWords; ++i)
                start.params.push_back(draw.next() % 2 ? (draw.word() & 0xFF800000u) : draw.word());
            const uint32_t outputs = probe.out_words * passes;
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);
            auto run = [&](uint32_t base, Host host) {
                auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
                for (uint32_t i = 0; i < kParamWords; ++i) h.write32(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < outputs; ++i) h.write32(kOut + 4 * i, 0xEEEEEEEEu);
                kiro_test::start_loop_run(h, fcr31, host == Host::Resumed ? 0 : ~uint64_t(0), ~uint64_t(0));
                kiro_test::call_rounding(h, entry, {base + kParams, base + kOut, first, passes},
                                         host == Host::RoundingDown);
                kiro_test::end_loop_run(h, false);
                return kiro_test::read_loop_words(h, get, kParams, kParamWords, kOut, 0, kOut, outputs);
            };
            const kiro_test::LoopWords want = run(kMirror, Host::Plain);
            for (const Host host : {Host::Plain, Host::Resumed, Host::RoundingDown}) {
                SCOPED_TRACE(std::string(probe.name) + ", round " + std::to_string(round) + ", first " +
                             std::to_string(static_cast<int32_t>(first)) + ", " + std::to_string(passes) +
                             " passes, host " + std::to_string(static_cast<int>(host)));
                kiro_test::expect_same_loop_words(want, run(0, host));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
