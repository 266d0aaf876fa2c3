// Loops whose passes call small leaves of the program run the leaves' bodies in place, on the loops' locals.
// With operands at the edges of the FPU's rules, pass counts around the group size, inputs or outputs past the
// end of RAM, outputs over the inputs, the host's timers due between passes, every checkpoint leaving and the
// host rounding down, each word in memory, the FPU registers and FCR31 after the loop are what the loop gives
// through the runtime's calls of the leaves (a host function in their slots) with the complete rules.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

namespace {

TEST(InlineLeaves, LeafCallsRunInPlaceGiveTheCallsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const auto small = kiro_test::small_parameter;
    auto twice = [](uint32_t n) { return 2 * n; };
    auto same = [](uint32_t n) { return n; };
    const char* const in_place = "u) == &fn_";
    const kiro_test::RoundProbe probes[] = {
        {"il_chain", twice, twice, {small, small, small, small}, {in_place}, {}, {"il_force"}},
        {"il_sum", same, [](uint32_t) { return 1u; }, {small, small, small}, {in_place}, {}, {"il_force"}},
        {"il_words", same, same, {small}, {in_place}, {}, {"il_mix"}},
        {"il_stores", same, [](uint32_t n) { return 3 * n; }, {small, small}, {in_place}, {}, {"il_store"}},
        {"il_slots", same, same, {small, small}, {in_place}, {}, {"il_stack"}},
        // FCR31 stays in the context (the caller names it nowhere), as the leaf's own forms find it there.
        {"il_count", same, [](uint32_t) { return 1u; }, {small}, {in_place}, {"fcr31_f"}, {"il_above"}},
        // Likely slots, a jump forward and a return in the middle of the leaf.
        {"il_picks", same, same, {small}, {in_place}, {}, {"il_pick"}},
    };
    for (const kiro_test::RoundProbe& probe : probes) {
        kiro_test::expect_probe_rounds(module, probe, 0x5DEECE66D1B54A32ull);
        if (::testing::Test::HasFailure()) return;
    }
}

// A patch's host function in the leaf's slot runs in its place: the call site's body in place is not taken.
TEST(InlineLeaves, ALeafWhoseSlotHoldsAnotherFunctionIsCalled) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    kiro_test::ModuleHarness& h = module.h;
    constexpr uint32_t kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000, kPasses = 5;
    const uint32_t mix = h.symbol("il_mix");
    const NativeGuestFunction own = h.slot(mix);
    h.slot(mix) = [](uint8_t*, R5900Context* c, PS2Runtime*) { c->r[2].ud[0] = 0x12345; };
    h.write32(kParams, 0x3F800000u); // 1.0
    for (uint32_t i = 0; i < kPasses; ++i) {
        h.write32(kIn + 4 * i, 0x9E3779B9u * (i + 1));
        h.write32(kOut + 4 * i, 0);
    }
    kiro_test::start_loop_run(h, 0x01000001u, ~uint64_t(0), ~uint64_t(0));
    h.call("il_words", {kParams, kIn, kOut, kPasses});
    h.slot(mix) = own;
    for (uint32_t i = 0; i < kPasses; ++i)
        EXPECT_EQ(0x460D1400u, h.read32(kOut + 4 * i)) << "pass " << i; // 0x2345 as a float
}

} // namespace
