/*
 * Steps short, hand-encoded instruction sequences on a bare memory and context, with no emulator
 * around them, and checks the registers and exception state they leave. Each test sets its
 * registers and data first and then runs its words, which are stored from 0x1000 on. The
 * instruction counts matter: they include the delay slot of a jump and the step after which a
 * delayed load has landed. Exceptions are read back from cop0 and from the vector the pc went to;
 * no handler is run.
 */
#include "iop/cpu/iop_interpreter.h"
#include "tests/iop/iop_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiro::iop {
namespace {

using namespace testing;

// Runs words placed at 0x1000 for a number of instructions on a fresh context.
struct Machine {
    IopMemory memory;
    IopContext ctx{};

    // Sets the pc but leaves the registers as the test prepared them. Count is the number of
    // steps, not of words: a jump or an exception may take the pc out of the words given.
    void run(std::initializer_list<uint32_t> words, int count) {
        uint32_t a = 0x1000;
        for (uint32_t w : words)
            memory.write32(a, w), a += 4;
        ctx.pc = 0x1000;
        for (int i = 0; i < count; ++i) {
            // decodeAt has no entry for an address that is not an aligned RAM word, such as 0x3002
            // in the unaligned jump below; such a word is read and executed without the cache.
            const IopDecodedInstruction* d = memory.decodeAt(ctx.pc);
            if (d)
                iop_execute_instruction(memory, ctx, *d);
            else
                iop_execute_word(memory, ctx, memory.read32(ctx.pc));
        }
    }
};

TEST(IopInterpreter, LoadDelaySlot) {
    Machine m;
    m.memory.write32(0x2000, 0x55);
    m.ctx.gpr[reg::a0] = 0x2000;
    m.ctx.gpr[reg::t0] = 1;
    // The first addu sits in the load's delay slot and sees the old 1; the second sees the loaded
    // 0x55.
    m.run({lw(reg::t0, reg::a0, 0), addu(9, reg::t0, 0), addu(10, reg::t0, 0)}, 3);
    EXPECT_EQ(m.ctx.gpr[9], 1u);
    EXPECT_EQ(m.ctx.gpr[10], 0x55u);
}

TEST(IopInterpreter, WriteInLoadDelaySlotWins) {
    Machine m;
    m.memory.write32(0x2000, 0x55);
    m.ctx.gpr[reg::a0] = 0x2000;
    // The nop gives the pending load one more step, in which it would overwrite the 5 if the write
    // had not cancelled it.
    m.run({lw(reg::t0, reg::a0, 0), addiu(reg::t0, 0, 5), kNop}, 3);
    EXPECT_EQ(m.ctx.gpr[reg::t0], 5u);
}

TEST(IopInterpreter, LwlLwrPairLoadsUnalignedWord) {
    Machine m;
    m.memory.write32(0x2000, 0x44332211);
    m.memory.write32(0x2004, 0x88776655);
    m.ctx.gpr[reg::a0] = 0x2001;
    // Opcode 34 is lwl at 0x2004, which puts byte 0x55 on top; 38 is lwr at 0x2001, which puts
    // 0x443322 below it. The lwr is in the delay slot of the lwl and has to merge with the pending
    // value, not with the old t0.
    m.run({enc_i(34, reg::a0, reg::t0, 3), enc_i(38, reg::a0, reg::t0, 0), kNop}, 3);
    EXPECT_EQ(m.ctx.gpr[reg::t0], 0x55443322u);
}

// One instruction with its operands in r8 and r9. Rows that do not write r10 expect the marker
// 0xDEAD there, and the hi and lo columns count for multiply and divide alone.
struct ArithCase {
    uint32_t word;
    uint32_t rs, rt;
    uint32_t expectRd; // value of register 10 afterwards
    uint32_t expectHi, expectLo;
    bool overflow;
};

TEST(IopInterpreter, ArithmeticTable) {
    // Division by zero raises no exception: hi receives the dividend, and lo is all ones for 7 but
    // 1 for -7. The most negative number divided by -1 gives itself again with remainder 0. In the
    // last row the immediate 0xFFFF becomes 0xFFFFFFFF before the unsigned compare, so 5 is less.
    const ArithCase cases[] = {
        {enc_i(8, 8, 10, 1), 0x7FFFFFFF, 0, 0xDEAD, 0, 0, true},      // ADDI overflows, rt kept
        {enc_i(9, 8, 10, 1), 0x7FFFFFFF, 0, 0x80000000, 0, 0, false}, // ADDIU wraps
        {enc_r(8, 9, 10, 0, 34), 0x80000000, 1, 0xDEAD, 0, 0, true},  // SUB overflows
        {enc_r(8, 9, 0, 0, 26), 0x80000000, 0xFFFFFFFF, 0xDEAD, 0, 0x80000000, false}, // DIV INT_MIN/-1
        {enc_r(8, 9, 0, 0, 26), 7, 0, 0xDEAD, 7, 0xFFFFFFFF, false},                   // DIV by 0
        {enc_r(8, 9, 0, 0, 26), uint32_t(-7), 0, 0xDEAD, uint32_t(-7), 1, false},
        {enc_r(8, 9, 0, 0, 27), 7, 0, 0xDEAD, 7, 0xFFFFFFFF, false},                       // DIVU by 0
        {enc_r(8, 9, 0, 0, 24), uint32_t(-2), 3, 0xDEAD, 0xFFFFFFFF, uint32_t(-6), false}, // MULT
        {enc_r(8, 9, 10, 0, 42), uint32_t(-1), 1, 1, 0, 0, false},                         // SLT signed
        {enc_r(8, 9, 10, 0, 43), uint32_t(-1), 1, 0, 0, 0, false},                         // SLTU
        {enc_i(11, 8, 10, 0xFFFF), 5, 0, 1, 0, 0, false}, // SLTIU sign-extends
    };
    for (const ArithCase& c : cases) {
        Machine m;
        m.ctx.gpr[8] = c.rs;
        m.ctx.gpr[9] = c.rt;
        // A marker no row computes, so an untouched r10 can be told from a written one, as after
        // an overflow.
        m.ctx.gpr[10] = 0xDEAD;
        m.run({c.word}, 1);
        SCOPED_TRACE(c.word);
        EXPECT_EQ(m.ctx.gpr[10], c.expectRd);
        EXPECT_EQ(m.ctx.exception_taken != 0, c.overflow);
        if (c.overflow) {
            // The exception code is in bits 2 to 6 of cause.
            EXPECT_EQ((m.ctx.cop0[cop0::cause] >> 2) & 31, exc::overflow);
        }
        // Functions 24 to 27 are the multiplies and divides, but just under opcode 0; in other
        // words these low bits are part of an immediate.
        if ((c.word & 0x3F) >= 24 && (c.word & 0x3F) <= 27 && (c.word >> 26) == 0) {
            EXPECT_EQ(m.ctx.hi, c.expectHi);
            EXPECT_EQ(m.ctx.lo, c.expectLo);
        }
    }
}

TEST(IopInterpreter, AddressErrorInDelaySlot) {
    Machine m;
    m.ctx.gpr[reg::a0] = 0x2001;
    m.run({enc_i(4, 0, 0, 4), enc_i(33, reg::a0, reg::t0, 0)}, 2); // beq zero, zero; lh t0, 0(a0)
    EXPECT_EQ((m.ctx.cop0[cop0::cause] >> 2) & 31, exc::addressLoad);
    // Bit 31 of cause marks a fault in a delay slot. EPC then holds the branch at 0x1000 and not
    // the lh at 0x1004, so that a return runs the branch again.
    EXPECT_EQ(m.ctx.cop0[cop0::cause] >> 31, 1u);
    EXPECT_EQ(m.ctx.cop0[cop0::epc], 0x1000u);
    EXPECT_EQ(m.ctx.cop0[cop0::badVAddr], 0x2001u);
    EXPECT_EQ(m.ctx.pc, 0x80000080u);
}

TEST(IopInterpreter, BootVectorAndStatusShift) {
    Machine m;
    // Bit 22 selects the boot vector. On entry the low six bits move up by two, so 000001 becomes
    // 000100, which is 4 and leaves interrupts off.
    m.ctx.cop0[cop0::status] = (1u << 22) | 1;
    m.run({enc_r(0, 0, 0, 0, 12)}, 1); // syscall
    EXPECT_EQ(m.ctx.pc, 0xBFC00180u);
    EXPECT_EQ(m.ctx.cop0[cop0::status] & 0x3F, 4u);
    EXPECT_EQ(m.ctx.cop0[cop0::epc], 0x1000u);
}

TEST(IopInterpreter, JalrWithoutRdLinksRa) {
    Machine m;
    m.ctx.gpr[8] = 0x3000;
    // The rd field is 0, yet the link goes to ra: 0x1000 + 8, the word after the delay slot.
    m.run({enc_r(8, 0, 0, 0, 9), kNop}, 2);
    EXPECT_EQ(m.ctx.gpr[reg::ra], 0x1008u);
    EXPECT_EQ(m.ctx.pc, 0x3000u);
}

TEST(IopInterpreter, JumpToUnalignedAddressRaisesReservedInstruction) {
    Machine m;
    m.ctx.gpr[8] = 0x3002;
    // The jump and its delay slot still complete; the third step fails at the target, so EPC is
    // 0x3002 and not the address of the jump.
    m.run({enc_r(8, 0, 0, 0, 8), kNop, kNop}, 3);
    EXPECT_EQ((m.ctx.cop0[cop0::cause] >> 2) & 31, exc::reserved);
    EXPECT_EQ(m.ctx.cop0[cop0::epc], 0x3002u);
}

TEST(IopInterpreter, RfePopsModeBits) {
    Machine m;
    // rfe copies bits 2 to 5 down by two and keeps bits 4 and 5: 111100 becomes 111111.
    m.ctx.cop0[cop0::status] = 0x3C;
    m.run({0x42000010}, 1);
    EXPECT_EQ(m.ctx.cop0[cop0::status], 0x3Fu);
}

} // namespace
} // namespace kiro::iop
