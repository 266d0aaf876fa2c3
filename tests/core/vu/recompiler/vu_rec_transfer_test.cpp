// Register transfers and the R register compiled one at a time and run on a VU1 state.

#include <gtest/gtest.h>

#include <array>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
namespace e = vu_encode;


using Quad = std::array<u32, 4>;

// Tests of single instructions: each gives an emitter one encoded word, runs the result on the
// prepared registers and compares raw bits. The last test stops after the analysis pass and reads
// what it booked.
class VuRecTransfer : public ::testing::Test {
protected:
    // Each VF lane holds a value that names its origin: r * 0x100 + lane + 1, so 0x703 can only be
    // VF7.z. A wrong source register or lane then shows in the failing value. The table tests call
    // this again before each case to undo the previous one.
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        for (u32 r = 1; r < 32; r++)
            for (u32 l = 0; l < 4; l++) h.vu().VF[r].u[l] = r * 0x100 + l + 1;
        h.vu().VF[0] = {};
        h.vu().VF[0].f[3] = 1.0f;
        for (u32 r = 1; r < 16; r++) h.vu().VI[r].u[0] = r;
        h.vu().VI[REG_R].u[0] = 0x3F800000;
    }
    // The result is false when the instruction has no effect and needs no code, which the no-op
    // test relies on.
    bool compile_and_run(VuRecEmitter emit, u32 word) { return h.compile_one(emit, word, 0); }
    Quad vf(u32 r) { return {h.vu().VF[r].u[0], h.vu().VF[r].u[1], h.vu().VF[r].u[2], h.vu().VF[r].u[3]}; }
    u32 r_value() { return h.vu().VI[REG_R].u[0]; }

    RecHarness h;
};

// MR32 rotates by one lane: x takes y, y takes z, z takes w and w takes x. The in-place case fails
// if a lane is overwritten before it is read. MFIR extends the sign of the 16-bit value, so 0x8000
// fills the lanes with 0xFFFF8000.
TEST_F(VuRecTransfer, Moves) {
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 dest_reg;
        Quad expect;
        u32 vi5 = 5;
    } cases[] = {
        {"MOVE xyzw", vuRec_MOVE, e::MOVE(15, 3, 7), 3, {0x701, 0x702, 0x703, 0x704}},
        {"MOVE y", vuRec_MOVE, e::MOVE(4, 3, 7), 3, {0x301, 0x702, 0x303, 0x304}},
        {"MOVE from VF0 xw", vuRec_MOVE, e::MOVE(9, 3, 0), 3, {0, 0x302, 0x303, 0x3F800000}},
        {"MR32 xyzw", vuRec_MR32, e::MR32(15, 3, 7), 3, {0x702, 0x703, 0x704, 0x701}},
        {"MR32 w", vuRec_MR32, e::MR32(1, 3, 7), 3, {0x301, 0x302, 0x303, 0x701}},
        {"MR32 x", vuRec_MR32, e::MR32(8, 3, 7), 3, {0x702, 0x302, 0x303, 0x304}},
        {"MR32 z", vuRec_MR32, e::MR32(2, 3, 7), 3, {0x301, 0x302, 0x704, 0x304}},
        {"MR32 in place", vuRec_MR32, e::MR32(15, 7, 7), 7, {0x702, 0x703, 0x704, 0x701}},
        {"MFIR negative", vuRec_MFIR, e::MFIR(15, 3, 5), 3, {0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000}, 0x8000},
        {"MFIR y", vuRec_MFIR, e::MFIR(4, 3, 5), 3, {0x301, 0x7FFF, 0x303, 0x304}, 0x7FFF},
        {"MFIR from VI0", vuRec_MFIR, e::MFIR(6, 3, 0), 3, {0x301, 0, 0, 0x304}},
    };
    for (const Case& c : cases) {
        SetUp();
        // This must follow SetUp, which puts 5 back into VI5.
        h.vu().VI[5].u[0] = c.vi5;
        ASSERT_TRUE(compile_and_run(c.emit, c.word)) << c.name;
        EXPECT_EQ(vf(c.dest_reg), c.expect) << c.name;
        // The sign extension belongs to the VF copy only; the integer register must still hold its
        // 16-bit value.
        EXPECT_EQ(h.vu().VI[5].u[0], c.vi5) << c.name;
    }
}

// A move onto itself changes nothing, and neither does a write to VF0 or VI0, which are constant.
// RNEXT is absent because it steps R even when its target is VF0.
TEST_F(VuRecTransfer, NoOpMoves) {
    EXPECT_FALSE(compile_and_run(vuRec_MOVE, e::MOVE(15, 5, 5)));
    EXPECT_FALSE(compile_and_run(vuRec_MOVE, e::MOVE(15, 0, 5)));
    EXPECT_FALSE(compile_and_run(vuRec_MR32, e::MR32(15, 0, 5)));
    EXPECT_FALSE(compile_and_run(vuRec_MFIR, e::MFIR(15, 0, 5)));
    EXPECT_FALSE(compile_and_run(vuRec_MTIR, e::MTIR(0, 5, 1)));
    EXPECT_FALSE(compile_and_run(vuRec_RGET, e::RGET(15, 0)));
}

TEST_F(VuRecTransfer, MtirKeepsTheLowSixteenBits) {
    h.vu().VF[1].u[1] = 0x4321ABCD;
    ASSERT_TRUE(compile_and_run(vuRec_MTIR, e::MTIR(3, 1, 1)));
    EXPECT_EQ(h.vu().VI[3].u[0], 0xABCDu);
    EXPECT_EQ(h.vu().VF[1].u[1], 0x4321ABCDu);
}

// R keeps 23 random bits under the fixed top bits 0x3F8. RNEXT shifts them left by one and puts
// bit 4 xor bit 22 into bit 0: 0x3F800010 gives 0x20 | 1, so 0x3F800021, but with both bits set
// the feedback is 0 and 0x3FC00010 gives 0x3F800020.
TEST_F(VuRecTransfer, RandomNumberRegister) {
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 r_before;
        u32 r_after;
    } cases[] = {
        {"RINIT from VF0.x", vuRec_RINIT, e::RINIT(0, 0), 0x3FAAAAAA, 0x3F800000},
        {"RINIT from VF0.w", vuRec_RINIT, e::RINIT(0, 3), 0x3FAAAAAA, 0x3F800000},
        {"RINIT from VF2.z", vuRec_RINIT, e::RINIT(2, 2), 0x3F800000, 0x3F800000 | (0x203 & 0x7FFFFF)},
        {"RXOR from VF0.x", vuRec_RXOR, e::RXOR(0, 0), 0x3F812345, 0x3F812345},
        {"RXOR from VF2.y", vuRec_RXOR, e::RXOR(2, 1), 0x3F812345, 0x3F812345 ^ 0x202},
        {"RNEXT shifts", vuRec_RNEXT, e::RNEXT(15, 3), 0x3F800001, 0x3F800002},
        {"RNEXT drops bit 22", vuRec_RNEXT, e::RNEXT(15, 3), 0x3FC00000 | 0x10, 0x3F800020},
        {"RNEXT bit 4 alone", vuRec_RNEXT, e::RNEXT(15, 3), 0x3F800010, 0x3F800021},
        {"RNEXT bit 22 alone", vuRec_RNEXT, e::RNEXT(15, 3), 0x3FC00000, 0x3F800001},
        {"RNEXT to VF0 still steps", vuRec_RNEXT, e::RNEXT(15, 0), 0x3F800003, 0x3F800006},
        {"RGET", vuRec_RGET, e::RGET(15, 3), 0x3F855555, 0x3F855555},
    };
    for (const Case& c : cases) {
        SetUp();
        h.vu().VI[REG_R].u[0] = c.r_before;
        ASSERT_TRUE(compile_and_run(c.emit, c.word)) << c.name;
        EXPECT_EQ(r_value(), c.r_after) << c.name;
        // Only these two also write a VF register, and it receives the value of R after the step.
        // Bits 16-20 of the word name it; when they are 0, VF0 must keep its constant.
        if (c.emit == vuRec_RNEXT || c.emit == vuRec_RGET) {
            const bool to_vf0 = (c.word >> 16 & 31) == 0;
            const Quad expect = to_vf0 ? Quad{0, 0, 0, 0x3F800000} : Quad{c.r_after, c.r_after, c.r_after, c.r_after};
            EXPECT_EQ(vf(to_vf0 ? 0 : 3), expect) << c.name;
        }
    }
}

TEST_F(VuRecTransfer, AnalysisBooksRegistersAndLatencies) {
    VuRecState& s = h.state();
    // Each field has one hex digit of remaining cycles, x in the lowest: 0x2030 reads x 0, y 3, z
    // 0, w 2.
    s.prog.ctx.block.pState.vf[7] = 0x2030;  // y ready in 3, w in 2
    s.currentWord = e::MR32(1, 3, 7);           // w reads Fs.x: no wait
    // The record is reset before each analysis, so that the stall and flags checked belong to this
    // instruction alone.
    currentInfo(s) = InstructionInfo{};
    vuRec_MR32(s, kPassAnalyse);
    EXPECT_EQ(currentInfo(s).stall, 0);
    EXPECT_EQ(currentInfo(s).lower.vfRead[0].x, 1);
    s.currentWord = e::MR32(8, 3, 7);  // x reads Fs.y
    currentInfo(s) = InstructionInfo{};
    vuRec_MR32(s, kPassAnalyse);
    EXPECT_EQ(currentInfo(s).stall, 3);
    EXPECT_EQ(s.prog.ctx.scratch.vfReg[1], 3);
    EXPECT_EQ(s.prog.ctx.scratch.vf[1], 0x0004);
    // Two fields are read, and the stall is the longer of their waits, max(3, 2) = 3. The write
    // books 4 cycles for each of y and w, hence 0x4040.
    s.currentWord = e::MOVE(5, 4, 7);  // yw
    currentInfo(s) = InstructionInfo{};
    vuRec_MOVE(s, kPassAnalyse);
    EXPECT_EQ(currentInfo(s).stall, 3);
    EXPECT_EQ(s.prog.ctx.scratch.vf[1], 0x4040);
    s.prog.ctx.scratch.r = 0;
    s.currentWord = e::RNEXT(15, 0);
    currentInfo(s) = InstructionInfo{};
    // With VF0 as target the VF write is dropped, but the instruction must not become a no-op,
    // because R still steps and has its own latency booked.
    vuRec_RNEXT(s, kPassAnalyse);
    EXPECT_TRUE(currentInfo(s).lower.noWriteVf);
    EXPECT_FALSE(currentInfo(s).lower.isNop);
    EXPECT_EQ(s.prog.ctx.scratch.r, 1);
}

}  // namespace
