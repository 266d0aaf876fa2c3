// Loops whose passes call small leaves of the program run the leaves' bodies in place, on the loops' locals.
// With operands at the edges of the FPU's rules, pass counts around the group size, inputs or outputs past the
// end of RAM, outputs over the inputs, the host's timers due between passes, every checkpoint leaving and the
// host rounding down, each word in memory, the FPU registers and FCR31 after the loop are what the loop gives
// through the runtime's calls of the leaves (a host function in their slots) with the complete rules.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(InlineLeaves, LeafCallsRunInPlaceGiveTheCallsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    const auto small = kiro_test::small_parameter;
    auto twice = [](uint32_t n) { return 2 * n; };
    auto same = [](uint32_t n) { return n; };
    const char* const in_place = "u) == &fn_";
    const char* const tail_in_place = "&& slot(rt, 0x";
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
        // The pass's own product of a word it loads past the call.
        {"il_after", same, twice, {small, small, small}, {in_place}, {}, {"il_force"}},
        // A leaf of about a hundred instructions with early returns and a result through a stack slot.
        {"il_nearest", [](uint32_t n) { return 9 * n; }, [](uint32_t n) { return n + 2; },
         {small, small, small, small, small, small, small, small}, {in_place}, {}, {"il_hit"}},
        // A rare block past the leaf's returns that jumps back into it.
        {"il_leash", [](uint32_t n) { return 4 * n + 4; }, [](uint32_t n) { return 2 * n + 1; },
         {small, small, small}, {in_place}, {}, {"il_pull"}},
        // A branch straight to the BC1 of a later compare, over it, in the proven copy.
        {"cj_count", same, [](uint32_t n) { return n + 1; }, {small, small, small}, {in_place, "goto P_"}, {},
         {"cj_below"}},
        // Leaves that end by jumping to another leaf: that body runs on in place, its return the call's.
        {"tc_scaled", twice, [](uint32_t n) { return 2 * n + 1; }, {small, small, small, small, small, small},
         {in_place, tail_in_place, "goto P_"}, {}, {"tc_scale", "tc_clamp"}},
        {"tc_weighed", twice, [](uint32_t n) { return 2 * n + 1; },
         {small, small, small, small, small, small, small}, {in_place, tail_in_place, "goto P_"}, {},
         {"tc_weigh", "tc_scale", "tc_clamp"}},
        // A return on one way, the jump to the clamp on the other.
        {"tc_stepped", twice, twice, {small, small, small, small, small, small}, {in_place, tail_in_place, "goto P_"}, {},
         {"tc_step", "tc_clamp"}},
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

// A patch's host function in the slot of a leaf that another ends by jumping to: neither body runs in place,
// and the jump reaches the patch.
TEST(InlineLeaves, ATailCallWhoseSlotHoldsAnotherFunctionReachesIt) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    kiro_test::ModuleHarness& h = module.h;
    constexpr uint32_t kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000, kPasses = 5;
    struct Case {
        const char* loop;
        const char* patched;
    };
    const Case cases[] = {{"tc_scaled", "tc_clamp"}, {"tc_weighed", "tc_scale"}, {"tc_weighed", "tc_clamp"},
                          {"tc_stepped", "tc_clamp"}};
    for (const Case& k : cases) {
        const uint32_t leaf = h.symbol(k.patched);
        const NativeGuestFunction own = h.slot(leaf);
        // p[0] = 9029.0 and p[1] = 0.
        h.slot(leaf) = [](uint8_t* rdram, R5900Context* c, PS2Runtime*) {
            const uint32_t p = c->r[4].uw[0] & 0x1FFFFFFFu, value = 0x460D1400u, zero = 0;
            __builtin_memcpy(rdram + p, &value, 4);
            __builtin_memcpy(rdram + p + 4, &zero, 4);
        };
        // Scale 1, clamp [-2, 2], weight 0, stop past 1000, sum 0, input factor 1.
        const uint32_t params[] = {0x3F800000u, 0xC0000000u, 0x40000000u, 0, 0x447A0000u, 0, 0x3F800000u};
        for (uint32_t i = 0; i < 7; ++i) h.write32(kParams + 4 * i, params[i]);
        for (uint32_t i = 0; i < 2 * kPasses; ++i) h.write32(kIn + 4 * i, 0x3F000000u); // 0.5
        for (uint32_t i = 0; i <= 2 * kPasses; ++i) h.write32(kOut + 4 * i, 0);
        kiro_test::start_loop_run(h, 0x01000001u, ~uint64_t(0), ~uint64_t(0));
        h.call(k.loop, {kParams, kIn, kOut, kPasses});
        h.slot(leaf) = own;
        for (uint32_t i = 0; i < kPasses; ++i)
            EXPECT_EQ(0x460D1400u, h.read32(kOut + 8 * i)) << k.loop << " patched in " << k.patched << ", pass " << i;
    }
}

// The leaf's slot holds, all through the run, a patch that writes the console's largest value and the least
// normal one in turn over the last inputs (which later passes load; their products clamp or flush) before it
// runs the leaf: a loop copy whose way in found those words small must go
// on in the loop's own copy past the call. Calm data, so the copies' ways in pass; the reference runs through
// RDRAM's mirror, which the checks refuse.
struct PatchedRun {
    uint32_t in = 0, count = 0;
    NativeGuestFunction own = nullptr;
};
PatchedRun patched_run;

void patched_leaf(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    for (uint32_t i = patched_run.count - patched_run.count / 4; i < patched_run.count; ++i) {
        const uint32_t edge = i % 2 ? 0x00800000u : 0x7FFFFFFFu;
        __builtin_memcpy(rdram + ((patched_run.in + 4 * i) & 0x1FFFFFFFu), &edge, 4);
    }
    patched_run.own(rdram, c, rt);
}

TEST(InlineLeaves, ALoopCopyLeavesWhereTheSlotHoldsAPatch) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    kiro_test::ModuleHarness& h = module.h;
    constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
    constexpr uint32_t kStackTop = 0x01F00000; // the harness's
    struct Case {
        const char* loop;
        const char* leaf;
        uint32_t params, inputs, outputs; // words, the last two per pass
    };
    const Case cases[] = {
        {"il_sum", "il_force", 3, 1, 0},   // constants from read-only data, a running sum (a proven copy)
        {"il_chain", "il_force", 4, 2, 2}, // and a value carried pass to pass
        {"il_stores", "il_store", 2, 1, 3}, // a leaf that stores what the pass loads back
        {"il_words", "il_mix", 1, 1, 1},   // an integer leaf
        {"il_after", "il_force", 3, 1, 2}, // the pass's own product of the word it hands the leaf
    };
    std::mt19937_64 draw(0x3C6EF372FE94F82Bull);
    for (const Case& k : cases) {
        for (const uint32_t passes : {64u, 130u, 9u}) {
            const uint32_t inputs = k.inputs * passes, outputs = std::max(1u, k.outputs * passes);
            std::vector<uint32_t> words(k.params + inputs + outputs);
            for (uint32_t& w : words) {
                const float f = kiro_test::small_parameter(draw());
                __builtin_memcpy(&w, &f, 4);
            }
            const uint32_t leaf = h.symbol(k.leaf);
            patched_run.own = h.slot(leaf);
            auto run = [&](uint32_t base) {
                for (uint32_t i = 0; i < k.params; ++i) h.write32(kParams + 4 * i, words[i]);
                for (uint32_t i = 0; i < inputs; ++i) h.write32(kIn + 4 * i, words[k.params + i]);
                for (uint32_t i = 0; i < outputs; ++i) h.write32(kOut + 4 * i, words[k.params + inputs + i]);
                // The frames' words zero, as the way in scans a slot the pass stores before it loads it.
                for (uint32_t a = kStackTop - 256; a < kStackTop; a += 4) h.write32(a, 0);
                patched_run.in = base + kIn;
                patched_run.count = inputs;
                h.slot(leaf) = patched_leaf;
                kiro_test::start_loop_run(h, 0x01000001u, ~uint64_t(0), ~uint64_t(0));
                h.call(k.loop, {base + kParams, base + kIn, base + kOut, passes});
                h.slot(leaf) = patched_run.own;
                kiro_test::end_loop_run(h, false);
                return kiro_test::read_loop_words(h, kParams, k.params, kIn, inputs, kOut, outputs);
            };
            const kiro_test::LoopWords want = run(kMirror);
            SCOPED_TRACE(std::string(k.loop) + ", " + std::to_string(passes) + " passes");
            kiro_test::expect_same_loop_words(want, run(0));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
