// Debugger expressions over the real CPUs: the parser's values and error texts, numbers in every radix,
// memory reads that fail where the CPU cannot read, and the operand of the instruction at each CPU's pc.
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/expressions/MipsExpressionFunctions.h"

#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/state/IopState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// A database of one function, "abc", whose name is also a hexadecimal number.
ccc::SymbolDatabase one_symbol() {
    ccc::SymbolDatabase db;
    std::string error;
    // The address differs from 0xABC, so the "abc" case shows that the symbol wins over the
    // number: it expects 0x00100040, while "abd" has no symbol and reads as 0xABD.
    db.CreateFunction("abc", 0x00100040, db.GetOrCreateSource("Test"), ccc::kNoHandle, error)->size = 8;
    return db;
}

// Resets both CPUs before each test and leaves two known words at the EE's sp for the memory
// reads. A failed assertion in SetUp keeps the test body from running on a half-prepared machine.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        ASSERT_TRUE(IopCoreReset(kIopRamSize));
        cpuRegs.gpr[29].UD[0] = 0x00100000; // sp
        // Memory is little-endian, so the bytes from sp on are EF CD AB 89 67 45 23 01. That gives
        // [sp,2] = 0xCDEF, [sp+4,1] = 0x67 and [sp,8] = 0x0123456789ABCDEF.
        ASSERT_TRUE(r5900DebugInterface.Write32(0x00100000, 0x89ABCDEF));
        ASSERT_TRUE(r5900DebugInterface.Write32(0x00100004, 0x01234567));
    }
};

// The error text is compared only when value is empty, so a succeeding case leaves it at its
// default.
struct Case {
    const char* text;
    std::optional<u64> value; // none: fails with error
    const char* error = "";
};

TEST_F(Expressions, ValuesAndErrorTexts) {
    // The limit lies between these two lengths. The accepted token is all zeros so that it cannot
    // overflow 64 bits, and the refused one must report its length, not its size as a number. Both
    // strings must outlive the table, which keeps only their c_str() pointers.
    const std::string longToken(255, '1'), fineToken(254, '0');
    // Bare numbers are hexadecimal here. "8-2-1" pins left-to-right grouping: 5, where grouping
    // from the right would give 7. The leading zero in "0f0" keeps it a number, since "f0" alone
    // names a float register. "1.5" yields the bits of the single-precision value, 0x3FC00000.
    const Case cases[] = {
        {"10", 0x10},
        {"1+2*3", 7},
        {"2*3-1", 5},
        {"8-2-1", 5},
        {"1<<4", 16},
        {"-1", ~0ull},
        {"+5", 5},
        {"~0", ~0ull},
        {"!0", 1},
        {"7%3", 1},
        {"5>3 && 2<=2", 1},
        {"1==2 || 3!=3", 0},
        {"0f0 ^ 0f", 0xF0 ^ 0xF},
        {"--1", std::nullopt, "Not enough arguments."},
        {"1?2:3", 2},
        {"0?2:3", 3},
        {"(1+2)*3", 9},
        {"[sp]", 0x89ABCDEF},
        {"[sp,2]", 0xCDEF},
        {"[sp+4,1]", 0x67},
        {"[sp,8]", 0x0123456789ABCDEFull},
        {"[sp+1,2]", std::nullopt, "Invalid memory access (unaligned)."},
        {"[sp,3]", std::nullopt, "Invalid memory access size 3."},
        {"[1000,4]", std::nullopt, "Invalid memory access at 0x00001000 (unreadable)."},
        {"[", std::nullopt, "Bracket not closed."},
        {"[sp", std::nullopt, "Bracket not closed."},
        {"1,2", std::nullopt, "Invalid memsize operator."},
        {"", std::nullopt, "Invalid expression (Too many constants?)"},
        {"1 2", std::nullopt, "Invalid expression (Too many constants?)"},
        {"(1", std::nullopt, "Parenthesis not closed."},
        {"1)", std::nullopt, "Closing parenthesis without opening one."},
        {"1]", std::nullopt, "Closing bracket without opening one."},
        {"1/0", std::nullopt, "Division by zero."},
        {"1%0", std::nullopt, "Modulo by zero."},
        {"1 # 2", std::nullopt, "Invalid operator at \"# 2\"."},
        {"abc", 0x00100040},
        {"abd", 0xABD},
        {"xyz", std::nullopt, "Invalid symbol \"xyz\"."},
        {longToken.c_str(), std::nullopt, "Token too long."},
        {fineToken.c_str(), 0},
        {"1.5", 0x3FC00000},
        {"1.5.1", std::nullopt, "Invalid number \"1.5.1\"."},
        {"10000000000000000", std::nullopt, "Invalid number \"10000000000000000\"."},
        {"ffffffffffffffff", ~0ull},
        {"a0 == A0", 1},
        {"sp == r29", 1},
        {"pc", 0x00100000},
    };
    // Read by the last case, "pc".
    cpuRegs.pc = 0x00100000;
    const ccc::SymbolDatabase db = one_symbol();
    MipsExpressionFunctions functions(&r5900DebugInterface, &db, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u64 value = 0;
        std::string error;
        const bool ok = ParseAndEvaluateExpression(c.text, &functions, value, error);
        // A wrong outcome ends the whole table here, which also keeps the dereference of c.value
        // below from meeting an empty optional. The parser's text is printed for a case that
        // should have succeeded.
        ASSERT_EQ(ok, c.value.has_value()) << error;
        if (ok) {
            EXPECT_EQ(value, *c.value);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// A false return does not always bring a text: with no colon after the question mark, error is not
// written at all. A caller that shows it has to give it a starting value.
TEST_F(Expressions, ALoneQuestionMarkFailsAndLeavesTheErrorAsItWas) {
    MipsExpressionFunctions functions(&r5900DebugInterface, nullptr, false);
    u64 value = 0;
    std::string error = "as it was";
    EXPECT_FALSE(ParseAndEvaluateExpression("1?2", &functions, value, error));
    EXPECT_EQ(error, "as it was");
}

TEST_F(Expressions, FloatRegistersAndConstantsComputeInSinglePrecision) {
    const float f = 1.5f;
    // Copies the bit pattern, so the register holds 0x3FC00000 and not the integer 1.
    std::memcpy(&fpuRegs.fpr[0], &f, 4);
    MipsExpressionFunctions functions(&r5900DebugInterface, nullptr, false);
    struct FloatCase {
        const char* text;
        u64 value;
    };
    // Arithmetic results come back as single-precision bits in the low 32 bits: 1.5 + 1.5 and 1.5
    // * 2.0 are both 3.0, 0x40400000. Adding the patterns as integers would give 0x7F800000
    // instead. Comparisons yield a plain 0 or 1.
    const FloatCase cases[] = {{"f0", 0x3FC00000}, {"f0+1.5", 0x40400000}, {"f0*2.0", 0x40400000},
                               {"f0 < 2.5", 1}, {"f0 > 2.5", 0}, {"-f0", 0xBFC00000}};
    for (const FloatCase& c : cases) {
        u64 value = 0;
        std::string error;
        ASSERT_TRUE(ParseAndEvaluateExpression(c.text, &functions, value, error)) << c.text << ": " << error;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ParseNumberTest, RadixPrefixesSuffixesAndOverflow) {
    struct NumberCase {
        const char* text;
        int radix;
        std::optional<u64> value;
    };
    // A prefix or suffix overrides the radix passed in, unless the letter is a digit of that
    // radix: "1b" is 0x1B in radix 16, while "101b" in radix 10 is binary 5. Empty text succeeds
    // with 0. The largest 64-bit value is accepted, and one more fails instead of wrapping. Radix
    // 7 is refused although 1 and 2 would be valid digits.
    const NumberCase cases[] = {
        {"0x10", 16, 16}, {"10h", 16, 16}, {"$10", 16, 16}, {"17o", 16, 15}, {"0o17", 10, 15},
        {"1b", 16, 0x1B}, {"101b", 10, 5}, {"10", 10, 10}, {"1A", 10, std::nullopt}, {"", 16, 0},
        {"ffffffffffffffff", 16, ~0ull}, {"10000000000000000", 16, std::nullopt},
        {"18446744073709551615", 10, ~0ull}, {"18446744073709551616", 10, std::nullopt}, {"12", 7, std::nullopt},
    };
    for (const NumberCase& c : cases) {
        u64 value = 0;
        // A length of 0 reads the whole text, as the suffix cases need.
        const bool ok = ParseNumber(c.text, c.radix, 0, value);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        // EXPECT_EQ does not stop the loop, so c.value is tested again before it is dereferenced.
        if (ok && c.value) {
            EXPECT_EQ(value, *c.value) << c.text;
        }
    }
    u64 value = 0;
    ASSERT_TRUE(ParseNumber("12zz", 16, 2, value)) << "a length reads only that much";
    EXPECT_EQ(value, 0x12u);
}

// "target", "load" and "store" decode the instruction at the pc with the CPU's own table and registers.
TEST_F(Expressions, TheMemoryOperandAtEachCpusPc) {
    // An operand the instruction does not have evaluates to 0 and is no error, so load is 0 for a
    // store and all three are 0 for an addu.
    struct OperandCase {
        DebugInterface* cpu;
        u32 word;
        u64 target, load, store;
    };
    // Register 4 is a0 on both CPUs and gets a different value on each, so an address built from
    // the wrong CPU's registers shows up.
    cpuRegs.gpr[4].UD[0] = 0x00200000;
    iopRegs.gpr[4] = 0x3000;
    // The 16-bit offset is signed: 0xFFF0 is -16, so the sd reaches 0x00200000 - 0x10 =
    // 0x001FFFF0. The word 0x78820010 appears for both CPUs, to show that each decodes by its own
    // instruction set.
    const OperandCase cases[] = {
        {&r5900DebugInterface, 0x8C820008, 0x00200008, 0x00200008, 0}, // lw v0, 8(a0)
        {&r5900DebugInterface, 0xFC82FFF0, 0x001FFFF0, 0, 0x001FFFF0}, // sd v0, -16(a0)
        {&r5900DebugInterface, 0x78820010, 0x00200010, 0x00200010, 0}, // lq v0, 16(a0)
        {&r5900DebugInterface, 0x00851021, 0, 0, 0},                   // addu: no memory
        {&r3000DebugInterface, 0xAC820008, 0x3008, 0, 0x3008},          // sw v0, 8(a0) on the IOP's a0
        {&r3000DebugInterface, 0x78820010, 0, 0, 0},                    // lq is no IOP instruction
    };
    for (const OperandCase& c : cases) {
        const u32 pc = c.cpu == &r5900DebugInterface ? 0x00100100 : 0x2000;
        ASSERT_TRUE(c.cpu->Write32(pc, c.word));
        c.cpu->SetPC(pc);
        MipsExpressionFunctions functions(c.cpu, nullptr, false);
        for (auto [name, expected] : {std::pair{"target", c.target}, {"load", c.load}, {"store", c.store}}) {
            // Starts at 1 so that an expected 0 has to be written by the evaluation.
            u64 value = 1;
            std::string error;
            ASSERT_TRUE(ParseAndEvaluateExpression(name, &functions, value, error)) << error;
            EXPECT_EQ(value, expected) << name << " of " << std::hex << c.word;
        }
    }
}

TEST_F(Expressions, ConditionsEvaluateForTheirCpu) {
    iopRegs.gpr[2] = 5;
    cpuRegs.gpr[2].UD[0] = 6;
    MipsExpressionFunctions iop(&r3000DebugInterface, nullptr, false);
    PostfixExpression postfix;
    std::string error;
    // Compiled once through the IOP's functions. The postfix form keeps v0 as a reference to a
    // register, not its value, and the CPU given at evaluation decides whose v0 is read: 5 on the
    // IOP, 6 on the EE.
    ASSERT_TRUE(CompileExpression("v0 == 5", &iop, postfix, error)) << error;
    u64 value = 0;
    ASSERT_TRUE(EvaluateDebugExpression(&r3000DebugInterface, postfix, value, error));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(EvaluateDebugExpression(&r5900DebugInterface, postfix, value, error));
    EXPECT_EQ(value, 0u) << "the same sequence on the EE reads the EE's v0";
}

} // namespace
