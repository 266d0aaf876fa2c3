// A table's scan and measure kept from one way into a loop to the next while nothing stores to the table: the
// loop around stores into it between the ways in through a pointer of its own, a byte at a time, and through a
// helper it calls, with words of exponent 255 or a zero exponent now and then, which the next way in must find;
// and a word within every scan's range that only a measure taken again finds outside the measured one.
// Over the rounds of probe_rounds.h the words in memory, the registers and FCR31 after the loop are what the
// calls through the runtime give.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

constexpr auto small = kiro_test::small_parameter;
using kiro_test::edge_or;

// The nearest distance's start: above every hit of a calm round.
float far(uint64_t v) {
    return 512.0f + static_cast<float>((v >> 3) % 1024);
}

// The word stored into the table between the ways in.
float stored(uint64_t v) {
    return edge_or(v, kiro_test::small_parameter(v >> 3));
}

// Rays from x = 0.5 that do not step, with a small x direction, and the stored word one bit above 0.5: within
// every scan's range, but its distance from the origin is 2^-24, whose product lies more than 24 exponents below
// the others it is summed with. Only the measure of the words, taken again after the store, finds those sums far.
float half(uint64_t) {
    return 0.5f;
}
float above_half(uint64_t) {
    return std::bit_cast<float>(0x3F000001u);
}
float slight(uint64_t v) {
    return (v & 1 ? -1.0f : 1.0f) / 64.0f;
}
float still(uint64_t) {
    return 0.0f;
}

TEST(FpuScanStores, StoresBetweenWaysInEndWhatWasKept) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    auto three = [](uint32_t n) { return 3 * n; };
    auto twelve = [](uint32_t) { return 12u; };
    const std::vector<float (*)(uint64_t)> calm = {small, small, small, small, small, small, far, stored, small};
    const char* const kept = "loop_words_again<";
    const kiro_test::RoundProbe probes[] = {
        {"ks_pointer", three, twelve, calm, {kept}, {}, {"ks_hit"}},
        {"ks_byte", three, twelve, calm, {kept}, {}, {"ks_hit"}},
        {"ks_helper", three, twelve, calm, {}, {}, {"ks_hit", "ks_put"}},
        // Over inputs of few bits (the measured copy runs), the last point's x one bit above the rays' origin.
        {"km_last", three, twelve, {half, small, small, slight, small, small, far, above_half, still},
         {kept, "loop_words_bound_kept<"}, {}, {"ks_hit"}, {}, 8, small},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        SCOPED_TRACE(probe.name);
        kiro_test::expect_probe_rounds(module, probe, 0xA4093822299F31D0ull);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
