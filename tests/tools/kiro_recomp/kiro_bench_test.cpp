// The benchmark's workload recompiled gives what its native build gives: integer loops, memory passes and
// float code whose values the console rounds as the host does.
#include "tests/tools/kiro_recomp/game_workloads.h"
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

extern "C" unsigned bench_run(unsigned rounds);

TEST(KiroBenchWorkload, RecompiledMatchesNative) {
    kiro_test::ModuleHarness h(KIRO_BENCH_MODULE, KIRO_BENCH_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    const uint32_t entry = h.function("bench_run");
    for (unsigned rounds : {1u, 2u, 3u})
        EXPECT_EQ(bench_run(rounds), static_cast<uint32_t>(h.call(entry, {rounds}))) << rounds;
    // Every loop leaving for the run loop at each checkpoint and resuming at its head gives the same.
    h.block().deadline = 0;
    const uint64_t before = h.dispatches;
    EXPECT_EQ(bench_run(2), static_cast<uint32_t>(h.call(entry, {2})));
    EXPECT_GT(h.dispatches - before, 1000u) << "the loops went back through the run loop";
}

// The game-like float workloads: each recompiled gives its native build's checksum, whose values stay where
// the console's truncation and the host's rounding agree, and the same again when every loop leaves for the
// run loop at each checkpoint.
TEST(KiroBenchWorkload, GameWorkloadsMatchNative) {
    kiro_test::ModuleHarness h(KIRO_BENCH_MODULE, KIRO_BENCH_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (const kiro_test::GameWorkload& w : kiro_test::kGameWorkloads) {
        const uint32_t entry = h.function(w.name);
        h.block().deadline = ~uint64_t{0};
        for (unsigned rounds : {1u, 2u})
            EXPECT_EQ(w.native(rounds), static_cast<uint32_t>(h.call(entry, {rounds}))) << w.name << " " << rounds;
        h.block().deadline = 0;
        EXPECT_EQ(w.native(2), static_cast<uint32_t>(h.call(entry, {2}))) << w.name << " resumed";
    }
}
