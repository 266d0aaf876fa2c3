// The IOP trace formatter's exact lines: register values from the IOP's register file beside each operand.
#include "core/debug/trace/R3000TraceFormat.h"

#include "core/iop/state/IopState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both tests hand a raw instruction word and its address to R3000TraceFormat and judge the
// returned text. The first fills the global iopRegs with recognisable values and compares whole
// lines, so spacing, padding and the trailing comma count too. The second uses no register values
// and only looks for the bad-opcode marker. No instruction is executed, so the lines show the
// registers as they stand when the formatter is called.
TEST(R3000TraceFormat, LinesOfEachOperandClass) {
    // iopRegs is shared by the whole process, so it is zeroed first; the lines that print r0 rely
    // on gpr[0] being 0.
    iopRegs = IopRegisters{};
    iopRegs.gpr[2] = 5;          // v0
    iopRegs.gpr[4] = 0x80001234; // a0
    iopRegs.gpr[31] = 0x1F00;    // ra
    iopRegs.hi = 0x11;
    iopRegs.lo = 0x22;
    iopRegs.cop0[12] = 0x40400000;
    iopRegs.cop0[25] = 7;
    // The word is the encoded instruction; the address matters to the lines with a branch or jump
    // target.
    struct Case {
        u32 word, address;
        const char* line;
    };
    // Targets wrap in 32 bits: BEQ at 0xFFFFFFFC with offset 1 gives 0xFFFFFFFC + 4 + 4 = 4. J
    // keeps the top four address bits, so 0x10 << 2 at 0xB0001000 becomes b0000040. LW prints the
    // raw offset fff8 and the base register's value, not their sum.
    const Case cases[] = {
        {0x24420001, 0x80001000, "80001000 24420001: ADDIU  , 00000005 (v0), 00000005 (v0), 0001 (1),"},
        {0x00000000, 0x1000, "00001000 00000000: NOP    ,"},
        {0x00020080, 0x1000, "00001000 00020080: SLL    , 00000000 (r0), 00000005 (v0), 02 (2),"},
        {0x1040FFFF, 0x1000, "00001000 1040ffff: BEQ    , 00000005 (v0), 00000000 (r0), 00001000,"},
        {0x0441FFFE, 0xFFFFFFFC, "fffffffc 0441fffe: BGEZ   , 00000005 (v0), fffffff8,"},
        {0x10000001, 0xFFFFFFFC, "fffffffc 10000001: BEQ    , 00000000 (r0), 00000000 (r0), 00000004,"},
        {0x08000010, 0xB0001000, "b0001000 08000010: J      , b0000040,"},
        {0x0C000010, 0x1000, "00001000 0c000010: JAL    , 00000040, 00001f00 (ra),"},
        {0x0411FFFF, 0x1000, "00001000 0411ffff: BGEZAL , 00000000 (r0), 00001000,"},
        {0x2082FFFF, 0x1000, "00001000 2082ffff: ADDI   , 00000005 (v0), 80001234 (a0), ffff (65535),"},
        {0x3C021234, 0x1000, "00001000 3c021234: LUI    , 00000005 (v0), 1234 (4660),"},
        {0x8C82FFF8, 0x1000, "00001000 8c82fff8: LW     , 00000005 (v0), fff8 (80001234 (a0)),"},
        {0xC8820004, 0x1000, "00001000 c8820004: LWC2   , 00000005 (v0), 0004 (80001234 (a0)),"},
        {0x00001010, 0x1000, "00001000 00001010: MFHI   , 00000005 (v0), 00000011 (hi),"},
        {0x00800013, 0x1000, "00001000 00800013: MTLO   , 00000022 (lo), 80001234 (a0),"},
        {0x0080F809, 0x1000, "00001000 0080f809: JALR   , 80001234 (a0), 00001f00 (ra),"},
        {0x00441021, 0x1000, "00001000 00441021: ADDU   , 00000005 (v0), 00000005 (v0), 80001234 (a0),"},
        {0x00821004, 0x1000, "00001000 00821004: SLLV   , 00000005 (v0), 00000005 (v0), 80001234 (a0),"},
        {0x40026000, 0x1000, "00001000 40026000: MFC0   , 00000005 (v0), 40400000 (Status),"},
        {0x4082C800, 0x1000, "00001000 4082c800: MTC0   , 00000007 (*RES* ), 00000005 (v0),"},
        {0x42000010, 0x1000, "00001000 42000010: RFE    ,"},
        {0x48020800, 0x1000, "00001000 48020800: MFC2   , 00000005 (v0),"},
        {0x48C20800, 0x1000, "00001000 48c20800: CTC2   ,"},
        {0x4A180001, 0x1000, "00001000 4a180001: RTPS   ,"},
        {0x48180001, 0x1000, "00001000 48180001: RTPS   ,"}, // a command is chosen by funct alone
        {0x48200000, 0x1000, "00001000 48200000: *** Bad OP ***,"},
        {0x0000000C, 0x1000, "00001000 0000000c: SYSCALL,"},
        {0x44000000, 0x1000, "00001000 44000000: *** Bad OP ***,"},
    };
    // Wrapping the result in std::string makes this a comparison of characters, not of pointers.
    for (const Case& c : cases) EXPECT_EQ(std::string(R3000TraceFormat(c.word, c.address)), c.line);
}

TEST(R3000TraceFormat, OpcodesTheIopHasNotAreBad) {
    // Each number becomes the top six bits with the rest zero, so 17 gives 0x44000000, the word
    // the first test ends with.
    for (u32 op : {17u, 19u, 20u, 31u, 39u, 44u, 45u, 47u, 48u, 49u, 51u, 57u, 59u, 63u}) {
        const std::string line = R3000TraceFormat(op << 26, 0);
        EXPECT_NE(line.find("*** Bad OP ***"), std::string::npos) << op;
    }
}

} // namespace
