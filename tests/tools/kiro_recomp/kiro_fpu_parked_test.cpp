// A loop that divides by a value carried round its back branch, which the compares that let the pass go round
// keep away from zero, against constants parked in general registers before the loop: its proven copy divides
// without a test (the way in finds the first divisor nonzero and the parked words holding their constants),
// and the scan of its inputs is kept for the ways in after its side way. Over rounds of edge words (a first
// divisor of zero, of any exponent), pass counts, inputs or outputs past the end of RAM and over each other,
// timers and the host rounding down, memory, the registers and FCR31 after the loop are the loop's own copy's.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

// The first divisor: a zero in a quarter of the calm rounds (which only the way in's test keeps out of the
// copy that divides untested), else any mantissa.
float first_divisor(uint64_t v) {
    return v % 2 == 0 ? 0.0f : kiro_test::any_mantissa(v);
}

TEST(FpuParked, ACarriedDivisorKeptFromZeroGivesTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probe = {
        "p_divisor", [](uint32_t n) { return 4 * n; }, [](uint32_t n) { return n; }, {first_divisor},
        // The quotient's bounded form, the way in's nonzero test and the parked words' tests, and the kept scan.
        {"fpu_div_bounded(", "<< 1) != 0u", "== 0x3E000000u", "== 0xBE000000u", "== 0x3F800000u",
         "loop_words_again<"}};
    kiro_test::expect_probe_rounds(module, probe, 0x9A4CED0D1715024Bull);
}

} // namespace
