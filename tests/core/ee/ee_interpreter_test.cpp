// The interpreter's instruction families, one table of cases each, run from guest memory.
#include "tests/core/ee/ee_core_fixture.h"

#include "core/ee/memory/EeMemory.h"

#include <cstring>

namespace ee_test {
namespace {

constexpr u32 t0 = 8, t1 = 9, t2 = 10;

// The operands go into t0 and t1, and LO and HI are compared as full 64-bit values, so the sign
// extension of the 32-bit results is part of what is expected.
struct IntegerCase {
    const char* what;
    u32 word;
    u64 rs, rt;
    u64 lo, hi; // expected LO and HI
};

TEST_F(EeCore, MultiplyAndDivideGiveTheConsolesResults) {
    // Dividing -2^31 by -1 overflows, so the quotient wraps back to 0x80000000 with remainder 0.
    // Division by zero leaves the dividend in HI and puts all ones in LO, except that a negative
    // dividend in div gives 1. For multu the product is 0xFFFFFFFE00000001: LO gets 1, and HI gets
    // 0xFFFFFFFE sign-extended even though the multiply is unsigned.
    const IntegerCase cases[] = {
        {"div most negative by -1", r_type(26, t0, t1, 0), 0xFFFFFFFF80000000ull, ~0ull, 0xFFFFFFFF80000000ull, 0},
        {"div -5 by 0", r_type(26, t0, t1, 0), static_cast<u64>(-5ll), 0, 1, static_cast<u64>(-5ll)},
        {"div 5 by 0", r_type(26, t0, t1, 0), 5, 0, ~0ull, 5},
        {"divu by 0", r_type(27, t0, t1, 0), 7, 0, ~0ull, 7},
        {"multu of all ones", r_type(25, t0, t1, 0), 0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFFFFFFFFFEull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset precedes the operand loads, so a case starts from the same machine whatever
        // ran before it and a new row may go anywhere in the table.
        ASSERT_TRUE(EeMachineReset(false));
        gpr(t0).UD[0] = c.rs;
        gpr(t1).UD[0] = c.rt;
        run_code({c.word});
        EXPECT_EQ(cpuRegs.lo.UD[0], c.lo);
        EXPECT_EQ(cpuRegs.hi.UD[0], c.hi);
    }
}

TEST_F(EeCore, AddiOverflowRaisesTheExceptionWithoutWriting) {
    // An empty body leaves just the stop sequence at the general exception vector. The run ends
    // there once the addi has trapped; without it the interpreter would execute whatever memory
    // holds at that address.
    code(0x80000180, {});
    gpr(t0).UD[0] = 0x7FFFFFFF;
    gpr(t1).UD[0] = 0x1234;
    run_code({i_type(8, t0, t1, 1)}); // addi t1, t0, 1
    EXPECT_EQ(gpr(t1).UD[0], 0x1234u) << "nothing written";
    // The exception code sits in bits 2 to 6 of Cause, hence the shift and the five-bit mask.
    EXPECT_EQ((cpuRegs.cp0[COP0_Cause] >> 2) & 0x1F, 12u) << "Ov";
    EXPECT_EQ(cpuRegs.cp0[COP0_EPC], kCodeBase + 4) << "pc had passed the instruction";
}

struct UnalignedCase {
    const char* what;
    u32 op; // primary opcode
    u32 offset;
    u64 expect; // rt after a load, the doubleword at the base after a store
};

TEST_F(EeCore, UnalignedLoadsAndStoresAtEveryOffset) {
    constexpr u32 kBase = 0x00200000;
    // The bytes differ from one another and from those of kRt, so a wrong result shows which byte
    // went astray. Read as a little-endian doubleword they are 0xF8E7D6C5B4A39281.
    constexpr u8 kBytes[8] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
    constexpr u64 kRt = 0x1234567855667788ull;
    constexpr u32 LWL = 34, LWR = 38, SWL = 42, SWR = 46, LDL = 26, LDR = 27, SDL = 44, SDR = 45;
    constexpr u64 kHigh = 0xF8E7D6C5ull << 32; // the untouched second word of a word store
    // At offset 1, lwl puts bytes 0 and 1 (0x9281) at the top of the low word, keeps 0x7788 from
    // rt and sign-extends to 0xFFFFFFFF92817788. lwr at 1 puts bytes 1 to 3 (0xB4A392) at the
    // bottom and keeps the rest of rt, upper word included; only lwr at offset 0 loads the sign
    // byte and so extends it. The stores mirror this: swl at 1 writes 0x5566 into bytes 0 and 1,
    // swr at 1 writes 0x667788 into bytes 1 to 3.
    const UnalignedCase cases[] = {
        {"lwl", LWL, 0, 0xFFFFFFFF81667788ull}, {"lwl", LWL, 1, 0xFFFFFFFF92817788ull},
        {"lwl", LWL, 2, 0xFFFFFFFFA3928188ull}, {"lwl", LWL, 3, 0xFFFFFFFFB4A39281ull},
        {"lwr", LWR, 0, 0xFFFFFFFFB4A39281ull}, {"lwr", LWR, 1, 0x1234567855B4A392ull},
        {"lwr", LWR, 2, 0x123456785566B4A3ull}, {"lwr", LWR, 3, 0x12345678556677B4ull},
        {"swl", SWL, 0, kHigh | 0xB4A39255}, {"swl", SWL, 1, kHigh | 0xB4A35566},
        {"swl", SWL, 2, kHigh | 0xB4556677}, {"swl", SWL, 3, kHigh | 0x55667788},
        {"swr", SWR, 0, kHigh | 0x55667788}, {"swr", SWR, 1, kHigh | 0x66778881},
        {"swr", SWR, 2, kHigh | 0x77889281}, {"swr", SWR, 3, kHigh | 0x88A39281},
        {"ldl", LDL, 0, 0x8134567855667788ull}, {"ldl", LDL, 1, 0x9281567855667788ull},
        {"ldl", LDL, 2, 0xA392817855667788ull}, {"ldl", LDL, 3, 0xB4A3928155667788ull},
        {"ldl", LDL, 4, 0xC5B4A39281667788ull}, {"ldl", LDL, 5, 0xD6C5B4A392817788ull},
        {"ldl", LDL, 6, 0xE7D6C5B4A3928188ull}, {"ldl", LDL, 7, 0xF8E7D6C5B4A39281ull},
        {"ldr", LDR, 0, 0xF8E7D6C5B4A39281ull}, {"ldr", LDR, 1, 0x12F8E7D6C5B4A392ull},
        {"ldr", LDR, 2, 0x1234F8E7D6C5B4A3ull}, {"ldr", LDR, 3, 0x123456F8E7D6C5B4ull},
        {"ldr", LDR, 4, 0x12345678F8E7D6C5ull}, {"ldr", LDR, 5, 0x1234567855F8E7D6ull},
        {"ldr", LDR, 6, 0x123456785566F8E7ull}, {"ldr", LDR, 7, 0x12345678556677F8ull},
        {"sdl", SDL, 0, 0xF8E7D6C5B4A39212ull}, {"sdl", SDL, 1, 0xF8E7D6C5B4A31234ull},
        {"sdl", SDL, 2, 0xF8E7D6C5B4123456ull}, {"sdl", SDL, 3, 0xF8E7D6C512345678ull},
        {"sdl", SDL, 4, 0xF8E7D61234567855ull}, {"sdl", SDL, 5, 0xF8E7123456785566ull},
        {"sdl", SDL, 6, 0xF812345678556677ull}, {"sdl", SDL, 7, 0x1234567855667788ull},
        {"sdr", SDR, 0, 0x1234567855667788ull}, {"sdr", SDR, 1, 0x3456785566778881ull},
        {"sdr", SDR, 2, 0x5678556677889281ull}, {"sdr", SDR, 3, 0x7855667788A39281ull},
        {"sdr", SDR, 4, 0x55667788B4A39281ull}, {"sdr", SDR, 5, 0x667788C5B4A39281ull},
        {"sdr", SDR, 6, 0x7788D6C5B4A39281ull}, {"sdr", SDR, 7, 0x88E7D6C5B4A39281ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << " at offset " << c.offset);
        ASSERT_TRUE(EeMachineReset(false));
        // Written again for every case, because a store case changes these bytes.
        ASSERT_TRUE(VtlbDebugWriteBytes(kBase, kBytes, sizeof kBytes));
        gpr(t0).UD[0] = kBase;
        gpr(t1).UD[0] = kRt;
        run_code({i_type(c.op, t0, t1, c.offset)});
        const bool store = c.op == SWL || c.op == SWR || c.op == SDL || c.op == SDR;
        if (store) {
            u64 m;
            // The whole doubleword is read even for the word stores, so a store that spills into
            // the second word fails against kHigh.
            ASSERT_TRUE(VtlbDebugReadBytes(kBase, &m, 8));
            EXPECT_EQ(m, c.expect);
        } else {
            EXPECT_EQ(gpr(t1).UD[0], c.expect);
        }
    }
}

TEST_F(EeCore, LoadIntoRegisterZeroLeavesItZero) {
    const u64 v = 0x1122334455667788ull;
    // The value is nonzero in both words, so a load that did reach register 0 would show.
    ASSERT_TRUE(VtlbDebugWriteBytes(0x00200000, &v, 8));
    gpr(t0).UD[0] = 0x00200000;
    run_code({i_type(55, t0, 0, 0)}); // ld zero, 0(t0)
    EXPECT_EQ(gpr(0).UD[0], 0u);
}

// rd_before seeds t2 before the run, which makes lanes an instruction must leave alone visible in
// the expected rd.
struct MmiCase {
    const char* what;
    u32 word; // rs t0, rt t1, rd t2
    GPR_reg rs, rt, rd_before;
    GPR_reg rd;
};

GPR_reg words(u32 w0, u32 w1, u32 w2, u32 w3) {
    GPR_reg r;
    r.UL[0] = w0, r.UL[1] = w1, r.UL[2] = w2, r.UL[3] = w3;
    return r;
}

TEST_F(EeCore, MmiLaneRules) {
    const GPR_reg zero = words(0, 0, 0, 0);
    // In paddsw, 0x7FFFFFFF + 1 and 0x80000000 - 1 both stay at their limit while 5 + 6 gives a
    // plain 11. plzcw counts the leading bits equal to the sign, less the sign bit itself: 1 has
    // 31 leading zeros and gives 30, 0x8000 has 16 and gives 15. pcpyld takes the low doubleword
    // of rt as its low half and that of rs as its high half. pabsh clamps 0x8000 to 0x7FFF, as
    // +32768 does not fit a halfword.
    const MmiCase cases[] = {
        {"paddsw saturates", mmi(8, t0, t1, t2, 16), words(0x7FFFFFFF, 0x80000000, 5, 0), words(1, 0xFFFFFFFF, 6, 0),
         zero, words(0x7FFFFFFF, 0x80000000, 11, 0)},
        {"plzcw counts sign bits less one, w2 and w3 kept", mmi(4, t0, 0, t2), words(0, 0xFFFFFFFF, 9, 9), zero,
         words(0xAA, 0xBB, 0xCC, 0xDD), words(31, 31, 0xCC, 0xDD)},
        {"plzcw of 1", mmi(4, t0, 0, t2), words(1, 0x00008000, 0, 0), zero, zero, words(30, 15, 0, 0)},
        {"pcpyld", mmi(9, t0, t1, t2, 14), words(1, 2, 3, 4), words(5, 6, 7, 8), zero, words(5, 6, 1, 2)},
        {"pabsh of the most negative halfword", mmi(40, 0, t1, t2, 5), zero, words(0x00018000, 0, 0, 0), zero,
         words(0x00017FFF, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(EeMachineReset(false));
        gpr(t0) = c.rs;
        gpr(t1) = c.rt;
        gpr(t2) = c.rd_before;
        run_code({c.word});
        EXPECT_EQ(gpr(t2).UD[0], c.rd.UD[0]);
        EXPECT_EQ(gpr(t2).UD[1], c.rd.UD[1]);
    }
}

TEST_F(EeCore, QfsrvShiftsByTheSaRegisterBytes) {
    gpr(t0) = words(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    gpr(t1) = words(0x55555555, 0x66666666, 0x77777777, 0x88888888);
    // mtsab t3, 8: sa = (8 ^ 0) & 15 bytes; then qfsrv t2, t0, t1
    gpr(11).UD[0] = 0;
    // qfsrv shifts the 256-bit value rs:rt right by sa bytes and keeps the low 128 bits. With 8
    // bytes the low half of rt falls out, so rd is the high half of rt below the low half of rs.
    // The mtsab must run first, since qfsrv takes its amount from sa.
    run_code({i_type(1, 11, 24, 8), mmi(40, t0, t1, t2, 27)});
    EXPECT_EQ(gpr(t2).UD[0], gpr(t1).UD[1]) << "rt.d1 in rd.d0";
    EXPECT_EQ(gpr(t2).UD[1], gpr(t0).UD[0]) << "rs.d0 in rd.d1";
}

TEST_F(EeCore, PdivbwByZero) {
    gpr(t0) = words(5, static_cast<u32>(-7), 0, 100);
    // Halfword 0 of rt divides all four words. The 0xFFFF above it catches a divisor read as a
    // full word: 5 / -65536 would give 0 instead of -1.
    gpr(t1) = words(0xFFFF0000, 0, 0, 0); // h0 = 0
    run_code({mmi(9, t0, t1, 0, 29)});
    EXPECT_EQ(cpuRegs.lo.SL[0], -1);
    EXPECT_EQ(cpuRegs.lo.SL[1], 1);
    EXPECT_EQ(cpuRegs.lo.SL[2], -1);
    EXPECT_EQ(cpuRegs.lo.SL[3], -1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(cpuRegs.hi.UL[i], gpr(t0).UL[i]);
}

// The expected flags are compared under kFlags alone, so a change to another FCR31 bit, such as
// the condition bit, goes unnoticed here.
struct FpuCase {
    const char* what;
    u32 word; // fd f3, fs f1, ft f2
    u32 fs, ft, fcr31_before;
    u32 fd, fcr31_flags; // expected fd and FCR31 & flags mask
};
constexpr u32 kFlags = 0x3C078; // I, D, O, U and their sticky copies
constexpr u32 kO = 0x8000, kSO = 0x10, kI = 0x20000, kSI = 0x40;

TEST_F(EeCore, FpuEdges) {
    const FpuCase cases[] = {
        {"add.s at the largest value overflows", cop1_s(0, 2, 1, 3), 0x7FFFFFFF, 0x7FFFFFFF, 0, 0x7FFFFFFF, kO | kSO},
        {"the next add clears O, SO stays", cop1_s(0, 2, 1, 3), 0x3F800000, 0x3F800000, kO | kSO, 0x40000000, kSO},
        {"sqrt.s of a negative", cop1_s(4, 2, 0, 3), 0, 0xC0800000, 0, 0x40000000, kI | kSI},
        {"sqrt.s of -0", cop1_s(4, 2, 0, 3), 0, 0x80000000, 0, 0, 0},
        {"cvt.w.s saturates up", cop1_s(36, 0, 1, 3), 0x4F32D05E /* 3e9 */, 0, 0, 0x7FFFFFFF, 0},
        {"cvt.w.s saturates down", cop1_s(36, 0, 1, 3), 0xCF32D05E, 0, 0, 0x80000000, 0},
        {"cvt.w.s truncates", cop1_s(36, 0, 1, 3), 0xBFC00000 /* -1.5 */, 0, 0, 0xFFFFFFFF, 0},
        {"max.s of two negatives", cop1_s(40, 2, 1, 3), 0xBF800000, 0xC0000000, kO, 0xBF800000, 0},
        {"min.s of +0 and -0", cop1_s(41, 2, 1, 3), 0, 0x80000000, 0, 0x80000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(EeMachineReset(false));
        fpuRegs.fpr[1] = c.fs;
        fpuRegs.fpr[2] = c.ft;
        fpuRegs.fcr[31] = 0x01000001 | c.fcr31_before;
        run_code({c.word});
        EXPECT_EQ(fpuRegs.fpr[3], c.fd);
        EXPECT_EQ(fpuRegs.fcr[31] & kFlags, c.fcr31_flags);
    }
}

TEST_F(EeCore, Cfc1ReadsTheControlRegisters) {
    fpuRegs.fcr[31] = 0xFFFFFFFF;
    run_code({17u << 26 | 2u << 21 | t0 << 16 | 0u << 11, 17u << 26 | 2u << 21 | t1 << 16 | 31u << 11});
    EXPECT_EQ(gpr(t0).UD[0], 0x2E30u) << "FCR0: implementation and revision";
    // 0x0183C079 is made of the flags 0x3C078, the condition bit 0x800000 and the constant bits
    // 0x01000001.
    EXPECT_EQ(gpr(t1).UD[0], 0x0183C079u) << "only the stored bits and the two that always read as set";
}

TEST_F(EeCore, BranchesAndDelaySlots) {
    // beql not taken skips its delay slot; jalr with rd 0 does not link.
    gpr(t0).UD[0] = kCodeBase + 20; // the stop call
    // A marker in ra: a jalr that fell back to linking into register 31 would overwrite it.
    gpr(31).UD[0] = 0x55;
    // t0 is nonzero, so beql t0, zero is not taken and the addiu that would set t1 to 7 is
    // skipped. The next addiu sets t2 to 9, then jalr jumps to kCodeBase + 20, just past these
    // five words, with the nop as its delay slot.
    run_code({i_type(20, t0, 0, 4), i_type(9, 0, t1, 7), i_type(9, 0, t2, 9), r_type(9, t0, 0, 0) /* jalr zero, t0 */,
              kNop});
    EXPECT_EQ(gpr(t1).UD[0], 0u) << "the nullified delay slot";
    EXPECT_EQ(gpr(t2).UD[0], 9u);
    EXPECT_EQ(gpr(31).UD[0], 0x55u) << "no link into register 0, nor into ra";
}

TEST_F(EeCore, LoadTlbMissRecordsBadVAddrAndLeavesTheInstruction) {
    code(0x80000000, {}); // the refill vector
    gpr(t0).UD[0] = 0x20000000;
    gpr(t1).UD[0] = 0x77;
    run_code({i_type(35, t0, t1, 0x10)}); // lw t1, 0x10(t0)
    EXPECT_EQ(cpuRegs.cp0[COP0_BadVAddr], 0x20000010u);
    EXPECT_EQ((cpuRegs.cp0[COP0_Cause] >> 2) & 0x1F, 2u) << "TLB load";
    // Unlike the overflow case above, EPC names the faulting load itself, so a return from the
    // handler would retry it.
    EXPECT_EQ(cpuRegs.cp0[COP0_EPC], kCodeBase);
    EXPECT_EQ(gpr(t1).UD[0], 0x77u) << "the load was abandoned";
}

TEST_F(EeCore, StraightLineCodeStillReachesTheEventTest) {
    // Thousands of instructions without a branch: the event test runs at the scheduler's bound.
    static int tests = 0;
    // The counter is static so that the captureless lambda can reach it, and it is zeroed here
    // because a static keeps its value if the test is repeated in one process.
    tests = 0;
    eeEventNeighbours.iop_test_events = [] { tests++; };
    std::vector<u32> nops(20000, kNop);
    // This block bypasses the fixture's code helper, so the stop sequence is appended by hand;
    // without it the run would carry on past the nops.
    nops.push_back(kLiV1Stop);
    nops.push_back(kSyscall);
    ASSERT_TRUE(VtlbDebugWriteBytes(kCodeBase, nops.data(), static_cast<u32>(nops.size() * 4)));
    run();
    EXPECT_GT(tests, 0);
}

TEST_F(EeCore, CodeRewrittenWhileItRunsRunsItsNewWords) {
    // The loop's first word adds 1; the loop then stores "addiu t2, t2, 100" over it and goes round again.
    constexpr u32 t3 = 11, t4 = 12;
    constexpr u32 rewritten = i_type(9, t2, t2, 100);
    gpr(t0).UD[0] = 2;
    gpr(t3).UD[0] = rewritten;
    gpr(t4).UD[0] = kCodeBase;
    // Pass one adds 1 to t2, overwrites the first word and drops t0 from 2 to 1, so bne goes back
    // four words from its delay slot, to kCodeBase. Pass two adds 100, drops t0 to 0 and falls
    // through. An interpreter still holding the old word would end with 2 instead of 101.
    run_code({i_type(9, t2, t2, 1), i_type(43, t4, t3, 0) /* sw t3, 0(t4) */, i_type(9, t0, t0, 0xFFFF),
              i_type(5, t0, 0, 0xFFFC) /* bne t0, zero, back to the first word */, kNop});
    EXPECT_EQ(gpr(t2).UD[0], 101u) << "the second pass ran the stored word";
}

TEST_F(EeCore, WordsWrittenFromOutsideAreRunAsWritten) {
    // Code written by the host between runs, as DMA writes it, and code at addresses whose words the
    // interpreter keeps in one place.
    struct Case {
        u32 at;
        u32 imm;
    };
    // kCodeBase comes up again with a new immediate, both directly and after other addresses have
    // run, so a stale word would give an earlier case's number. The immediates stay below 0x8000,
    // where addiu's sign extension leaves them unchanged.
    const Case cases[] = {{kCodeBase, 1}, {kCodeBase, 20}, {kCodeBase + 0x10000, 300}, {kCodeBase + 0x40000, 4000},
                          {kCodeBase, 30000}};
    // There is no machine reset between these cases: what the interpreter kept from the previous
    // run has to be still there for the test to mean anything.
    for (const Case& c : cases) {
        gpr(t2).UD[0] = 0;
        code(c.at, {i_type(9, t2, t2, c.imm)});
        run(c.at);
        EXPECT_EQ(gpr(t2).UD[0], c.imm) << std::hex << c.at;
    }
}

} // namespace
} // namespace ee_test

namespace ee_test {
namespace {

constexpr u32 mtc0(u32 rt, u32 rd) { return 0x40800000u | rt << 16 | rd << 11; }
constexpr u32 mfc0(u32 rt, u32 rd) { return 0x40000000u | rt << 16 | rd << 11; }
constexpr u32 kTlbr = 0x42000001, kTlbwi = 0x42000002, kTlbp = 0x42000008, kEi = 0x42000038;

// Writes one TLB entry from the registers a0-a3: PageMask, EntryHi, EntryLo0, EntryLo1 at index t0.
void write_entry(u32 index, u32 page_mask, u32 hi, u32 lo0, u32 lo1) {
    cpuRegs.gpr[4].UD[0] = page_mask;
    cpuRegs.gpr[5].UD[0] = hi;
    cpuRegs.gpr[6].UD[0] = lo0;
    cpuRegs.gpr[7].UD[0] = lo1;
    cpuRegs.gpr[8].UD[0] = index;
}
// Goes with write_entry, which only loads the general registers; the TLB changes when this
// sequence runs. tlbwi takes the entry from the COP0 registers, so it has to come after the five
// moves.
constexpr std::initializer_list<u32> kWriteEntry = {mtc0(4, COP0_PageMask), mtc0(5, COP0_EntryHi),
                                                    mtc0(6, COP0_EntryLo0), mtc0(7, COP0_EntryLo1),
                                                    mtc0(8, COP0_Index), kTlbwi};

TEST_F(EeCore, TlbwiMapsThroughTheVtlbAndTlbrReadsItBack) {
    VtlbWrite32(0x00345010, 0xFEEDBEEF);
    // 4 KiB pages: the even page at 0xC0000000 onto physical 0x345000, valid, global in one half only.
    write_entry(5, 0, 0xC0000000, (0x345u << 6) | 2 | 1, 0);
    run_code(kWriteEntry);
    EXPECT_EQ(VtlbRead32(0xC0000010), 0xFEEDBEEFu);
    EXPECT_EQ(tlb.entries[5].EntryLo0 & 0x38, 2u << 3) << "a cache mode of 0 is stored as 2";
    // Cleared so that the values checked below can come only from tlbr, not from the earlier
    // moves.
    cpuRegs.cp0[COP0_EntryLo0] = cpuRegs.cp0[COP0_EntryHi] = 0;
    run_code({kTlbr});
    EXPECT_EQ(cpuRegs.cp0[COP0_EntryHi], 0xC0000000u);
    EXPECT_EQ(cpuRegs.cp0[COP0_EntryLo0], (0x345u << 6) | (2u << 3) | 2) << "G only when both halves have it";
}

TEST_F(EeCore, TlbpFindsTheEntryOrSetsTheProbeFailure) {
    write_entry(7, 0, 0xC0002000, (0x100u << 6) | 3, (0x101u << 6) | 3);
    run_code(kWriteEntry);
    cpuRegs.cp0[COP0_EntryHi] = 0xC0002000;
    run_code({kTlbp});
    EXPECT_EQ(cpuRegs.cp0[COP0_Index], 7u);
    // No entry covers this address, so the probe sets bit 31 of Index, replacing the 7 found
    // before.
    cpuRegs.cp0[COP0_EntryHi] = 0xD0000000;
    run_code({kTlbp});
    EXPECT_EQ(cpuRegs.cp0[COP0_Index], 0x80000000u);
}

TEST_F(EeCore, TheScratchpadEntry) {
    // Bit 31 of EntryLo0 marks the scratchpad, and the mapping must work although the valid bit is
    // clear in both halves. The page mask 3 << 13 means 16 KiB pages, so the store at offset
    // 0x3FFC below hits the last word.
    write_entry(0, 3u << 13, 0x70000000, 0x80000000u, 0);
    run_code(kWriteEntry);
    VtlbWrite32(0x70003FFC, 0x5C5C5C5C);
    EXPECT_EQ(std::memcmp(eeMem.Scratch + 0x3FFC, "\x5C\x5C\x5C\x5C", 4), 0);
    EXPECT_EQ(tlb.entries[0].EntryLo0 & 0x38, 3u << 3);
    EXPECT_EQ(tlb.entries[0].EntryLo1 & 0x38, 3u << 3);
    // The entry ends up with cache mode 3, which makes an ordinary entry count as cacheable, as
    // the next test shows, so the scratchpad has to be left out explicitly.
    EXPECT_EQ(tlb.cached.count, 0u) << "the scratchpad adds no cacheable range";
}

TEST_F(EeCore, ACacheableEntryWrittenTwiceLeavesOneRecord) {
    // The second pass rewrites the same index, so the record of the old entry has to go before the
    // new one is added; otherwise the count would be 2.
    for (int pass = 0; pass < 2; pass++) {
        write_entry(3, 0, 0xC0010000, (0x200u << 6) | (3u << 3) | 2, 0);
        run_code(kWriteEntry);
    }
    EXPECT_EQ(tlb.cached.count, 1u);
    EXPECT_EQ(tlb.cached.evenBase[0], 0x200000u);
}

TEST_F(EeCore, Cop0RegisterMoves) {
    gpr(4).UD[0] = 0xFFFFFFFF;
    run_code({mtc0(4, COP0_Config), mfc0(5, COP0_Count), mfc0(6, COP0_Count), mfc0(0, COP0_Count)});
    // Of the all-ones value written, bits 7, 8, 9 and 11 (0xB80) come out as 0.
    EXPECT_EQ(cpuRegs.cp0[COP0_Config], 0xFFFFF47Fu);
    EXPECT_EQ(gpr(6).UL[0] - gpr(5).UL[0], 1u) << "two reads without time between differ by one";
    EXPECT_EQ(cpuRegs.cp0[COP0_Count], gpr(6).UL[0] + 1) << "a read into register 0 still advances Count";
    cpuRegs.cp0[COP0_Status] = 0x70030C00 & ~0x20000u; // EIE and EDI clear
    // Status is now 0x70000C10: user mode, with EXL, ERL and EDI clear. EI takes effect in kernel
    // mode or when one of those three bits is set, so leaving any of them set would defeat the
    // check.
    cpuRegs.cp0[COP0_Status] = (cpuRegs.cp0[COP0_Status] & ~0x10000u) | 0x10; // user mode
    run_code({kEi});
    EXPECT_EQ(cpuRegs.cp0[COP0_Status] & StatusBits::EIE, 0u) << "EI in user mode does nothing";
}

} // namespace
} // namespace ee_test
