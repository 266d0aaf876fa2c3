// A proven copy that keeps registers as doubles alone where only its ways out read their bits, and makes the
// bits there. Over the rounds of probe_rounds.h (edge words, pass counts, every checkpoint leaving, the host
// rounding down), the words in memory (a stored result, a result's bits moved to a general register), the
// registers the loop leaves (products and sums that only the ways out read, some written only in some passes)
// and FCR31 are what the loop through RDRAM's mirror gives. k[1] takes any mantissa, so that the products whose
// ft it is (kept as its double alone) are short now and then. An odd pass count starts with a word in f12 that
// is no float's: the way in must find it so and leave the copy to the one that keeps the bits.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(LateBits, RegistersKeptAsDoublesLeaveWithTheBitsTheConsoleGives) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probe{"lb_mix",
                                      [](uint32_t n) { return 4 * n; },
                                      [](uint32_t n) { return 2 * n; },
                                      {kiro_test::small_parameter, kiro_test::any_mantissa},
                                      {"fpu_bits_remade(f12, d12)", "fpu_float_bits(d13)", "fpu_mul_bounded<fpu_mul_kept_fast"},
                                      {},
                                      {"lb_cross"}};
    kiro_test::expect_probe_rounds(module, probe, 0x9E3779B97F4A7C15ull);
}

// The same rounds with the leaf's slot holding a host function (one that runs the module's own) in both runs, so
// that the proven copy calls through the slot where it would run the leaf in place: the context the call reads
// and the registers the copy takes back after it must hold the bits of what the copy kept as doubles.
TEST(LateBits, ACallThroughTheLeafsSlotReadsTheBitsOfTheKeptDoubles) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const uint32_t leaf = h.function("lb_cross");
    kiro_test::probe_called[0] = h.slot(leaf);
    h.slot(leaf) = kiro_test::kProbeCalledThrough[0];
    const kiro_test::RoundProbe probe{"lb_mix",
                                      [](uint32_t n) { return 4 * n; },
                                      [](uint32_t n) { return 2 * n; },
                                      {kiro_test::small_parameter, kiro_test::any_mantissa},
                                      {"fpu_bits_remade(f12, d12)", "fpu_float_bits(d13)"}};
    kiro_test::expect_probe_rounds(module, probe, 0x2545F4914F6CDD1Dull);
    h.slot(leaf) = kiro_test::probe_called[0];
}

// Nine records that all take the leaf's short way: no pass writes f12, whose word (4, odd passes) is no float's.
// Straight through RDRAM and through its mirror the loop must leave f12 as it found it, and alike otherwise.
TEST(LateBits, ARegisterNoPassWritesLeavesWithTheWordItHeld) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    constexpr uint32_t kRecords = 9, k = kiro_test::kLoopParams, in = kiro_test::kLoopIn, out = kiro_test::kLoopOut;
    const uint32_t entry = h.function("lb_mix");
    auto run = [&](uint32_t base) {
        h.write32(k, 0x3F800000u);     // 1
        h.write32(k + 4, 0x40000000u); // 2
        for (uint32_t i = 0; i < kRecords; ++i) {
            h.write32(in + 16 * i, 0x40400000u);     // 3
            h.write32(in + 16 * i + 4, 0x3F000000u); // 0.5
            h.write32(in + 16 * i + 8, 0xBF800000u); // -1: the short way
        }
        kiro_test::start_loop_run(h, 0, ~uint64_t(0), ~uint64_t(0));
        h.call(entry, {base + k, base + in, base + out, kRecords});
        std::vector<uint32_t> seen;
        for (uint32_t r = 0; r < 32; ++r) seen.push_back(std::bit_cast<uint32_t>(h.ctx().f[r]));
        seen.push_back(h.ctx().fcr31);
        for (uint32_t i = 0; i < 2 * kRecords; ++i) seen.push_back(h.read32(out + 4 * i));
        return seen;
    };
    const std::vector<uint32_t> want = run(kiro_test::kLoopMirror), got = run(0);
    EXPECT_EQ(got[12], 4u);
    EXPECT_EQ(want, got);
}

} // namespace
