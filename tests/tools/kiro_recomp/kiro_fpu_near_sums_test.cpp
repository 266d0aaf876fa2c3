// Loops whose sums take the host's sum untested where the way in measures the words they rest on (the
// exponents and lowest bits of spans stepped over the passes and of small tables read whole) and finds every
// such sum's operands near, carried through the pass's products and sums. With operands at the edges of the
// FPU's rules, neighbours that cancel down to their lowest bits, pass counts around the group size, inputs or
// outputs past the end of RAM, outputs over the inputs, the host's timers due between passes with and without
// the host writing over the inputs, every checkpoint leaving and the host rounding down, each word in memory,
// the FPU registers and FCR31 after the loop are what the loop's own copy gives with the complete rules.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

// A small value of few bits scaled by 2^-14 to 2^14: its square may lie far from the inputs' squares.
float wide(uint64_t v) {
    return kiro_test::small_parameter(v) * static_cast<float>(1 << ((v >> 12) % 29)) / 16384.0f;
}

TEST(FpuNearSums, SumsMeasuredNearOnTheWayInGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    // Each holds the measure of its words on the way in and a sum or difference without the distance test.
    const std::vector<const char*> measured = {"loop_words_bound<", "lane_bound_add(", "goto T_",
                                               "_near_zero_fast"};
    const kiro_test::RoundProbe probes[] = {
        // A sum of neighbours that cancel, then a product far above it: only the lowest bits bound the first.
        {"ns_pairs", [](uint32_t n) { return n + 2; }, [](uint32_t n) { return n + 1; }, {small, small}, measured},
        // Differences and sums of products by the table's words.
        {"ns_rows", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return 2 * n + 1; },
         {small, small, small, small, small}, measured},
        // Differences of squares, of two signs where the squares' clear signs would make them look of one, one
        // of a table's word of any size; the pass's first word comes round the back branch's likely slot.
        {"ns_squares", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 2 * n + 1; }, {small, wide},
         measured},
        // The table's own products, which cancel, carried through two sums into each item's.
        {"ns_table", [](uint32_t n) { return n; }, [](uint32_t n) { return n + 1; },
         {small, small, small, small, small, small, small, small}, measured},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x2545F4914F6CDD1Dull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
