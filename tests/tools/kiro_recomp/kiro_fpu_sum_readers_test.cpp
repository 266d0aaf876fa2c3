// Sums of one sign truncate in the host's float registers where every reader takes them as floats, and keep
// the general registers' form where a sum of any signs reads their bits. Over the rounds of probe_rounds.h
// (the edge words among small values, the largest values and the smallest), the words in memory, the
// registers and FCR31 after the loop are the loop's own copy's, the leaves they call run in place or through
// the runtime.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

constexpr auto small = kiro_test::small_parameter;

TEST(FpuSumReaders, SumsOfOneSignTakeTheirReadersFormAndGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probes[] = {
        // read by sums of one sign, a root, products, a compare and a store
        {"su_floats", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return 5 * n + 1; },
         {small, small, small, small}, {"fpu_add_same_sign_floats_fast"}, {"fpu_add_same_sign_bounded_fast"}, {"su_unit"}},
        // read by sums of any signs
        {"su_bits", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 2 * n; }, {small},
         {"fpu_add_same_sign_bounded_fast"}, {"fpu_add_same_sign_floats_fast"}, {"su_apart"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x94D049BB133111EBull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
