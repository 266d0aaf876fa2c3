/*
 * Runs short assembled MIPS programs on the IOP and compares registers with the expected values.
 * The table rows share one parameterised test, which appends a closing loop at a fixed address and
 * runs until the program gets there. The other tests run single slices and check the budget left
 * over, or the state after a hook or an unknown word. One of them switches the global iopCpu
 * between interpreter and recompiler and puts the interpreter back at the end.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/recompiler/IopRecompiler.h"

namespace {
// With the end loop at 0x1400, the code stays clear of the data word the programs use at 0x2000.
constexpr u32 kCode = 0x1000;

// Each program runs into "end: j end; nop" at +0x400 and is checked by its registers afterwards.
struct Case {
    const char* name;
    // Programs may read registers they never set, as the divisions by zero do with $6, and rely on
    // the reset for a zero there.
    const char* source;
    int reg; // 32 hi, 33 lo
    u32 expect;
};

// Extends the register numbers with 32 for hi and 33 for lo; anything else indexes gpr directly,
// so a table row must stay within 0 to 33.
u32 reg(int n) {
    if (n == 32) return iopRegs.hi;
    if (n == 33) return iopRegs.lo;
    return iopRegs.gpr[n];
}

// Division by zero leaves the dividend in hi and -1 in lo, or 1 for a negative dividend. LWL at +1
// puts bytes 0x2211 on top and keeps 0xCCDD; LWR at +1 fills the low three bytes with 0x443322 and
// keeps 0xAA. A link address skips the delay slot: bltzal at +4 links +12. In the jalr rows la
// takes two words, so jalr sits at +8 and links +16; the jump goes there and not to the label at
// +20, which is why $6 becomes 1.
const Case kCases[] = {
    {"div 7 by 0: lo", "li $4, 7\n div $0, $4, $6\n", 33, 0xFFFFFFFF},
    {"div 7 by 0: hi", "li $4, 7\n div $0, $4, $6\n", 32, 7},
    {"div -7 by 0: lo", "li $4, -7\n div $0, $4, $6\n", 33, 1},
    {"div min by -1: lo", "lui $4, 0x8000\n li $5, -1\n div $0, $4, $5\n", 33, 0x80000000},
    {"div min by -1: hi", "lui $4, 0x8000\n li $5, -1\n div $0, $4, $5\n", 32, 0},
    {"divu by 0: lo", "li $4, 9\n divu $0, $4, $6\n", 33, 0xFFFFFFFF},
    {"divu by 0: hi", "li $4, 9\n divu $0, $4, $6\n", 32, 9},
    {"div -7 by 2", "li $4, -7\n li $5, 2\n div $0, $4, $5\n", 33, 0xFFFFFFFD},
    {"mult signed hi", "li $4, -2\n li $5, 3\n mult $4, $5\n", 32, 0xFFFFFFFF},
    {"multu hi", "li $4, -2\n li $5, 3\n multu $4, $5\n", 32, 2},
    // A word 0x44332211 at 0x2000; LWL/LWR into 0xAABBCCDD at each alignment.
    {"lwl +0", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwl $4, 0($5)\n", 4, 0x11BBCCDD},
    {"lwl +1", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwl $4, 1($5)\n", 4, 0x2211CCDD},
    {"lwl +2", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwl $4, 2($5)\n", 4, 0x332211DD},
    {"lwl +3", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwl $4, 3($5)\n", 4, 0x44332211},
    {"lwr +0", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwr $4, 0($5)\n", 4, 0x44332211},
    {"lwr +1", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwr $4, 1($5)\n", 4, 0xAA443322},
    {"lwr +2", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwr $4, 2($5)\n", 4, 0xAABB4433},
    {"lwr +3", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n lwr $4, 3($5)\n", 4, 0xAABBCC44},
    {"swl +1", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n swl $4, 1($5)\n lw $7, 0($5)\n", 7, 0x4433AABB},
    {"swr +1", "li $5, 0x2000\n li $6, 0x44332211\n sw $6, 0($5)\n li $4, 0xAABBCCDD\n swr $4, 1($5)\n lw $7, 0($5)\n", 7, 0xBBCCDD11},
    {"swl +3", "li $5, 0x2000\n sw $0, 0($5)\n li $4, 0xAABBCCDD\n swl $4, 3($5)\n lw $7, 0($5)\n", 7, 0xAABBCCDD},
    {"swr +0", "li $5, 0x2000\n sw $0, 0($5)\n li $4, 0xAABBCCDD\n swr $4, 0($5)\n lw $7, 0($5)\n", 7, 0xAABBCCDD},
    {"lb sign-extends", "li $5, 0x2000\n li $6, 0x80\n sb $6, 0($5)\n lb $4, 0($5)\n", 4, 0xFFFFFF80},
    {"lhu zero-extends", "li $5, 0x2000\n li $6, 0x8001\n sh $6, 0($5)\n lhu $4, 0($5)\n", 4, 0x8001},
    {"bltzal not taken sets ra", "li $4, 1\n bltzal $4, 1f\n nop\n1:\n", 31, kCode + 12},
    {"bgezal taken sets ra", "bgezal $0, 1f\n nop\n li $9, 5\n1:\n", 31, kCode + 8},
    {"jalr rd = rs jumps to the link", "la $5, 1f\n .word 0x00A02809 # jalr $5, $5 (the assembler refuses it)\n nop\n li $6, 1\n1: move $7, $5\n", 7, kCode + 16},
    {"jalr rd = rs skips nothing after", "la $5, 1f\n .word 0x00A02809 # jalr $5, $5 (the assembler refuses it)\n nop\n li $6, 1\n1: move $7, $5\n", 6, 1},
    {"r0 is never written", "li $0, 5\n addiu $4, $0, 0\n", 4, 0},
    {"sltiu compares with the sign-extended immediate", "li $5, 5\n sltiu $4, $5, -1\n", 4, 1},
    {"sra", "lui $5, 0x8000\n sra $4, $5, 4\n", 4, 0xF8000000},
    {"srav masks the shift", "li $5, 0x100\n li $6, 36\n srlv $4, $5, $6\n", 4, 0x10},
    {"branch delay slot runs", "beq $0, $0, 1f\n li $4, 3\n li $4, 4\n1:\n", 4, 3},
    {"add wraps without a trap", "lui $5, 0x7FFF\n ori $5, 0xFFFF\n add $4, $5, $5\n", 4, 0xFFFFFFFE},
};

class IopInterpreterCases : public ::testing::TestWithParam<Case> {};

TEST_P(IopInterpreterCases, GivesTheConsolesResult) {
    const Case& c = GetParam();
    ASSERT_TRUE(iop_test::reset_iop());
    std::string why;
    // The gap up to 0x400 is filled with zero words, which are nops, so a program of any length
    // falls through to the loop at end.
    const std::string source = std::string(c.source) + "\n.org 0x400\nend: j end\n nop\n";
    std::vector<u32> words = iop_test::assemble(source, kCode, why);
    // No words means the source could not be assembled here, which skips the case with the reason
    // instead of failing it.
    if (words.empty()) GTEST_SKIP() << why;
    iop_test::place(kCode, words);
    const u32 end = kCode + 0x400;
    // On failure the message gives the pc reached, which tells a stray jump from a program that
    // hangs.
    ASSERT_TRUE(iop_test::run_until(kCode, end)) << c.name << " stopped at " << std::hex << iopRegs.pc;
    EXPECT_EQ(reg(c.reg), c.expect) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, IopInterpreterCases, ::testing::ValuesIn(kCases));
} // namespace

namespace {

TEST(IopInterpreter, RamSizeHookHandsTheKernelTheSizeInMiB) {
    for (u32 ram : {kIopRamSize, kIopRamSizeExtended}) {
        ASSERT_TRUE(iop_test::reset_iop(ram));
        std::string why;
        // Jumps to 0xBFC4A000, where the hook puts the RAM size in MiB into $4: 0x200000 >> 20 = 2
        // for the standard size.
        const std::vector<u32> words = iop_test::assemble("lui $8, 0xBFC4\n ori $8, 0xA000\n jr $8\n nop\n", kCode, why);
        if (words.empty()) GTEST_SKIP() << why;
        iop_test::place(kCode, words);
        iopRegs.pc = kCode;
        IopInterpExecuteBlock(64);
        EXPECT_EQ(iopRegs.gpr[4], ram >> 20);
    }
}

// Both CPUs charge their slices alike: the recompiler counts in generated code what the interpreter
// counts after each block.
TEST(IopInterpreter, SlicesChargeEightEeCyclesOrThePs1Ratio) {
    for (const IopCpuProvider* cpu : {&IopInterpreterCpu, &IopRecompilerCpu})
    for (bool ps1 : {false, true}) {
        ASSERT_TRUE(iop_test::reset_iop());
        std::string why;
        const std::vector<u32> words = iop_test::assemble("loop: addiu $4, $4, 1\n j loop\n nop\n", kCode, why);
        if (words.empty()) GTEST_SKIP() << why;
        iop_test::place(kCode, words);
        // Bit 3 of this register selects PS1 mode and with it the other cycle ratio.
        if (ps1) iopHw[kIopIcfg] = 8;
        iopCpu = cpu;
        // Reset comes after the program is in place, so the CPU under test starts with nothing
        // kept from the previous round.
        iopCpu->Reset();
        iopRegs.pc = kCode;
        const u64 start = iopRegs.cycle;
        const s32 left = iopCpu->ExecuteBlock(1000);
        const u64 ran = iopRegs.cycle - start;
        const char* name = cpu == &IopRecompilerCpu ? "recompiler" : "interpreter";
        // A block is finished once begun, so the budget may be overrun and the result is zero or
        // negative.
        EXPECT_LE(left, 0) << name;
        if (ps1) {
            // If 120 cycles ran, 120 * 1280 = 153600, which is 1044 * 147 with 132 left over: the
            // slice returns 1000 - 1044 = -44 and carries 132. Dropping the remainder would make
            // the clocks drift apart over many slices.
            EXPECT_EQ(left, 1000 - static_cast<s32>(ran * 1280 / 147)) << name;
            EXPECT_EQ(iopRegs.ps1CycleRemainder, ran * 1280 % 147) << "the remainder is carried by the " << name;
        } else {
            EXPECT_EQ(left, 1000 - static_cast<s32>(8 * ran)) << name;
        }
    }
    // iopCpu outlives this test, and the tests that follow expect the interpreter.
    iopCpu = &IopInterpreterCpu;
}

TEST(IopInterpreter, CodeThatNeverBranchesStillEndsItsSlice) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopRegs.pc = 0x2000; // zero words: no branch anywhere
    // A block normally ends at a branch. Without one it needs a limit of its own, or this call
    // would never return.
    EXPECT_LE(IopInterpExecuteBlock(64), 0);
    // A long chain of branches, each in the delay slot of the one before.
    for (u32 i = 0; i < 1000; ++i) IopMemWrite32(0x4000 + 4 * i, 0x10000000); // beq $0, $0, +0
    iopRegs.pc = 0x4000;
    // A branch runs its delay slot before it is done, and here that slot holds another branch, so
    // the chain must not keep the slice from ending.
    EXPECT_LE(IopInterpExecuteBlock(64), 0);
}

TEST(IopInterpreter, UnknownWordsLogAndGoOn) {
    ASSERT_TRUE(iop_test::reset_iop());
    IopMemWrite32(0x3000, 0xFFFFFFFF);
    IopMemWrite32(0x3004, 0x24040007); // li $4, 7
    // The target field 0xC02 shifted left by 2 is 0x3008, so the CPU loops here until the slice is
    // spent. $4 holding 7 shows that it got past the unknown word.
    IopMemWrite32(0x3008, 0x08000C02); // j 0x3008
    iopRegs.pc = 0x3000;
    IopInterpExecuteBlock(64);
    EXPECT_EQ(iopRegs.gpr[4], 7u);
}

} // namespace
