// Lower integer, memory, branch, flag and move operations, alone and in small programs.

#include <gtest/gtest.h>

#include "tests/core/vu/vu_encode.h"
#include "tests/core/vu/vu_machine.h"

namespace {

using namespace vu_test;
using namespace vu_encode;

// One instruction word with the values of VI1 and VI2 before it runs and the value expected in one
// register afterwards.
struct IntCase {
    const char* name;
    u32 word;
    u32 vi1, vi2;  // inputs
    u32 reg;       // register read back
    u32 expect;
};

// The arithmetic is modulo 0x10000: 0xFFFF + 2 leaves 1, and 5 - 7 leaves 0xFFFE. IADDI
// sign-extends its five bits, so 20 - 16 gives 4, while the 15-bit immediates are unsigned and 1 +
// 0x7FFF gives 0x8000.
const IntCase kIntCases[] = {
    {"IADDIU to 0x8000", IADDIU(3, 1, 0x7FFF), 1, 0, 3, 0x8000},
    {"ISUBIU below zero", ISUBIU(3, 1, 1), 0, 0, 3, 0xFFFF},
    {"IADDI -16", IADDI(3, 1, -16), 20, 0, 3, 4},
    {"IADDI +15", IADDI(3, 1, 15), 0, 0, 3, 15},
    {"IADD wraps", IADD(3, 1, 2), 0xFFFF, 2, 3, 1},
    {"ISUB", ISUB(3, 1, 2), 5, 7, 3, 0xFFFE},
    {"IAND", IAND(3, 1, 2), 0xDEAD, 0x0F0F, 3, 0x0E0D},
    {"IOR", IOR(3, 1, 2), 0xDEAD, 0x0F0F, 3, 0xDFAF},
    {"IADD to VI0", IADD(0, 1, 2), 1, 2, 0, 0},
    {"destination equal to source", IADD(1, 1, 1), 3, 0, 1, 6},
};

class IntegerOps : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerOps, GiveTheirSixteenBitResult) {
    const IntCase& c = GetParam();
    VuMachine m;
    m.vu1.VI[1].u[0] = c.vi1;
    m.vu1.VI[2].u[0] = c.vi2;
    run_lower(m.vu1, c.word);
    // The whole 32-bit word is compared, so a carry left above bit 15 would fail the case.
    EXPECT_EQ(m.vu1.VI[c.reg].u[0], c.expect) << c.name;
    if (c.reg == 0) {
        // The backup keeps the old value of an integer register for a branch that follows at once.
        EXPECT_EQ(m.vu1.vi_backup_cycles, 0) << "a write to VI0 records no backup";
    }
}

INSTANTIATE_TEST_SUITE_P(Vu, IntegerOps, ::testing::ValuesIn(kIntCases));

TEST(VuLower, LoadsWrapAndVu0ReachesVu1Registers) {
    VuMachine m;
    const u32 last[4] = {1, 2, 3, 4};
    std::memcpy(m.mem1 + 0x3FF0, last, 16);
    // VI0 is zero, so the address is quadword -1, which wraps to the last quadword of VU1's 16 KB
    // at byte 0x3FF0.
    run_lower(m.vu1, LQ(XYZW, 1, 0, -1));
    EXPECT_EQ(m.vu1.VF[1].u[3], 4u);

    m.vu1.VI[31].u[0] = 0x1234;  // CMSAR1
    // The same word on VU0 does not wrap into its own memory: quadword -1 falls in the window onto
    // VU1's registers and names VI31.
    run_lower(m.vu0, LQ(XYZW, 1, 0, -1));
    EXPECT_EQ(m.vu0.VF[1].u[0], 0x1234u);
    EXPECT_EQ(m.glue.waits, 0u) << "VU1 was idle";
}

TEST(VuLower, Vu0WindowWaitsForARunningVu1) {
    VuMachine m;
    const float value[4] = {7.0f, 8.0f, 9.0f, 10.0f};
    std::memcpy(m.mem1, value, 16);
    m.load(1, {{LQ(XYZW, 5, 0, 0), NOP | kE}, {LNOP, NOP}});
    // This marks VU1 as running without executing a pair. The glue's wait_vu1_stopped then runs
    // the program when VU0 asks for it.
    m.start(1);
    m.vu1.VI[REG_TPC].u[0] = 0;
    // Quadword 0x400 + 5 is VF5 of VU1, the register the waiting program loads. Reading 9.0 in z
    // shows that the wait came before the read.
    run_lower(m.vu0, LQ(XYZW, 1, 0, 0x400 + 5));
    EXPECT_EQ(m.glue.waits, 1u);
    EXPECT_FALSE(m.running(1));
    EXPECT_EQ(m.vu0.VF[1].f[2], 9.0f);
}

TEST(VuLower, IncrementsNeverStepVi0WhateverTheFieldsTopBit) {
    VuMachine m;
    m.vu1.VF[1] = VuVector{{1.0f, 2.0f, 3.0f, 4.0f}};
    // Register number 16 has just the fifth bit set, and integer registers are numbered with four,
    // so it means VI0. Two increments and one decrement would otherwise leave 1 there.
    run_lower(m.vu1, LQI(XYZW, 2, 16));
    run_lower(m.vu1, SQI(XYZW, 1, 16));
    run_lower(m.vu1, SQD(XYZW, 1, 16));
    EXPECT_EQ(m.vu1.VI[0].u[0], 0u);
    float stored[4];
    std::memcpy(stored, m.mem1, 16);
    EXPECT_EQ(stored[3], 4.0f) << "SQD through VI0 stores at quadword 0";
    EXPECT_EQ(m.mem1[0x3FF0], 0u);
}

TEST(VuLower, StepLoadsAndStores) {
    VuMachine m;
    m.vu1.VF[1] = VuVector{{1.0f, 2.0f, 3.0f, 4.0f}};
    m.vu1.VI[3].u[0] = 10;
    // SQI uses the address and then increments it, and LQD decrements before use, so both touch
    // quadword 10. The y component was masked out of the store and reads back as the zero of fresh
    // memory.
    run_lower(m.vu1, SQI(X | W, 1, 3));
    EXPECT_EQ(m.vu1.VI[3].u[0], 11u);
    run_lower(m.vu1, LQD(XYZW, 2, 3));
    EXPECT_EQ(m.vu1.VI[3].u[0], 10u);
    EXPECT_EQ(m.vu1.VF[2].f[0], 1.0f);
    EXPECT_EQ(m.vu1.VF[2].f[1], 0.0f);
    EXPECT_EQ(m.vu1.VF[2].f[3], 4.0f);
    m.vu1.VI[4].u[0] = 0xFFFF;
    run_lower(m.vu1, ISW(XYZW, 4, 0, 20));
    m.vu1.VI[4].u[0] = 0;
    // The upper halves are non-zero on purpose: a load that took whole words would give 0x40004
    // where 4 is expected. With several components selected, w is the last one written.
    const u32 halfwords[4] = {0x10001, 0x20002, 0x30003, 0x40004};
    std::memcpy(m.mem1 + 21 * 16, halfwords, 16);
    run_lower(m.vu1, ILW(XYZW, 4, 0, 21));
    EXPECT_EQ(m.vu1.VI[4].u[0], 4u) << "the w halfword remains";
    u32 word;
    std::memcpy(&word, m.mem1 + 20 * 16 + 8, 4);
    // ISW stores the 16-bit value zero-extended into each selected word; this reads the z word.
    EXPECT_EQ(word, 0xFFFFu);
}

// VI1 is 0 until pair 0 sets it to 5. A branch in the very next pair still compares the old 0 with
// VI0 and is taken, while one pair in between lets it see 5 and fall through.
TEST(VuLower, IntegerWriteThenBranchSeesTheOldValue) {
    struct Case {
        bool gap;
        u32 vi3, vi4;
    } cases[] = {{false, 0, 1}, {true, 1, 0}};
    for (const Case& c : cases) {
        VuMachine m;
        std::vector<std::pair<u32, u32>> program = {{IADDIU(1, 0, 5), NOP}};
        if (c.gap) program.push_back({LNOP, NOP});
        const int at = int(program.size());
        // The branch sits at pair 1 or 2, so the offset is 5 or 4 to reach the same pair 7.
        program.push_back({IBEQ(1, 0, 7 - (at + 1)), NOP});  // to pair 7 when VI1 reads 0
        // Padding to five pairs fixes the next four at 5 to 8 in both cases. The E bit in pair 5
        // ends the fall-through path after pair 6, before it can reach pair 7.
        program.resize(5, {LNOP, NOP});
        program.push_back({IADDIU(3, 0, 1), NOP | kE});  // pair 5: not taken
        program.push_back({LNOP, NOP});
        program.push_back({IADDIU(4, 0, 1), NOP | kE});  // pair 7: taken
        program.push_back({LNOP, NOP});
        m.load(1, program);
        m.run(1);
        EXPECT_EQ(m.vu1.VI[3].u[0], c.vi3) << "gap " << c.gap;
        EXPECT_EQ(m.vu1.VI[4].u[0], c.vi4) << "gap " << c.gap;
    }
}

// B sends control to pair 4, but the BAL in its delay slot is already pending, so pair 4 runs as
// BAL's own delay slot and pair 8 follows. Pair 5 is skipped, and the link is 5, not the 3 that
// BAL's position would suggest.
TEST(VuLower, BalInTheDelaySlotOfB) {
    VuMachine m;
    std::vector<std::pair<u32, u32>> program(10, {LNOP, NOP});
    program[0] = {B(4 - 1), NOP};
    // The offset still counts from BAL's own place, pair 1, although the link does not.
    program[1] = {BAL(5, 8 - 2), NOP};
    program[4] = {IADDIU(6, 0, 1), NOP};
    program[5] = {IADDIU(7, 0, 1), NOP};
    program[8] = {IADDIU(8, 0, 1), NOP | kE};
    m.load(0, program);
    m.run(0);
    EXPECT_EQ(m.vu0.VI[5].u[0], 5u) << "link after the first pair at B's target";
    EXPECT_EQ(m.vu0.VI[6].u[0], 1u);
    EXPECT_EQ(m.vu0.VI[7].u[0], 0u);
    EXPECT_EQ(m.vu0.VI[8].u[0], 1u);
}

TEST(VuLower, RelativeTargetsWrapInMicroMemory) {
    VuMachine m;
    // While a program runs, TPC is a byte address already past the current pair. B(-2) gives 8 -
    // 16 = -8, which becomes 0xFF8 in VU0's 4 KB and 0x3FF8 in VU1's 16 KB.
    m.vu0.VI[REG_TPC].u[0] = 8;  // the pair at byte 0 has been fetched
    run_lower(m.vu0, B(-2));
    EXPECT_EQ(m.vu0.branch_pc, 0xFF8u);
    // Drops the first branch, so that the second B does not count as one in a delay slot.
    m.vu0.branch = 0;
    run_lower(m.vu0, B(-1));
    EXPECT_EQ(m.vu0.branch_pc, 0u);
    m.vu1.VI[REG_TPC].u[0] = 8;
    run_lower(m.vu1, B(-2));
    EXPECT_EQ(m.vu1.branch_pc, 0x3FF8u);
}

TEST(VuLower, JalrWritesItsLinkBeforeReadingItsTarget) {
    struct Case {
        const char* name;
        u32 link;    // it; the target register is VI2, set to pair 6
        u32 landed;  // VI9 from the pair that ran: 1 at pair 4 (after the delay slot), 2 at pair 6
    };
    const Case cases[] = {{"through another register", 3, 2}, {"through its own link", 2, 1}};
    for (const Case& c : cases) {
        VuMachine m;
        std::vector<std::pair<u32, u32>> program(8, {LNOP, NOP});
        program[0] = {IADDIU(2, 0, 6), NOP};
        program[1] = {LNOP, NOP};
        // The link is 4 in both cases. With VI2 as its own link register, JALR overwrites the 6
        // with 4 before reading the target, and so lands on pair 4.
        program[2] = {JALR(c.link, 2), NOP};
        program[4] = {IADDIU(9, 0, 1), NOP | kE};
        program[6] = {IADDIU(9, 0, 2), NOP | kE};
        m.load(1, program);
        m.run(1);
        EXPECT_EQ(m.vu1.VI[9].u[0], c.landed) << c.name;
        EXPECT_EQ(m.vu1.VI[c.link].u[0], 4u) << c.name << ": link to the pair after the delay slot";
    }
}

TEST(VuLower, IBitLoadsTheLowerWordIntoI) {
    VuMachine m;
    m.load(1, {{B(5), NOP | kI | kE}, {LNOP, NOP}});
    m.run(1);
    EXPECT_EQ(m.vu1.VI[REG_I].u[0], B(5));
    EXPECT_EQ(m.vu1.VI[REG_TPC].u[0], 2u) << "no branch taken";
}

// Pair 0 leaves 1 + 1 = 2 in VF3, not the loaded 9. In pair 1 the move copies that 2 to VF4 while
// the ADD makes VF3 3. If the load won, VF4 would be 9; if the move read late, it would be 3.
TEST(VuLower, PairHazards) {
    VuMachine m;
    m.vu1.VF[1] = VuVector{{1.0f, 1.0f, 1.0f, 1.0f}};
    m.vu1.VF[3] = VuVector{{5.0f, 5.0f, 5.0f, 5.0f}};
    const float loaded[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    std::memcpy(m.mem1, loaded, 16);
    // Pair 0: the lower load into the upper destination is dropped.
    // Pair 1: the lower move reads the upper destination before the upper result.
    m.load(1, {{LQ(XYZW, 3, 0, 0), ADD(XYZW, 3, 1, 1)},
               {lower_sub(60, 12, XYZW, 4, 3), ADD(XYZW, 3, 3, 1) | kE},
               {LNOP, NOP}});
    Mxcsr control(kVuWord);
    m.run(1);
    EXPECT_EQ(m.vu1.VF[4].f[0], 2.0f);
    EXPECT_EQ(m.vu1.VF[3].f[0], 3.0f);
}

TEST(VuLower, FlagAndMoveOps) {
    VuMachine m;
    VuState& vu = m.vu1;
    vu.statusflag = 0x15;
    run_lower(vu, 21u << 25 | 1u << 21 | 0x7FF);  // FSSET 0xFFF
    // FSSET replaces the six sticky bits and keeps the lower six: 0xFC0 | 0x15 is 0xFD5.
    EXPECT_EQ(vu.statusflag, 0xFD5u);
    // FSAND reads the published register, not the working statusflag set above.
    vu.VI[REG_STATUS_FLAG].u[0] = 0x3C5;
    run_lower(vu, FSAND(2, 0));
    EXPECT_EQ(vu.VI[2].u[0], 0u);
    run_lower(vu, FSAND(2, 0xFFF));
    EXPECT_EQ(vu.VI[2].u[0], 0x3C5u);
    vu.VI[REG_CLIP_FLAG].u[0] = 0xABCDEF;
    run_lower(vu, 16u << 25 | 0xABCDEF);  // FCEQ
    EXPECT_EQ(vu.VI[1].u[0], 1u);
    // FCOR gives 1 when flags OR immediate fill all 24 bits; with 0 they stay 0xABCDEF, so VI1
    // falls back to 0.
    run_lower(vu, 19u << 25);  // FCOR 0
    EXPECT_EQ(vu.VI[1].u[0], 0u);
    run_lower(vu, FCGET(5));
    EXPECT_EQ(vu.VI[5].u[0], 0xDEFu);

    vu.VI[6].u[0] = 0xFFFF;
    // The 16-bit value is sign-extended to 32 bits in the selected components, and y keeps its
    // zero.
    run_lower(vu, lower_sub(61, 15, X | Z, 7, 6));  // MFIR
    EXPECT_EQ(vu.VF[7].u[0], 0xFFFFFFFFu);
    EXPECT_EQ(vu.VF[7].u[1], 0u);
    vu.VF[8] = VuVector{{1.0f, 2.0f, 3.0f, 4.0f}};
    run_lower(vu, lower_sub(61, 12, W, 9, 8));  // MR32 w only
    EXPECT_EQ(vu.VF[9].f[3], 1.0f);
    // Source and destination are the same, so x must be saved first: w takes the old 1.0, not the
    // 2.0 just moved into x.
    run_lower(vu, lower_sub(61, 12, XYZW, 8, 8));  // MR32 rotates in place
    EXPECT_EQ(vu.VF[8].f[0], 2.0f);
    EXPECT_EQ(vu.VF[8].f[3], 1.0f);
}

TEST(VuLower, RandomNumbers) {
    VuMachine m;
    VuState& vu = m.vu1;
    struct Case {
        // R shifts left with a feedback bit under a fixed 0x3F800000. A zero fraction stays zero,
        // while 0x10 becomes 0x20 plus a fed-back 1, or 0x21.
        u32 from, to;
    } cases[] = {{0x3F800000, 0x3F800000}, {0x3F800010, 0x3F800021}};
    for (const Case& c : cases) {
        vu.VI[REG_R].u[0] = c.from;
        run_lower(vu, RNEXT(XYZW, 0));
        EXPECT_EQ(vu.VI[REG_R].u[0], c.to) << "VF0 as destination still advances R";
        vu.VI[REG_R].u[0] = c.from;
        run_lower(vu, RNEXT(X, 4));
        EXPECT_EQ(vu.VI[REG_R].u[0], c.to);
        EXPECT_EQ(vu.VF[4].u[0], c.to);
    }
    // RINIT keeps the low 23 bits of the chosen component, here z, under the same fixed upper
    // bits.
    vu.VF[1].u[2] = 0xFFFFFFFF;
    run_lower(vu, RINIT(1, 2));
    EXPECT_EQ(vu.VI[REG_R].u[0], 0x3FFFFFFFu);
}

TEST(VuLower, DoubleBufferRegistersAndUnitDifferences) {
    VuMachine m;
    m.glue.top = 0x12;
    m.glue.itop0 = 0x34;
    m.glue.itop1 = 0x56;
    run_lower(m.vu1, XTOP(1));
    run_lower(m.vu1, XITOP(2));
    run_lower(m.vu0, XTOP(1));
    run_lower(m.vu0, XITOP(2));
    EXPECT_EQ(m.vu1.VI[1].u[0], 0x12u);
    EXPECT_EQ(m.vu1.VI[2].u[0], 0x56u);
    EXPECT_EQ(m.vu0.VI[1].u[0], 0u) << "VU0 has no XTOP";
    EXPECT_EQ(m.vu0.VI[2].u[0], 0x34u);
    run_lower(m.vu0, XGKICK(1));
    EXPECT_EQ(m.vu0.xgkick_enable, 0u) << "VU0 has no XGKICK";
}

TEST(VuLower, StopBitsEndTheProgramWhenEnabled) {
    VuMachine m;
    // The enable and status bits for both units live in VU0's registers, even when VU1 is the one
    // that stops.
    m.vu0.VI[REG_FBRST].u[0] = 0x400;  // VU1 debug stops on
    m.load(1, {{IADDIU(1, 0, 1), NOP | kD}, {IADDIU(2, 0, 1), NOP}, {LNOP, NOP}});
    m.run(1);
    EXPECT_FALSE(m.running(1));
    EXPECT_EQ(m.vu1.VI[1].u[0], 1u);
    // Unlike the E bit, a D stop has no delay slot: pair 1 does not run.
    EXPECT_EQ(m.vu1.VI[2].u[0], 0u);
    EXPECT_TRUE(m.vu0.VI[REG_VPU_STAT].u[0] & 0x200);
    EXPECT_EQ(m.glue.interrupts, 1u << 7);

    VuMachine n;
    n.load(0, {{IADDIU(1, 0, 1), NOP | kM}, {IADDIU(2, 0, 1), NOP}});
    n.run(0, 1000);
    EXPECT_EQ(n.vu0.VI[2].u[0], 0u) << "M bit stops VU0's loop after its pair";
    // The M bit gives control back early, but the program is not over and a later run can go on
    // from there.
    EXPECT_TRUE(n.running(0));
}

TEST(VuLower, UnendingLoopsAndWildAddressesStayInBounds) {
    VuMachine m;
    // The branch targets itself, so the cycle budget alone ends the run.
    m.load(1, {{B(-1), NOP}, {LNOP, NOP}});
    EXPECT_EQ(m.run(1, 5000), 5000u);
    EXPECT_TRUE(m.running(1));
    // A jump far outside micro memory, then loads and stores at the largest addresses.
    VuMachine n;
    n.vu1.VI[1].u[0] = 0xFFFF;
    n.load(1, {{JR(1), NOP}, {SQ(XYZW, 0, 1, 1023), NOP}, {LNOP, NOP}});
    // JR takes a pair number: 0xFFFF * 8 is 0x7FFF8, which wraps to 0x3FF8, the last pair of micro
    // memory. The SQ in the delay slot goes to quadword 0xFFFF + 1023, which wraps to 0x3FE, one
    // below the SQI's.
    n.load(1, {{SQI(XYZW, 0, 1), NOP | kE}}, (0xFFFF * 8) & 0x3FFF);
    n.run(1);
    EXPECT_FALSE(n.running(1));
    float w;
    // VF0 holds 1.0 in w and zeros elsewhere, so w is the one component that tells a store from
    // untouched memory.
    std::memcpy(&w, n.mem1 + 0x3FF0 + 12, 4);
    EXPECT_EQ(w, 1.0f) << "0xFFFF wraps to the last quadword";
}

}  // namespace
