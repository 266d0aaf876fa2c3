// Counted passes that call a straight leaf run in place run four at a time with the leaf's body in the lanes
// at the call (its constants off the address it builds, its return's slot); a leaf with a side way keeps the
// scalar copies. Over the rounds of probe_rounds.h the words in memory, the registers and FCR31 after the
// loop are the loop's own copy's; and with another function in the leaf's slot the lanes do not run its body.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

constexpr auto small = kiro_test::small_parameter;

const kiro_test::RoundProbe kProbes[] = {
    {"ll_dots", [](uint32_t n) { return 3 * n; }, [](uint32_t n) { return 2 * n; }, {small, small, small, small, small},
     {"static uint32_t lanes_F"}, {}, {"ll_dot3"}},
    {"ll_scales", [](uint32_t n) { return 2 * n; }, [](uint32_t n) { return 3 * n; }, {small},
     {"static uint32_t lanes_F"}, {}, {"ll_scale"}},
    {"ll_clamps", [](uint32_t n) { return n; }, [](uint32_t n) { return n; }, {small, small, small, small}, {},
     {"static uint32_t lanes_F"}, {"ll_clamp"}},
};

TEST(LaneLeaves, PassesWithLeavesInLanesGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    for (const kiro_test::RoundProbe& probe : kProbes) {
        kiro_test::expect_probe_rounds(module, probe, 0xD1B54A32D192ED03ull);
        if (::testing::Test::HasFailure()) return;
    }
}

// The module's own leaf, whose result the host function in its slot doubles.
NativeGuestFunction own_leaf;
void doubled_leaf(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    own_leaf(rdram, c, rt);
    c->f[0] *= 2.0f;
}

TEST(LaneLeaves, AnotherFunctionInTheLeafsSlotRunsInsteadOfTheLanes) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const uint32_t entry = h.function("ll_dots"), leaf = h.function("ll_dot3");
    constexpr uint32_t kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000, kMirror = 0x20000000;
    constexpr uint32_t kPasses = 64;
    const float params[5] = {0.5f, -0.25f, 1.5f, 2.0f, 0.125f};
    own_leaf = h.slot(leaf);
    h.slot(leaf) = doubled_leaf;
    // Through RDRAM's mirror no copy of the loop runs: every call goes through the slot.
    auto run = [&](uint32_t base) {
        for (uint32_t i = 0; i < 5; ++i) h.write32(kParams + 4 * i, std::bit_cast<uint32_t>(params[i]));
        for (uint32_t i = 0; i < 3 * kPasses; ++i)
            h.write32(kIn + 4 * i, std::bit_cast<uint32_t>(static_cast<float>(static_cast<int>(i % 13) - 6) * 0.25f));
        for (uint32_t i = 0; i < 2 * kPasses; ++i) h.write32(kOut + 4 * i, 0xEEEEEEEEu);
        kiro_test::start_loop_run(h, 0x01000001u, ~uint64_t(0), ~uint64_t(0));
        kiro_test::call_rounding(h, entry, {base + kParams, base + kIn, base + kOut, kPasses}, false);
        kiro_test::end_loop_run(h, false);
        return kiro_test::read_loop_words(h, kParams, 5, kIn, 3 * kPasses, kOut, 2 * kPasses);
    };
    const kiro_test::LoopWords want = run(kMirror), got = run(0);
    h.slot(leaf) = own_leaf;
    kiro_test::expect_same_loop_words(want, got);
    // And the doubled results are there: the leaf's own would give half of them.
    EXPECT_EQ(std::bit_cast<uint32_t>(2.0f * (-6 * 0.25f * 0.5f + -5 * 0.25f * -0.25f + -4 * 0.25f * 1.5f) * 2.0f + 0.125f),
              got.outputs[0]);
}

} // namespace
