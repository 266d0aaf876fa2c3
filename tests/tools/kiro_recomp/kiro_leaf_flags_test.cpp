// A leaf run in place whose FPU forms leave O and U to the next form where nothing between can see them: a load
// between two forms is such only where the loop's check found its base in plain RDRAM. Over the rounds of
// probe_rounds.h (edge words, pass counts, records whose last words lie past the end of RAM, so that the load
// between the difference and the sum faults in the last pass after a product that flushed), the words in
// memory, the registers and FCR31 are what the calls through the runtime give.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(LeafFlags, FormsLeavingTheFlagsToTheNextGiveTheCallsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const kiro_test::RoundProbe probe{"lf_mix",
                                      [](uint32_t n) { return 4 * n; },
                                      [](uint32_t n) { return n; },
                                      {kiro_test::small_parameter},
                                      {"u) == &fn_", "fpu_sub_d<false>(f7, d7, f8, d8, d9", "fpu_sub_d(f7, d7, f8, d8, d9"},
                                      {},
                                      {"lf_blend"}};
    kiro_test::expect_probe_rounds(module, probe, 0x452821E638D01377ull);
}

// The last record's last word past the end of RAM: its load goes to the host, which sees FCR31 in the context as
// the difference before it left it (O and U clear, the product's sticky U set), whether the leaf runs in place
// or is called; and the run ends alike both ways.
TEST(LeafFlags, AHostReadBetweenTwoFormsSeesTheFlagsTheFormBeforeLeft) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    constexpr uint32_t kRecords = 6, kRamEnd = kiro_test::ModuleHarness::kRamSize;
    constexpr uint32_t in = kRamEnd - 16 * kRecords + 8, k = kiro_test::kLoopParams, out = kiro_test::kLoopOut;
    const uint32_t entry = h.function("lf_mix"), leaf = h.function("lf_blend");
    const NativeGuestFunction own = h.slot(leaf);
    kiro_test::probe_called[0] = own;
    struct Run {
        std::vector<uint32_t> seen, out;
        uint32_t fcr31 = 0;
    };
    auto run = [&](bool called) {
        h.slot(leaf) = called ? kiro_test::kProbeCalledThrough[0] : own;
        h.write32(k, 0x3F800000u); // 1
        for (uint32_t i = 0; i < kRecords; ++i) {
            h.write32(in + 16 * i, 0x3E800000u); // 0.25, which the product flushes
            if (in + 16 * i + 4 < kRamEnd) h.write32(in + 16 * i + 4, 0x40400000u); // 3
            if (in + 16 * i + 12 < kRamEnd) h.write32(in + 16 * i + 12, 0x40000000u); // 2
        }
        kiro_test::start_loop_run(h, 0, ~uint64_t(0), ~uint64_t(0));
        Run r;
        h.on_slow_read = [&](uint32_t) { r.seen.push_back(h.ctx().fcr31); };
        h.call(entry, {k, in, out, kRecords});
        h.on_slow_read = nullptr;
        for (uint32_t i = 0; i < kRecords; ++i) r.out.push_back(h.read32(out + 4 * i));
        r.fcr31 = h.ctx().fcr31;
        return r;
    };
    const Run called = run(true), in_place = run(false);
    h.slot(leaf) = own;
    ASSERT_FALSE(in_place.seen.empty()) << "no load reached the host";
    for (const uint32_t fcr31 : in_place.seen) {
        EXPECT_EQ(fcr31 & 0xC000u, 0u) << "O and U at the host's read";
        EXPECT_NE(fcr31 & 0x8u, 0u) << "the sticky U at the host's read";
    }
    EXPECT_EQ(called.seen, in_place.seen);
    EXPECT_EQ(called.out, in_place.out);
    EXPECT_EQ(called.fcr31, in_place.fcr31);
}

} // namespace
