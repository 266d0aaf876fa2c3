// The upper instructions compiled one at a time and run in the VU's control word: seeded random words of
// every upper opcode against the interpreter (VF, ACC and the MAC and status zero and sign bits), on
// operands whose results stay in range, and the edge cases that the clamp modes decide.

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_upper.h"
#include "core/vu/vu_ops.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
using vu_test::kVuWord;
using vu_test::Mxcsr;

struct Flags {
    u32 mac;
    u32 status;  // instance 1: sticky zero and sign in bits 0-7, non-sticky in 8-15
    u32 clip;
};

class VuRecUpper : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        set_mode(1);
    }
    void set_mode(int mode) {
        auto& r = EmuConfig.Cpu.Recompiler;
        r.vu0Overflow = r.vu1Overflow = mode > 0;
        r.vu0ExtraOverflow = r.vu1ExtraOverflow = mode >= 2;
        r.vu0SignOverflow = r.vu1SignOverflow = mode > 2;
    }
    // Compiles and runs one upper word on the harness state; false when it sets no flag.
    bool compiled(u32 word, Flags& flags) {
        VuRecState& s = h.state();
        s.currentWord = word;
        s.prog.ctx.curPC = 1;
        currentInfo(s) = InstructionInfo{};
        const VuRecEmitter emit = vuRec_UpperEmitter(word);
        emit(s, kPassAnalyse);
        InstructionInfo& i = currentInfo(s);
        const bool sets_flags = i.sFlag.update;
        i.sFlag = {u8(sets_flags), u8(sets_flags), 1, 0, 0};
        i.mFlag = {u8(sets_flags), 0, 2, 1, 0};
        i.cFlag = {i.cFlag.update, 0, 3, 2, 0};
        i.qReadSlot = 0;
        s.macFlags[2] = 0xDEAD;
        s.clipFlags[2] = 0x00ABCDEF;
        h.ops().in[7][0] = h.vu().VI[REG_Q].u[0];
        h.begin();
        EmitMovRegImm(R12D, 0);
        EmitMovRegImm(R13D, 0x0BAD0000);
        EmitMOVSSLoad(XMM(kPqRegister), MakeAbsoluteOperand(h.ops().in[7], 4));
        emit(s, kPassEmit);
        EmitMovStore(MakeAbsoluteOperand(&h.ops().out[7][0], 4), R13D);
        h.alloc().flushAll();
        {
            Mxcsr vu_word(kVuWord);
            h.run();
        }
        flags = {s.macFlags[2], h.ops().out[7][0], s.clipFlags[3]};
        return sets_flags;
    }
    static void interpreted(VuState& vu, u32 word) {
        vu.code = word;
        const u32 op = word & 63;
        Mxcsr vu_word(kVuWord);
        (op < 60 ? upper_op(op) : upper_ext_op(op, (word >> 6) & 31))(vu);
    }

    RecHarness h;
};

u32 random_ordinary(std::mt19937& rng) {
    // Exponents that keep sums, products and MADDs far from overflow and underflow.
    return (rng() & 0x807FFFFF) | ((96 + rng() % 64) << 23);
}

TEST_F(VuRecUpper, RandomWordsEqualTheInterpreter) {
    std::mt19937 rng(1752);
    int compared = 0, differences = 0;
    for (int n = 0; n < 4500; n++) {
        set_mode(n % 3 == 0 ? 0 : n % 3 == 1 ? 1 : 3);  // the clamps change nothing on values in range
        // Every upper opcode with a random dest, registers 0-3 and bc.
        u32 op = rng() % 64, index = rng() % 12;
        if (op >= 48 && op < 60) continue;
        if (op >= 60 && (index == 7 && op == 63)) continue;  // CLIP has its own test
        if (op >= 60 && index == 4) continue;                // ITOF of random bits: its own test
        if (op >= 60 && index == 10 && op == 63) continue;   // unknown
        // OPMULA and OPMSUB are encoded with dest xyz only.
        const bool outer = op == 46 || (op == 62 && index == 11);
        const u32 dest = outer ? 14 : 1 + rng() % 15;
        const u32 word = dest << 21 | (rng() % 4) << 16 | (rng() % 4) << 11 |
                         (op < 60 ? (rng() % 4) << 6 : index << 6) | op;
        VuState& vu = h.vu();
        for (u32 r = 1; r < 4; r++)
            for (u32 l = 0; l < 4; l++) vu.VF[r].u[l] = random_ordinary(rng);
        for (u32 l = 0; l < 4; l++) vu.ACC.u[l] = random_ordinary(rng);
        vu.VI[REG_I].u[0] = random_ordinary(rng);
        vu.VI[REG_Q].u[0] = random_ordinary(rng);
        VuState ref = vu;
        ref.macflag = 0;
        interpreted(ref, word);
        Flags flags{};
        const bool sets_flags = compiled(word, flags);
        compared++;
        bool same = true;
        for (u32 r = 0; r < 4; r++)
            for (u32 l = 0; l < 4; l++) same &= vu.VF[r].u[l] == ref.VF[r].u[l];
        for (u32 l = 0; l < 4; l++) same &= vu.ACC.u[l] == ref.ACC.u[l];
        if (sets_flags) {
            same &= flags.mac == (ref.macflag & 0xFF);
            same &= bool(flags.status & 0x0F00) == bool(ref.statusflag & 1);
            same &= bool(flags.status & 0xF000) == bool(ref.statusflag & 2);
            same &= (flags.status & 0xFF) == ((flags.status >> 8) & 0xFF);
        }
        if (!same && ++differences <= 5)
            ADD_FAILURE() << std::hex << "word " << word << ": mac " << flags.mac << " vs " << ref.macflag
                          << ", status " << flags.status << " vs " << ref.statusflag;
    }
    EXPECT_EQ(differences, 0) << "of " << compared;
}

TEST_F(VuRecUpper, EdgeCases) {
    namespace e = vu_encode;
    constexpr u32 kInf = 0x7F800000;
    struct Case {
        const char* name;
        int mode;
        u32 word;
        u32 fs[4], ft[4];
        u32 expect[4];  // VF1 after
        u32 mac;
    } cases[] = {
        {"SUB of a register from itself", 1, e::upper(44, 15, 1, 2, 2), {}, {kInf, 5, 6, 7}, {0, 0, 0, 0}, 0x000F},
        {"MUL with overflow clamp: +inf operand", 1, e::upper(42, 15, 1, 2, 3), {kInf, 0x3F800000, 0, 0},
         {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}, {0x7F7FFFFF, 0x3F800000, 0, 0}, 0x0003},
        {"ADD x: only lane x", 1, e::upper(40, 8, 1, 2, 3), {0x3F800000, 1, 2, 3}, {0x3F800000, 1, 2, 3},
         {0x40000000, 0, 0, 0}, 0},
        {"FTOI0 of 3e9, -3e9, NaN", 1, e::upper_ext(60, 5, 15, 2, 1), {0x4F32D05E, 0xCF32D05E, 0x7FC00000, 0x3FC00000},
         {}, {0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 1}, 0},
        {"ITOF4 of 16", 1, e::upper_ext(61, 4, 15, 2, 1), {16, 0xFFFFFFF0, 0, 8}, {}, {0x3F800000, 0xBF800000, 0, 0x3F000000}, 0},
        {"ABS", 1, e::upper_ext(61, 7, 15, 2, 1), {0x80000001, 0xBF800000, 0x7FC00000, 0xFFFFFFFF}, {},
         {1, 0x3F800000, 0x7FC00000, 0x7FFFFFFF}, 0},
    };
    for (const Case& c : cases) {
        set_mode(c.mode);
        for (u32 l = 0; l < 4; l++) {
            h.vu().VF[1].u[l] = 0x11111111;
            h.vu().VF[2].u[l] = c.fs[l];
            h.vu().VF[3].u[l] = c.ft[l];
        }
        Flags flags{};
        // ITOF, FTOI and ABS take Fs at bits 11-15 and write Ft at bits 16-20.
        compiled(c.word, flags);
        for (u32 l = 0; l < 4; l++) {
            const bool written = (dest_of(c.word) >> (3 - l)) & 1;
            EXPECT_EQ(h.vu().VF[1].u[l], written ? c.expect[l] : 0x11111111u) << c.name << " lane " << l;
        }
        if (c.mac) {
            EXPECT_EQ(flags.mac, c.mac) << c.name;
        }
    }
}

TEST_F(VuRecUpper, MaddaOfOneFieldKeepsTheOtherAccFields) {
    namespace e = vu_encode;
    for (u32 l = 0; l < 4; l++) {
        h.vu().ACC.u[l] = l == 1 ? 0x40000000 : 0x40000000 + l;
        h.vu().VF[2].u[l] = 0x3F800000;
        h.vu().VF[3].u[l] = 0xC0000000;  // -2
    }
    Flags flags{};
    compiled(e::upper_ext(61, 10, 4, 2, 3), flags);  // MADDAy ACC, VF2, VF3: ACC.y = 2 + 1 * -2 = 0
    EXPECT_EQ(h.vu().ACC.u[0], 0x40000000u);
    EXPECT_EQ(h.vu().ACC.u[1], 0u);
    EXPECT_EQ(h.vu().ACC.u[2], 0x40000002u);
    EXPECT_EQ(h.vu().ACC.u[3], 0x40000003u);
    EXPECT_EQ(flags.mac, 0x4u) << "zero at the y position";
}

TEST_F(VuRecUpper, ClipJudgesAgainstTheMagnitudeOfW) {
    namespace e = vu_encode;
    const u32 w = 0x40000000;  // 2.0
    const u32 fs[4] = {0x40400000, 0xC0400000, 0x00000001, 0x3F800000};  // 3, -3, a denormal, 1
    for (u32 l = 0; l < 4; l++) {
        h.vu().VF[2].u[l] = fs[l];
        h.vu().VF[3].u[l] = l == 3 ? (w | 0x80000000) : 0;  // -2: |w| counts
    }
    Flags flags{};
    compiled(e::upper_ext(63, 7, 14, 2, 3), flags);
    // +x (3 > 2), -y (-3 < -2), z a denormal as +0: nothing; previous judgements moved up by 6.
    EXPECT_EQ(flags.clip, ((0x00ABCDEFu << 6) & 0xFFFFFF) | 0x1 | 0x8);
}

}  // namespace

namespace {

TEST_F(VuRecUpper, OverflowOptionSetsOverflowFlags) {
    namespace e = vu_encode;
    for (bool on : {false, true}) {
        EmuConfig.Gamefixes.Set(kGamefixVuOverflowHack, on);
        for (u32 l = 0; l < 4; l++) h.vu().VF[2].u[l] = h.vu().VF[3].u[l] = 0x7F000000;
        Flags flags{};
        compiled(e::upper(42, 8, 1, 2, 3), flags);  // MUL.x: overflows to the largest float in the VU's mode
        EXPECT_EQ(h.vu().VF[1].u[0], 0x7F7FFFFFu);
        EXPECT_EQ(flags.mac, on ? 0x8000u : 0u) << on;
        EXPECT_EQ(flags.status & 0x820000, on ? 0x820000u : 0u) << on;
    }
}

}  // namespace
