// VU0 macro mode: COP2 words run at once on VU0, with the flags and Q published immediately.

#include <gtest/gtest.h>

#include "core/vu/vu_macro.h"
#include "tests/core/vu/console_integer_cases.h"
#include "tests/core/vu/vu_encode.h"
#include "tests/core/vu/vu_machine.h"

namespace {

using namespace vu_test;
using namespace vu_encode;

// A COP2 word with the CO bit over a VU upper or lower-extension layout.
constexpr u32 cop2(u32 vu_word) { return 0x12u << 26 | 1u << 25 | (vu_word & 0x1FFFFFF); }

TEST(VuMacro, FmacPublishesStatusAndMacAtOnce) {
    Mxcsr control(kVuWord);
    VuMachine m;
    VuState& vu = m.vu0;
    vu.VF[1] = VuVector{{-1.0f, 0.0f, 2.0f, 3.0f}};
    vu.VI[REG_STATUS_FLAG].u[0] = 0xC30;  // sticky IS, DS and the division bits
    vu0_macro_execute(vu, cop2(ADD(XYZW, 2, 1, 0)));
    EXPECT_EQ(vu.VF[2].f[0], -1.0f);
    EXPECT_EQ(vu.VI[REG_MAC_FLAG].u[0], 0x0084u) << "x sign, y zero";
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].u[0], 0xC00u | 0x3 | (0x3 << 6)) << "I and D cleared, IS and DS kept";
    EXPECT_EQ(vu.fmac_count, 0u) << "no pipeline entry";
    EXPECT_EQ(vu.cycle, 0u);
}

TEST(VuMacro, DivisionPublishesQAndReplacesTheStickyDivisionBits) {
    Mxcsr control(kVuWord);
    VuMachine m;
    VuState& vu = m.vu0;
    vu.VF[1].f[0] = 1.0f;
    vu.VI[REG_STATUS_FLAG].u[0] = 0xFC5;
    vu0_macro_execute(vu, cop2(DIV(1, 0, 2, 0)));
    EXPECT_EQ(vu.VI[REG_Q].u[0], 0x7F7FFFFFu);
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].u[0], 0x3C5u | 0x20 | 0x800);
    vu.VF[2].f[0] = 2.0f;
    vu0_macro_execute(vu, cop2(DIV(1, 0, 2, 0)));
    EXPECT_EQ(vu.VI[REG_Q].f[0], 0.5f);
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].u[0], 0x3C5u) << "a division without error clears IS and DS";
}

TEST(VuMacro, ClipAndTheInstructionsWithoutAMacroForm) {
    VuMachine m;
    VuState& vu = m.vu0;
    vu.VF[1] = VuVector{{2.0f, 0.0f, 0.0f, 0.0f}};
    vu.VF[2].f[3] = 1.0f;
    vu0_macro_execute(vu, cop2(CLIPw(1, 2)));
    EXPECT_EQ(vu.VI[REG_CLIP_FLAG].u[0], 1u);
    // MFP, XITOP and ESADD land on empty entries.
    vu.VI[REG_P].f[0] = 5.0f;
    m.glue.itop0 = 9;
    for (u32 word : {MFP(XYZW, 3), XITOP(4), ESADD(1)}) vu0_macro_execute(vu, cop2(word));
    EXPECT_EQ(vu.VF[3].f[0], 0.0f);
    EXPECT_EQ(vu.VI[4].u[0], 0u);
    EXPECT_EQ(vu.pending_p.u[0], 0u);
}

TEST(VuMacro, FinishesARunningMicroProgramFirst) {
    VuMachine m;
    m.load(0, {{IADDIU(1, 0, 4), NOP | kM}, {IADDIU(1, 1, 1), NOP | kE}, {LNOP, NOP}});
    m.start(0);
    vu0_macro_execute(m.vu0, cop2(IADD(2, 1, 1)));
    EXPECT_FALSE(m.running(0));
    EXPECT_EQ(m.vu0.VI[2].u[0], 10u) << "the macro instruction saw the program's final VI1";
}

TEST(VuMacro, IntegerResultsMatchTheConsole) {
    const std::vector<std::string> want = vu_console::expected_lines(QOR_PS2AUTOTESTS_DIR);
    if (want.empty()) GTEST_SKIP() << "the console test programs are absent (../shared/testdata/ps2autotests)";
    const auto got = vu_console::console_lines(
        [](vu_console::IntOp op, u32 a, u32 b, int imm, bool to_vi0, bool& flags_kept) {
            VuMachine m;
            VuState& vu = m.vu0;
            vu.VI[1].u[0] = a;
            vu.VI[2].u[0] = b;
            const u32 d = to_vi0 ? 0 : 3;
            const u32 words[] = {IADD(d, 1, 2), IADDI(d, 1, imm), IAND(d, 1, 2), IOR(d, 1, 2), ISUB(d, 1, 2)};
            vu.VI[REG_STATUS_FLAG].u[0] = 0x5A5;
            vu.VI[REG_MAC_FLAG].u[0] = 0x1234;
            vu0_macro_execute(vu, cop2(words[int(op)]));
            flags_kept = vu.VI[REG_STATUS_FLAG].u[0] == 0x5A5 && vu.VI[REG_MAC_FLAG].u[0] == 0x1234;
            return vu.VI[d].u[0];
        });
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

}  // namespace

namespace {

// VCALLMS carries the start pair in bits 6-20; VCALLMSR takes CMSAR0.
constexpr u32 kVcallms = 0x4A000038, kVcallmsr = 0x4A000039;

TEST(VuMacro, CallsStartAMicroProgramThatTheNextOperationFinishes) {
    for (const bool by_register : {false, true}) {
        Mxcsr control(kVuWord);
        VuMachine m;
        VuState& vu = m.vu0;
        // From pair 2: VI1 = 7; VI2 = MAC AND VI3; a loop of 40 passes, so the program outlives its first block.
        m.load(0, {{IADDIU(1, 0, 7), NOP},
                   {FMAND(2, 3), NOP},
                   {IADDIU(4, 0, 40), NOP},
                   {LNOP, NOP},  // the VI backup would otherwise hold VI4's value from before the IADDIU
                   {ISUBIU(4, 4, 1), NOP},
                   {IBNE(0, 4, -2), NOP},
                   {LNOP, NOP},
                   {LNOP, NOP | kE},
                   {LNOP, NOP}},
               16);
        vu.VI[REG_MAC_FLAG].u[0] = 0x80;  // published by an earlier macro operation
        vu.VI[3].u[0] = 0xFFFF;
        vu.VI[REG_CMSAR0].u[0] = 2;
        vu0_macro_execute(vu, by_register ? kVcallmsr : kVcallms | 2u << 6);
        EXPECT_TRUE(m.running(0)) << "the call runs one block";
        vu0_macro_execute(vu, cop2(ADD(XYZW, 5, 0, 0)));
        EXPECT_FALSE(m.running(0));
        EXPECT_EQ(vu.VI[1].u[0], 7u);
        EXPECT_EQ(vu.VI[2].u[0], 0x80u) << "the program starts from the published MAC flag";
        EXPECT_EQ(vu.VI[4].u[0], 0xFFFFu) << "each IBNE reads the count from before its ISUBIU";
    }
}

}  // namespace
