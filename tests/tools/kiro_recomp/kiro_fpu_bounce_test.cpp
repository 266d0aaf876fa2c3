// Passes that bounce, clamp and normalise on side ways run four at once in their loops' checked copies: blocks
// that fall into a join other ways reach too, a root and a quotient only some lanes take (and skipped where none
// does), a word stored on some ways and loaded again in the same pass, several stores of one word, records of
// three words, and a value only some passes write that the loop leaves behind. With operands at the edges of
// the FPU's rules (zeros and negatives under the root, denormals, the largest values, tiny exponents, Inf and
// NaN patterns), pass counts around the group size, inputs or outputs past the end of RAM, outputs over the
// inputs, the host's timers due between passes with and without the host writing over the inputs, every
// checkpoint leaving and the host rounding down, each word in memory, the FPU registers and FCR31 after the loop
// are what the loop's own copy gives with the complete rules: the same data through RDRAM's mirror at
// 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

// A parameter of a calm round from a draw: a bound the passes' values meet now and then (or its negation), any
// small value.
float bound(uint64_t v) {
    return static_cast<float>(1 + v % 16) * 0.25f;
}
float below(uint64_t v) {
    return -bound(v);
}
constexpr auto small = kiro_test::small_parameter;

TEST(FpuBounce, SideWaysInLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        // (its constants are literals; one parameter word left unread)
        {"b_bounce", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 3 * n; }, {bound},
         {"lanes_F", "lane_ticks", "rotated_wait", "lane_sqrt", "lane_div", "lane_any(", "lane_last_written(", "lane_put_triples(", "lane_triples(",
          "lane_pick_w(lsg"}},
        // threshold, offset, scale, the first value left behind
        {"b_root", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return n; }, {small, small, small, small},
         {"lanes_F", "lanes_P", "lane_ticks", "rotated_wait", "lane_sqrt(", "lane_div", "lane_any(", "lane_last_written("}},
        // the bounds
        {"b_fold", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {bound, below}, {"lanes_F", "lanes_P", "lane_ticks"}},
        // the bound and the first value held (its passes must not take lanes: each reads what the one before held)
        {"b_hold", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small, small}, {}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x9E3779B97F4A7C15ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
