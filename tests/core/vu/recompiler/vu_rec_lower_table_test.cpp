// The lower opcode tree and the small instructions that live in it: MFP, XTOP, XITOP, WAITQ, WAITP.

#include <gtest/gtest.h>

#include "../vu_encode.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
namespace e = vu_encode;

// The state reaches TOP and ITOP through pointers, so the fixture points them at its own two
// values. 0x1234 is wider than ten bits and must arrive whole through XTOP, while 0xFFFF must be
// cut to 0x3FF by XITOP.
class VuRecLowerTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        h.state().vifTop = &top_;
        h.state().vifItop = &itop_;
    }
    RecHarness h;
    static inline u32 top_ = 0x1234, itop_ = 0xFFFF;
};

TEST_F(VuRecLowerTable, EveryWordReachesAnEmitter) {
    // A pass no emitter knows: every entry of every table is called and does nothing.
    for (u32 op = 0; op < 128; op++) {
        for (u32 low = 0; low < 64; low++) {
            for (u32 index = 0; index < 32; index++) {
                // The top seven bits choose the first table. Under 0x40, bits 0-5 choose the next
                // entry and bits 6-10 can choose one more level.
                h.state().currentWord = op << 25 | index << 6 | low;
                VuRecEmitter emit = vuRec_LowerEmitter(h.state().currentWord);
                ASSERT_NE(emit, nullptr);
                emit(h.state(), 99);
                // Only 0x40 leads to further tables, so one word is enough for each other opcode.
                // Both breaks are needed, one for each inner loop. That makes 127 words plus 64 *
                // 32 = 2048 under 0x40.
                if (op != 0x40) break;
            }
            if (op != 0x40) break;
        }
    }
}

// The lookup resolves only the top level. IADD and LQI both give vuRec_LowerOP, which goes down
// the inner tables from currentWord when it is called, so currentWord must be set before the call.
TEST_F(VuRecLowerTable, DispatchFindsTheInstructions) {
    struct Case {
        u32 word;
        VuRecEmitter expect;
    } cases[] = {
        {e::LQ(15, 1, 2, 3), vuRec_LQ},       {e::IADDIU(1, 2, 3), vuRec_IADDIU}, {0x15u << 25, vuRec_FSSET},
        {0x1Cu << 25, vuRec_FCGET},            {e::IADD(1, 2, 3), vuRec_LowerOP},  {e::LQI(15, 1, 2), vuRec_LowerOP},
    };
    for (const Case& c : cases) EXPECT_EQ(vuRec_LowerEmitter(c.word), c.expect) << std::hex << c.word;
    // 0x40 with bits 0-5 = 0x3C and an empty special entry is an unknown opcode.
    VuRecState& s = h.state();
    s.currentWord = 0x80000000u | 0x11u << 6 | 0x3C;
    currentInfo(s) = InstructionInfo{};
    vuRec_LowerEmitter(s.currentWord)(s, kPassAnalyse);
    EXPECT_TRUE(currentInfo(s).badOpcode);
}

TEST_F(VuRecLowerTable, MfpXtopXitop) {
    VuRecState& s = h.state();
    for (u32 l = 0; l < 4; l++) h.vu().VF[3].u[l] = 0x300 + l;
    // Lanes 2 and 3 hold the two P instances. They differ, so reading the wrong instance shows in
    // the result: instance 1 must give 0xAAAA0003.
    h.ops().in[0][2] = 0xAAAA0002;
    h.ops().in[0][3] = 0xAAAA0003;
    // Runs both passes on one word, and returns false before emitting when analysis makes it a
    // no-op. The P slot is set after the info entry is cleared, since clearing would wipe it, and
    // before the passes that use it.
    auto run = [&](u32 word, int p_slot) {
        s.currentWord = word;
        currentInfo(s) = InstructionInfo{};
        currentInfo(s).pReadSlot = p_slot;
        const VuRecEmitter emit = vuRec_LowerEmitter(word);
        emit(s, kPassAnalyse);
        if (currentInfo(s).lower.isNop) return false;
        h.begin();
        // This load becomes part of the compiled code, so it has to come after begin and before
        // the instruction that reads the register.
        EmitSimdLoad(MOVAPS, XMM(kPqRegister), MakeAbsoluteOperand(h.ops().in[0], 16));
        emit(s, kPassEmit);
        h.alloc().flushAll();
        h.run();
        return true;
    };
    // The field mask 10 is binary 1010, x and z, so y and w must keep 0x301 and 0x303.
    ASSERT_TRUE(run(e::lower_sub(60, 0x19, 10, 3, 0), 1));  // MFP.xz VF3 from P instance 1
    EXPECT_EQ(h.vu().VF[3].u[0], 0xAAAA0003u);
    EXPECT_EQ(h.vu().VF[3].u[1], 0x301u);
    EXPECT_EQ(h.vu().VF[3].u[2], 0xAAAA0003u);
    EXPECT_EQ(h.vu().VF[3].u[3], 0x303u);
    ASSERT_TRUE(run(e::lower_sub(60, 0x1A, 0, 4, 0), 0));  // XTOP VI4
    EXPECT_EQ(h.vu().VI[4].u[0], 0x1234u);
    ASSERT_TRUE(run(e::lower_sub(61, 0x1A, 0, 5, 0), 0));  // XITOP VI5
    EXPECT_EQ(h.vu().VI[5].u[0], 0x3FFu);
    EXPECT_FALSE(run(e::lower_sub(60, 0x1A, 0, 0, 0), 0)) << "XTOP VI0";
    EXPECT_FALSE(run(e::lower_sub(60, 0x19, 15, 0, 0), 0)) << "MFP VF0";
}

TEST_F(VuRecLowerTable, WaitsStallOnTheUnits) {
    VuRecState& s = h.state();
    s.prog.ctx.block.pState.q = 6;
    s.prog.ctx.block.pState.p = 9;
    s.currentWord = e::lower_sub(63, 0x0E, 0, 0, 0);
    currentInfo(s) = InstructionInfo{};
    vuRec_LowerEmitter(s.currentWord)(s, kPassAnalyse);
    EXPECT_EQ(currentInfo(s).stall, 6) << "WAITQ";
    s.currentWord = e::lower_sub(63, 0x1E, 0, 0, 0);
    currentInfo(s) = InstructionInfo{};
    vuRec_LowerEmitter(s.currentWord)(s, kPassAnalyse);
    // The P wait is one cycle shorter than the count, 9 giving 8, while the Q wait above takes its
    // full count of 6.
    EXPECT_EQ(currentInfo(s).stall, 8) << "WAITP";
    s.vuIndex = 0;
    // WAITP, MFP and XTOP have nothing to work on in VU0, so analysis has to turn each into a
    // no-op there.
    for (u32 word : {e::lower_sub(63, 0x1E, 0, 0, 0), e::lower_sub(60, 0x19, 15, 3, 0), e::lower_sub(60, 0x1A, 0, 4, 0)}) {
        s.currentWord = word;
        currentInfo(s) = InstructionInfo{};
        vuRec_LowerEmitter(word)(s, kPassAnalyse);
        EXPECT_TRUE(currentInfo(s).lower.isNop) << std::hex << word << " on VU0";
    }
    s.vuIndex = 1;
}

}  // namespace
