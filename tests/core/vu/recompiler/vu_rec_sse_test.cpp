// The shared SSE routines run as generated code: clamps in every mode, the field-store and merge
// tables, VU-exact MINI/MAX over edge values, and the add that drops a far smaller operand.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_sse.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;

// Raw bit patterns, so that lanes can be compared exactly, which a float compare cannot do with a
// NaN. The two finite limits lie one unit below the infinities: 0x7F800000 - 1 = 0x7F7FFFFF. kMin
// is the most negative finite float, not the smallest positive one.
constexpr u32 kPosInf = 0x7F800000, kNegInf = 0xFF800000, kPosNaN = 0x7FC00000, kNegNaN = 0xFFC00000;
constexpr u32 kMax = 0x7F7FFFFF, kMin = 0xFF7FFFFF;

// Each test follows one pattern: fill the input slots, call begin, emit loads, the routine and
// stores, then run and read the output slots. The routine itself is called while the code is being
// emitted, and its effect shows only after run.
class VuRecSse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
    }
    // The modes add up: 1 turns on overflow clamping, 2 adds extra overflow and 3 adds sign
    // overflow. The settings are global, so a test that depends on them sets its mode before it
    // emits the clamp.
    void set_mode(int mode) {
        auto& r = EmuConfig.Cpu.Recompiler;
        r.vu1Overflow = mode > 0;
        r.vu1ExtraOverflow = mode >= 2;
        r.vu1SignOverflow = mode > 2;
    }
    // These are fixed 16-byte memory operands. MOVAPS faults on an unaligned address, so the slots
    // behind them must stay 16-byte aligned.
    IndirectOperand in(int n) { return MakeAbsoluteOperand(h.ops().in[n], 16); }
    IndirectOperand out(int n) { return MakeAbsoluteOperand(h.ops().out[n], 16); }
    // The values go in lane order x, y, z, w, so a lands in lane 0, where the single-field
    // routines look for their value.
    void set_in(int n, u32 a, u32 b, u32 c, u32 d) {
        u32* v = h.ops().in[n];
        v[0] = a, v[1] = b, v[2] = c, v[3] = d;
    }

    RecHarness h;
};

TEST_F(VuRecSse, ClampModes) {
    struct Case {
        int mode;
        bool sign_form;  // clampSigned rather than clampResult
        bool extra;
        u32 lanes[4];
        u32 expect[4];
    } cases[] = {
        {0, false, false, {kPosInf, kNegInf, kPosNaN, 1}, {kPosInf, kNegInf, kPosNaN, 1}},
        {1, false, false, {kPosInf, kNegInf, kPosNaN, kNegNaN}, {kMax, kMin, kMax, kMax}},
        {1, true, false, {kPosInf, kNegInf, kPosNaN, kNegNaN}, {kMax, kMin, kMax, kMax}},
        // With extra overflow on, only the calls that ask for it clamp.
        {2, false, false, {kPosInf, kNegInf, kPosNaN, 1}, {kPosInf, kNegInf, kPosNaN, 1}},
        {2, false, true, {kPosInf, kNegInf, kPosNaN, 1}, {kMax, kMin, kMax, 1}},
        // Sign overflow keeps a NaN's sign.
        {3, true, true, {kPosInf, kNegInf, kPosNaN, kNegNaN}, {kMax, kMin, kMax, kMin}},
        {3, true, true, {0x3F800000, 0xBF800000, 0x80000001, 0}, {0x3F800000, 0xBF800000, 0x80000001, 0}},
        {3, false, true, {kPosNaN, kNegNaN, 0, 0}, {kMax, kMax, 0, 0}},
    };
    // Every case gets its own generated block, because the mode decides which clamp code is
    // emitted; a block made under one mode would not follow a later change.
    for (const Case& c : cases) {
        set_mode(c.mode);
        set_in(0, c.lanes[0], c.lanes[1], c.lanes[2], c.lanes[3]);
        h.begin();
        EmitSimdLoad(MOVAPS, XMM3, in(0));
        // Field mask 15 asks for all four lanes. The signed form differs from the plain one only
        // in mode 3: there 0xFFC00000 becomes 0xFF7FFFFF, while the plain form gives 0x7F7FFFFF.
        if (c.sign_form) clampSigned(h.state(), XMM3, 15, c.extra);
        else clampResult(h.state(), XMM3, 15, c.extra);
        EmitSimdStore(MOVAPS, out(0), XMM3);
        h.run();
        for (int l = 0; l < 4; l++)
            EXPECT_EQ(h.ops().out[0][l], c.expect[l]) << "mode " << c.mode << " sign " << c.sign_form << " lane " << l;
    }
}

// With a single-field mask the value to clamp sits in lane 0, whichever field the mask names. Mask
// 4 means y, yet lane 0 changes here and lane 1 keeps its infinity.
TEST_F(VuRecSse, SingleFieldClampLeavesTheOtherLanes) {
    set_mode(3);
    set_in(0, kNegNaN, kPosInf, kNegInf, kPosNaN);
    h.begin();
    EmitSimdLoad(MOVAPS, XMM2, in(0));
    clampSigned(h.state(), XMM2, 4, true);
    EmitSimdStore(MOVAPS, out(0), XMM2);
    EmitSimdLoad(MOVAPS, XMM4, in(0));
    // Changing the mode in the middle of one block works because the clamps read it at emission:
    // the code already emitted for XMM2 keeps the signed behaviour, and only the clamp for XMM4
    // sees mode 1.
    set_mode(1);
    clampResult(h.state(), XMM4, 8);
    EmitSimdStore(MOVAPS, out(1), XMM4);
    h.run();
    const u32 sign[4] = {kMin, kPosInf, kNegInf, kPosNaN};
    const u32 plain[4] = {kMax, kPosInf, kNegInf, kPosNaN};
    for (int l = 0; l < 4; l++) {
        EXPECT_EQ(h.ops().out[0][l], sign[l]) << l;
        EXPECT_EQ(h.ops().out[1][l], plain[l]) << l;
    }
}

// Here the registers come from the allocator instead of being named directly, so the clamps can
// tell which VU register each one holds. Both are given infinities that mode 1 would otherwise
// replace.
TEST_F(VuRecSse, Vf0AndTheIRegisterAreNotClamped) {
    set_mode(1);
    h.vu().VF[0].u[0] = kPosInf;  // never so on the console; shows that the clamp is skipped
    h.vu().VI[REG_I].u[0] = kNegInf;
    h.begin();
    const EmitterRegister zero = h.alloc().allocXmm(0);
    clampResult(h.state(), zero, 15);
    EmitSimdStore(MOVAPS, out(0), zero);
    const EmitterRegister i = h.alloc().allocXmm(kVfI);
    clampSigned(h.state(), i, 15);
    EmitSimdStore(MOVAPS, out(1), i);
    h.run();
    EXPECT_EQ(h.ops().out[0][0], kPosInf);
    EXPECT_EQ(h.ops().out[1][2], kNegInf);
}

// Runs every field mask, and the single-field masks a second time with the value taken from lane 0
// instead of from its own lane.
TEST_F(VuRecSse, FieldStoresWriteOnlyTheirFields) {
    for (int f = 0; f < 16; f++) {
        for (bool lane_x : {false, true}) {
            const bool single = f == 1 || f == 2 || f == 4 || f == 8;
            if (lane_x && !single) continue;
            // Mask bits run opposite to lanes: 8 is lane 0 (x), 4 is lane 1, 2 is lane 2 and 1 is
            // lane 3 (w). For masks of several fields the result is not used.
            const int lane = f == 1 ? 3 : f == 2 ? 2 : f == 4 ? 1 : 0;
            set_in(0, 0x10, 0x11, 0x12, 0x13);
            // Lane 0 gets the value that the target lane would have held, so one expectation
            // serves both forms. For mask 2 it becomes 0x12, and lane 2 of the output must then
            // read 0x12.
            if (lane_x) h.ops().in[0][0] = 0x10 + lane;
            for (u32& v : h.ops().out[0]) v = 0xDEAD;
            h.begin();
            EmitSimdLoad(MOVAPS, XMM9, in(0));
            storeVfFields(XMM9, h.ops().out[0], f, lane_x);
            h.run();
            // The store treats mask 0 as all four fields, unlike the merge below, where mask 0
            // changes nothing.
            const int fields = f == 0 ? 15 : f;
            for (int l = 0; l < 4; l++) {
                const bool written = (fields >> (3 - l)) & 1;
                EXPECT_EQ(h.ops().out[0][l], written ? 0x10u + l : 0xDEADu) << "fields " << f << " lane " << l;
            }
        }
    }
}

TEST_F(VuRecSse, FieldMerges) {
    for (int f = 0; f < 16; f++) {
        for (bool lane_x : {false, true}) {
            // Mask 8 is left out, since the x field already lives in lane 0 and both forms would
            // read the same lane.
            const bool single = f == 1 || f == 2 || f == 4;
            if (lane_x && !single) continue;
            const int lane = f == 1 ? 3 : f == 2 ? 2 : 1;
            set_in(0, 0xA0, 0xA1, 0xA2, 0xA3);
            set_in(1, 0xB0, 0xB1, 0xB2, 0xB3);
            if (lane_x) h.ops().in[1][0] = 0xB0 + lane;
            h.begin();
            EmitSimdLoad(MOVAPS, XMM1, in(0));
            EmitSimdLoad(MOVAPS, XMM10, in(1));
            mergeVfFields(XMM1, XMM10, f, lane_x);
            EmitSimdStore(MOVAPS, out(0), XMM1);
            h.run();
            for (int l = 0; l < 4; l++) {
                // Bit 3 - l belongs to lane l. Mask 6, for example, takes lanes 1 and 2 from the
                // second register and gives A0, B1, B2, A3.
                const bool merged = (f >> (3 - l)) & 1;
                EXPECT_EQ(h.ops().out[0][l], merged ? 0xB0u + l : 0xA0u + l) << "fields " << f << " lane " << l;
            }
        }
    }
}

// The VU orders floats by their bits: sign and magnitude, denormals and NaNs included.
u32 vu_minmax(u32 a, u32 b, bool min) {
    // Flipping the magnitude bits of negative values makes a signed integer compare follow the
    // order. 0x80000000 becomes -1 and 0x80000001 becomes -2, while +0 stays 0, so -0 sorts just
    // below +0. Different bits give different keys, so a tie means identical operands.
    auto key = [](u32 v) { return s32(v) < 0 ? s32(v ^ 0x7FFFFFFF) : s32(v); };
    const bool a_less = key(a) < key(b);
    return min ? (a_less ? a : b) : (a_less ? b : a);
}

TEST_F(VuRecSse, MinMaxOrderLikeTheVu) {
    const u32 edges[] = {0, 0x80000000, 0x80000001, 0x00000001, kPosInf, kNegInf, kPosNaN, kNegNaN,
                         kMax, kMin, 0x3F800000, 0xBF800000, 0x007FFFFF, 0x807FFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    // The fixed seed gives the same random pairs on every run, so a failure can be repeated.
    std::mt19937 rng(52);
    std::vector<std::pair<u32, u32>> pairs;
    for (u32 a : edges)
        for (u32 b : edges) pairs.push_back({a, b});
    for (int i = 0; i < 256; i++) pairs.push_back({rng(), rng()});
    for (bool min : {true, false}) {
        // The 16 edge values make 256 ordered pairs, and 256 random ones follow; 512 divides by
        // four, so the index does not wrap. The packed form checks all four pairs of a group, the
        // single form the first.
        for (size_t at = 0; at < pairs.size(); at += 4) {
            for (int l = 0; l < 4; l++) {
                const auto [a, b] = pairs[(at + l) % pairs.size()];
                h.ops().in[0][l] = a;
                h.ops().in[1][l] = b;
            }
            h.begin();
            EmitSimdLoad(MOVAPS, XMM5, in(0));
            EmitSimdLoad(MOVAPS, XMM6, in(1));
            emitMinMaxPacked(h.state(), XMM5, XMM6, EmptyRegister, EmptyRegister, min);
            EmitSimdStore(MOVAPS, out(0), XMM5);
            // The inputs are loaded again because the packed form has left its result in XMM5.
            EmitSimdLoad(MOVAPS, XMM7, in(0));
            EmitSimdLoad(MOVAPS, XMM8, in(1));
            emitMinMaxSingle(h.state(), XMM7, XMM8, EmptyRegister, min);
            EmitSimdStore(MOVAPS, out(1), XMM7);
            h.run();
            for (int l = 0; l < 4; l++) {
                const auto [a, b] = pairs[(at + l) % pairs.size()];
                EXPECT_EQ(h.ops().out[0][l], vu_minmax(a, b, min)) << std::hex << a << " " << b << " min " << min;
            }
            const auto [a, b] = pairs[at];
            EXPECT_EQ(h.ops().out[1][0], vu_minmax(a, b, min)) << std::hex << a << " " << b << " min " << min;
        }
    }
    EXPECT_EQ(vu_minmax(0x80000001, 0, false), 0u);
    EXPECT_EQ(vu_minmax(0x80000000, 0, true), 0x80000000u);
}

TEST_F(VuRecSse, GuardedAddDropsAFarSmallerOperand) {
    const u32 one = 0x3F800000;
    // The factor 1.99 keeps the exponent at -25 while bringing the magnitude close to 2^-24, the
    // spacing of floats just below 1.0. The plain sum is therefore 0x3F7FFFFF whether it rounds to
    // nearest or toward zero.
    const u32 tiny_negative = std::bit_cast<u32>(-1.99f * 0x1p-25f);  // 25 places below 1.0
    const u32 small_negative = std::bit_cast<u32>(-1.99f * 0x1p-24f);  // 24 places below
    struct Case {
        bool hack;
        u32 a, b, expect;
    } cases[] = {
        {false, one, tiny_negative, 0x3F7FFFFF},
        {true, one, tiny_negative, one},
        {true, tiny_negative, one, one},
        {true, one, small_negative, 0x3F7FFFFE},
        {true, one, 0x3F800000, 0x40000000},
    };
    // The cases put the limit between 24 and 25 places: at 24 the operand still counts, at 25 it
    // is dropped. The swapped case shows that the smaller operand may be on either side, and 1 + 1
    // shows that ordinary sums are untouched.
    for (const Case& c : cases) {
        EmuConfig.Gamefixes.Set(11, c.hack);
        set_in(0, c.a, 0, 0, 0);
        set_in(1, c.b, 0, 0, 0);
        h.begin();
        EmitSimdLoad(MOVAPS, XMM2, in(0));
        EmitSimdLoad(MOVAPS, XMM3, in(1));
        sseAddSingleGuarded(h.state(), XMM2, XMM3);
        EmitSimdStore(MOVAPS, out(0), XMM2);
        h.run();
        EXPECT_EQ(h.ops().out[0][0], c.expect) << std::hex << c.a << " + " << c.b << " hack " << c.hack;
    }
}

}  // namespace
