/*
 * Checks the GTE's register moves and commands by their effect on iopRegs. Each test resets the
 * IOP, sets up the control and data registers, runs a command word built by cop2 and reads the
 * result and the flag register. Data goes in through GteWriteData where the side effects of a
 * write matter and straight into cop2Data where they do not. The last test makes the same moves
 * from guest code.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/ps1/IopGte.h"

namespace {
constexpr u32 kFlag = 31;

// Opcode 0x12 fills the top six bits and bit 25 marks a command rather than a register move.
// Callers OR option fields into the function, such as cv at bits 13 and 14.
u32 cop2(u32 function) {
    return (0x12u << 26) | (1u << 25) | function;
}

TEST(IopGte, TransfersWithSideEffects) {
    ASSERT_TRUE(iop_test::reset_iop());
    // Each 5-bit colour field is widened by a shift of 7, so 0x1F becomes 0xF80; reading ORGB
    // shifts it back.
    GteWriteData(28, 0x00007FFF); // IRGB
    EXPECT_EQ(iopRegs.cop2Data[9], 0xF80u);
    EXPECT_EQ(iopRegs.cop2Data[10], 0xF80u);
    EXPECT_EQ(iopRegs.cop2Data[11], 0xF80u);
    EXPECT_EQ(GteReadData(29), 0x7FFFu) << "ORGB from IR1-IR3";
    // The count is of leading bits equal to the sign bit, so 0xFFFF0000 gives 16 just as
    // 0x0000FFFF does.
    const struct {
        u32 value, lzcr;
    } lzcs[] = {{0, 32}, {0x0000FFFF, 16}, {0xFFFF0000, 16}, {0xFFFFFFFF, 32}, {0x40000000, 1}};
    for (const auto& c : lzcs) {
        GteWriteData(30, c.value);
        EXPECT_EQ(iopRegs.cop2Data[31], c.lzcr) << std::hex << c.value;
    }
    GteWriteData(12, 1);
    GteWriteData(13, 2);
    GteWriteData(14, 3);
    GteWriteData(15, 4); // SXYP pushes
    EXPECT_EQ(iopRegs.cop2Data[12], 2u);
    EXPECT_EQ(iopRegs.cop2Data[14], 4u);
    GteWriteData(14, 9); // SXY2 does not
    EXPECT_EQ(iopRegs.cop2Data[13], 3u);
    GteWriteData(8, 0x12348000);
    EXPECT_EQ(iopRegs.cop2Data[8], 0xFFFF8000u) << "IR0 sign-extends";
    GteWriteData(17, 0xFFFF8000);
    EXPECT_EQ(iopRegs.cop2Data[17], 0x8000u) << "SZ1 zero-extends";
}

TEST(IopGte, RtpsWithDepthZeroOverflowsTheDivide) {
    ASSERT_TRUE(iop_test::reset_iop());
    // Identity rotation, no translation, V0 = (0, 0, 0): SZ3 = 0.
    iopRegs.cop2Control[0] = 0x1000;
    iopRegs.cop2Control[2] = 0x1000;
    iopRegs.cop2Control[4] = 0x1000;
    iopRegs.cop2Control[26] = 0x100;
    ASSERT_TRUE(GteCommand(cop2(1)));
    EXPECT_EQ(iopRegs.cop2Data[19], 0u);
    EXPECT_NE(iopRegs.cop2Control[kFlag] & (1u << 17), 0u);
    EXPECT_NE(iopRegs.cop2Control[kFlag] & 0x80000000, 0u);
}

TEST(IopGte, RtpsProjects) {
    ASSERT_TRUE(iop_test::reset_iop());
    // 0x1000 is 1.0 with 12 fraction bits; words 0, 2 and 4 hold the matrix diagonal in their low
    // halves.
    iopRegs.cop2Control[0] = 0x1000;
    iopRegs.cop2Control[2] = 0x1000;
    iopRegs.cop2Control[4] = 0x1000;
    iopRegs.cop2Control[26] = 0x200; // H
    iopRegs.cop2Control[24] = 160 << 16; // OFX
    iopRegs.cop2Control[25] = 120 << 16; // OFY
    GteWriteData(0, (20u << 16) | 10); // X 10, Y 20
    GteWriteData(1, 0x400); // Z
    ASSERT_TRUE(GteCommand(cop2(1)));
    EXPECT_EQ(iopRegs.cop2Data[19], 0x400u);
    // q = 0x2000000 / 0x400 = 0x8000 (one half); X = 10 * 0.5 + 160, Y = 20 * 0.5 + 120.
    EXPECT_EQ(iopRegs.cop2Data[14], (130u << 16) | 165u);
    EXPECT_EQ(iopRegs.cop2Control[kFlag], 0u);
}

TEST(IopGte, AverageDepths) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopRegs.cop2Control[29] = 0x155;
    for (u32 r : {17u, 18u, 19u}) iopRegs.cop2Data[r] = 0x300;
    // 0x155 * (3 * 0x300) = 0xBFD00, and OTZ is that shifted right by 12, 0xBF.
    ASSERT_TRUE(GteCommand(cop2(45)));
    EXPECT_EQ(iopRegs.cop2Data[24], 0xBFD00u);
    EXPECT_EQ(iopRegs.cop2Data[7], 0xBFu);
    // The factor is signed: -1 * 0x900 shifted right by 12 is -1, which clamps to 0 and sets bit
    // 18 along with the summary bit 31.
    iopRegs.cop2Control[29] = 0xFFFF; // negative: OTZ 0
    ASSERT_TRUE(GteCommand(cop2(45)));
    EXPECT_EQ(iopRegs.cop2Data[7], 0u);
    EXPECT_EQ(iopRegs.cop2Control[kFlag], 0x80040000u);
}

TEST(IopGte, MvmvaWithoutTranslationTestsNoMac) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopRegs.cop2Control[0] = 0x7FFF7FFF;
    iopRegs.cop2Control[1] = 0x7FFF7FFF;
    iopRegs.cop2Control[2] = 0x7FFF7FFF;
    iopRegs.cop2Control[3] = 0x7FFF7FFF;
    iopRegs.cop2Control[4] = 0x7FFF;
    GteWriteData(0, 0x7FFF7FFF);
    GteWriteData(1, 0x7FFF);
    // This large translation must stay out of the first command's sum. The same state run again
    // with cv 0 shows that it counts once selected.
    iopRegs.cop2Control[5] = 0x7FFFFFFF;
    ASSERT_TRUE(GteCommand(cop2((3u << 13) | 18))); // cv 3
    EXPECT_EQ(iopRegs.cop2Control[kFlag] & 0x3E000000, 0u) << "MAC flags clear (bit 24 is IR1 saturating)";
    ASSERT_TRUE(GteCommand(cop2(18))); // cv 0: TR added, MAC1 above 2^31
    EXPECT_NE(iopRegs.cop2Control[kFlag] & (1u << 26), 0u);
}

TEST(IopGte, NclipAndOp) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopRegs.cop2Data[12] = (0u << 16) | 0;
    iopRegs.cop2Data[13] = (0u << 16) | 10;
    iopRegs.cop2Data[14] = (10u << 16) | 0;
    // The points (0, 0), (10, 0) and (0, 10) give 10 * 10 = 100, twice the triangle's area, with
    // the sign telling the winding.
    ASSERT_TRUE(GteCommand(cop2(6)));
    EXPECT_EQ(static_cast<s32>(iopRegs.cop2Data[24]), 100);
    EXPECT_FALSE(GteCommand(cop2(2))) << "no command";
}

TEST(IopGte, ThroughTheInterpreter) {
    ASSERT_TRUE(iop_test::reset_iop());
    std::string why;
    const std::vector<u32> words = iop_test::assemble(
        "li $4, 0x7FFF\n mtc2 $4, $28\n nop\n mfc2 $5, $29\n .org 0x400\nend: j end\n nop\n", 0x1000, why);
    if (words.empty()) GTEST_SKIP() << why;
    iop_test::place(0x1000, words);
    ASSERT_TRUE(iop_test::run_until(0x1000, 0x1400));
    EXPECT_EQ(iopRegs.gpr[5], 0x7FFFu);
}

} // namespace
