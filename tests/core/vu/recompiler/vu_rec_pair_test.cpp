// Whole instruction pairs compiled as the block compiler does: analysis of both halves and the pair
// merge, then the pair emitted in the order its registers need, and the I register an I-bit pair loads.

#include <gtest/gtest.h>

#include <array>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_pair.h"
#include "core/vu/recompiler/vu_rec_pipeline.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/recompiler/vu_rec_upper.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
namespace e = vu_encode;

constexpr u32 kPairWord = 8;
constexpr float kOld[6] = {0, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};  // VFn starts as n in every field

class VuRecPair : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        for (int r = 1; r < 6; r++)
            for (int f = 0; f < 4; f++) h.vu().VF[r].f[f] = kOld[r];
    }
    // Analyses the pair (upper, lower) as the first pass does, then compiles and runs it.
    void run_pair(u32 upper, u32 lower, u32 lower_at_run = 0) {
        VuRecState& s = h.state();
        u32* micro = reinterpret_cast<u32*>(h.vu().Micro);
        micro[kPairWord] = lower;
        micro[kPairWord + 1] = upper;
        CompileContext& ctx = s.prog.ctx;
        ctx.block.pState = PipelineState{};
        ctx.curPC = kPairWord + 1;
        currentInfo(s) = InstructionInfo{};
        ctx.scratch = CycleScratch{};
        s.currentWord = upper;
        vuRec_UpperEmitter(upper)(s, kPassAnalyse);
        if (upper & e::kI) {
            currentInfo(s).upper.iBit = true;
            currentInfo(s).lower.isNop = true;
        } else {
            ctx.curPC = kPairWord;
            s.currentWord = lower;
            vuRec_LowerEmitter(lower)(s, kPassAnalyse);
            ctx.curPC = kPairWord + 1;
        }
        mergePairCycles(s);
        ctx.curPC = kPairWord;
        h.begin();
        emitPair(s);
        h.alloc().flushAll();
        EXPECT_EQ(ctx.curPC, kPairWord + 1);
        if (lower_at_run) micro[kPairWord] = lower_at_run;
        h.run();
    }
    float vf(int r) { return h.vu().VF[r].f[0]; }
    u32 i_reg() { return h.vu().VI[REG_I].u[0]; }

    RecHarness h;
};

TEST_F(VuRecPair, HalvesRunInTheOrderTheirRegistersNeed) {
    struct Case {
        const char* what;
        u32 lower;
        std::array<float, 6> expected;  // VF0-VF5 field x after the pair
    };
    const u32 add = e::ADD(e::XYZW, 1, 2, 3);  // VF1 = VF2 + VF3
    const Case cases[] = {
        {"independent halves", e::MOVE(e::XYZW, 4, 5), {0, 5, 2, 3, 5, 5}},
        {"lower reads the upper destination: it sees the old value", e::MOVE(e::XYZW, 4, 1), {0, 5, 2, 3, 1, 5}},
        {"each reads what the other writes: both see old values", e::MOVE(e::XYZW, 2, 1), {0, 5, 1, 3, 4, 5}},
        {"both write one register: the upper result stays", e::MOVE(e::XYZW, 1, 4), {0, 5, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        run_pair(add, c.lower);
        for (int r = 1; r < 6; r++) EXPECT_EQ(vf(r), c.expected[r]) << "VF" << r;
    }
}

TEST_F(VuRecPair, IbitPairLoadsTheLowerWordIntoI) {
    struct Case {
        const char* what;
        bool overflow, ibitHack;
        u32 word, wordAtRun, expected;
    };
    const Case cases[] = {
        {"plain value", true, false, 0x40490FDB, 0, 0x40490FDB},
        {"infinity clamped under the overflow setting", true, false, 0xFF800000, 0, 0xFF7FFFFF},
        {"NaN kept without it", false, false, 0x7FC00000, 0, 0x7FC00000},
        {"read at run time under the I-bit option, never clamped", true, true, 0x3F800000, 0x7F800000, 0x7F800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmuConfig.Cpu.Recompiler.vu1Overflow = c.overflow;
        EmuConfig.Gamefixes.Set(kGamefixIbitHack, c.ibitHack);
        h.vu().VI[REG_I].u[0] = 0;
        run_pair(e::NOP | e::kI, c.word, c.wordAtRun);
        EXPECT_EQ(i_reg(), c.expected);
        EXPECT_EQ(vf(1), 1.0f);  // the lower word never ran as an instruction
    }
}

TEST_F(VuRecPair, DivideFlagsLandInTheWrittenInstance) {
    VuRecState& s = h.state();
    u32* micro = reinterpret_cast<u32*>(h.vu().Micro);
    micro[kPairWord] = e::LNOP;
    micro[kPairWord + 1] = e::NOP;
    for (bool status_update : {false, true}) {
        SCOPED_TRACE(status_update);
        s.prog.ctx.curPC = kPairWord + 1;
        InstructionInfo& i = currentInfo(s);
        i = InstructionInfo{};
        i.transferDivFlag = true;
        i.sFlag.update = status_update;
        i.sFlag.writeSlot = 2;
        i.sFlag.lastWriteSlot = 1;
        s.divFlag = 0x2080000;  // D and DS
        h.begin();
        EmitMovRegImm(R13D, 0x000C0F0F);  // the instance before: I and D of an earlier divide, Z, sticky Z
        EmitMovRegImm(R14D, 0x00040000);
        emitDivFlagMerge(s, &s.divFlag);
        EmitMovStore(MakeAbsoluteOperand(&h.ops().out[0][0], 4), R14D);
        h.run();
        EXPECT_EQ(h.ops().out[0][0], status_update ? 0x2080000u : 0x2080F0Fu);
    }
}

}  // namespace
