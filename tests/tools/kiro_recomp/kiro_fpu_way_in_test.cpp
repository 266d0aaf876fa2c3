// A proven copy's way in that tests only what its proof rests on: a register the pass only compares and moves
// (a nearest distance starting from a parameter) is not tested, a constant that a leaf run in place loads through
// an address it builds itself is tested for its bits instead of scanned, and a stack slot the leaf stores and the
// caller loads back is not kept apart from itself. Over the rounds of probe_rounds.h (operands and the starting
// distance at the edges of the FPU's rules, pass counts, checkpoints, the host rounding down), the words in
// memory, the registers and FCR31 after the loop are what the calls through the runtime give, also where the
// caller writes a parameter over the constant before the loop, and where the slot's words are ones no scan saw.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;
using kiro_test::edge_or;

// The nearest distance's start: above every hit of a calm round, and above the narrower widths' bounds.
float far(uint64_t v) {
    return edge_or(v, 512.0f + static_cast<float>((v >> 3) % 1024));
}

// The threshold written over the file's: a small power of two of either sign.
float threshold(uint64_t v) {
    return edge_or(v, (v & 8 ? -1.0f : 1.0f) / static_cast<float>(1u << (4 + (v >> 4) % 12)));
}

// The sum's start.
float start(uint64_t v) {
    return edge_or(v, kiro_test::small_parameter(v >> 3));
}

TEST(FpuWayIn, WaysInTestingOnlyWhatTheProofUsesGiveTheCallsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    auto nine = [](uint32_t n) { return 9 * n; };
    auto four = [](uint32_t) { return 4u; };
    const char* const in_place = "u) == &fn_";
    const char* const threshold_bits = "== 0x38D1B717u";
    const char* const slot_against_itself = "(uint32_t(r29), uint32_t(r29), n)";
    const kiro_test::RoundProbe probes[] = {
        {"wi_nearest", nine, four, {small, small, small, small, small, small, far, small, start, start},
         {in_place, threshold_bits}, {slot_against_itself}, {"wi_hit"}},
        {"wi_rewrite", nine, four, {small, small, small, small, small, small, far, threshold, start, start},
         {in_place, threshold_bits}, {slot_against_itself}, {"wi_hit"}},
        // the slot's words are made as bits by the helper (exponent 255): never proven by the way in's scan
        {"sl_carry", [](uint32_t n) { return 2 * n; }, [](uint32_t) { return 3u; }, {small, small, small},
         {in_place}, {slot_against_itself}, {"sl_tag"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x243F6A8885A308D3ull);
        if (::testing::Test::HasFailure()) return;
    }
}

// A loop entered once a ray on the same triangles keeps the way in's scan and measure of their words for the
// next ray while nothing stores to them; the loop around writes a parameter (any word now and then) over one of
// them after the first ray, which ends what was kept. Over the rounds the results are the calls' through the
// runtime.
TEST(FpuWayIn, ScansKeptAcrossWaysInGiveTheCallsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probe{"wi_rays",
                                      [](uint32_t n) { return 9 * n; },
                                      [](uint32_t) { return 8u; },
                                      {small, small, small, small, small, small, far, start, small},
                                      {"loop_words_again<", "loop_words_bound_kept<"},
                                      {},
                                      {"wi_hit"}};
    kiro_test::expect_probe_rounds(module, probe, 0x13198A2E03707344ull);
}

} // namespace
