// The compile-time pipeline state: advancing it, folding one pair into it, trimming a block's end state,
// and the cycles a block charges under the EE cycle-rate setting.

#include <gtest/gtest.h>

#include <memory>

#include "common/Config.h"
#include "core/vu/recompiler/vu_rec_pipeline.h"

namespace {

using namespace qor::vu::rec;

// These tests run no compiled code. They fill in the pipeline state, call one function and check
// the countdowns, slots and pair info it leaves. curPC is 40 and a pair takes two words, so pair()
// is entry 20. SetUp builds a whole new state, which is why some tests call it again between
// cases.
class VuRecPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        s = std::make_unique<VuRecState>();
        s->vuIndex = 1;
        s->microWordMask = 4095;
        s->prog.ctx.curPC = 40;
    }
    // EmuConfig is global, so the rate has to go back to 0 or it would carry over into other
    // tests.
    void TearDown() override { EmuConfig.Speedhacks.EECycleRate = 0; }
    PipelineState& st() { return s->prog.ctx.block.pState; }
    InstructionInfo& pair() { return s->prog.ctx.info[20]; }

    std::unique_ptr<VuRecState> s;
};

TEST_F(VuRecPipeline, AdvanceDropsCountdownsAndLandsResults) {
    // Each hex digit is the countdown of one field. Two cycles take 4, 3, 2, 1 to 2, 1, 0, 0,
    // stopping at zero without borrowing from the next digit.
    st().vf[3] = 0x4321;
    st().vf[0] = 0x4444;  // VF0 never counts down: it is never written
    st().vi[5] = 2;
    st().r = 1;
    st().q = 6;
    st().p = 2;
    st().xgkick = 1;
    advanceCycles(*s, 2);
    EXPECT_EQ(s->prog.ctx.cycles, 2u);
    EXPECT_EQ(st().vf[3], 0x2100);
    EXPECT_EQ(st().vf[0], 0x4444);
    EXPECT_EQ(st().vi[5], 0);
    EXPECT_EQ(st().r, 0);
    EXPECT_EQ(st().q, 4);
    EXPECT_TRUE(pair().transferDivFlag) << "Q passed 4: the divide flags move at this pair";
    EXPECT_EQ(s->qSlot, 0u);
    EXPECT_EQ(s->pSlot, 1u) << "P landed";
    EXPECT_TRUE(pair().doKick);
    // The kick address is in bytes: word 40 * 4 = 160.
    EXPECT_EQ(pair().kickPc, 160u);
    // Q goes from 4 past zero and flips its slot once. P landed in the first call, so these nine
    // cycles must not flip it back.
    advanceCycles(*s, 9);
    EXPECT_EQ(st().q, 0);
    EXPECT_EQ(s->qSlot, 1u) << "Q landed";
    EXPECT_EQ(s->pSlot, 1u) << "no P pending: no flip";
}

// When both halves write the same VF register, the upper result wins. The lower half is then
// dropped whole, unless it also writes a VI register; in that case only its VF write is dropped.
TEST_F(VuRecPipeline, MergeFoldsThePairIn) {
    struct Case {
        const char* name;
        u8 upper_reg, lower_reg;
        u8 lower_vi;
        bool is_nop, no_write_vf;
    } cases[] = {
        {"both write VF5", 5, 5, 0, true, false},
        {"both write VF5, lower writes VI too", 5, 5, 1, false, true},
        {"different registers", 5, 6, 0, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        pair() = InstructionInfo{};
        s->prog.ctx.scratch = CycleScratch{};
        s->prog.ctx.scratch.vfReg[0] = c.upper_reg;
        s->prog.ctx.scratch.vf[0] = 0x4444;
        s->prog.ctx.scratch.vfReg[1] = c.lower_reg;
        s->prog.ctx.scratch.vf[1] = 0x0040;
        s->prog.ctx.scratch.vi = c.lower_vi;
        s->prog.ctx.scratch.viReg = c.lower_vi ? 7 : 0;
        mergePairCycles(*s);
        EXPECT_EQ(pair().lower.isNop, c.is_nop) << c.name;
        EXPECT_EQ(pair().lower.noWriteVf, c.no_write_vf) << c.name;
        EXPECT_EQ(st().vf[5], 0x4444) << c.name;
    }
    // This looks at the state left by the last case, the only one where the lower half writes VF6,
    // so that case has to stay last.
    EXPECT_EQ(st().vf[6], 0x0040);
}

TEST_F(VuRecPipeline, LowerFirstWhenTheLowerReadsWhatTheUpperWrites) {
    pair().upper.vfWrite = {4, 4, 0, 0, 0};    // writes VF4.x
    pair().lower.vfRead[0] = {4, 1, 0, 0, 0};  // reads VF4.x
    pair().lower.vfWrite = {2, 0, 4, 0, 0};    // writes VF2.y
    pair().upper.vfRead[1] = {2, 0, 1, 0, 0};  // reads VF2.y
    mergePairCycles(*s);
    EXPECT_TRUE(pair().lowerFirst);
    // The lower half must see the old VF4.x, so it goes first, but it also overwrites VF2.y, which
    // the upper half still has to read. Neither order alone works, so a backup is needed too.
    EXPECT_TRUE(pair().backupVf);
    SetUp();
    pair() = InstructionInfo{};
    pair().upper.vfWrite = {4, 4, 0, 0, 0};
    pair().lower.vfRead[0] = {4, 0, 1, 0, 0};  // another field
    mergePairCycles(*s);
    EXPECT_FALSE(pair().lowerFirst);
}

// Only countdowns of 1 are cleared; longer ones stay as they are. So 0x1213 becomes 0x0203, not
// 0x0102. Q at 1 counts as landed and flips its slot, while P at 3 does neither.
TEST_F(VuRecPipeline, EndStateSpendsTheLastCycle) {
    st().vf[1] = 0x1213;
    st().vi[2] = 1;
    st().vi[3] = 2;
    st().q = 1;
    st().p = 3;
    st().r = 1;
    optimizeEndState(*s);
    EXPECT_EQ(st().vf[1], 0x0203);
    EXPECT_EQ(st().vi[2], 0);
    EXPECT_EQ(st().vi[3], 2);
    EXPECT_EQ(st().q, 0);
    EXPECT_EQ(s->qSlot, 1u) << "the next block reads the other Q slot";
    EXPECT_EQ(st().p, 3);
    EXPECT_EQ(s->pSlot, 0u);
    EXPECT_EQ(st().r, 0);
}

// The charge is rounded down and may reach 0: one cycle at rate 1 is 1 / 1.3 = 0.77, so 0.
// Negative rates charge more, 9 becoming 18 at -3. VU1 blocks ignore the setting.
TEST_F(VuRecPipeline, CycleRateScalesVu0BlocksOnly) {
    struct Case {
        s8 rate;
        u32 vu, cycles, charged;
    } cases[] = {
        {2, 0, 9, 5}, {1, 0, 1, 0}, {2, 1, 9, 9}, {0, 0, 9, 9}, {3, 0, 9, 3}, {-3, 0, 9, 18}, {-1, 0, 3, 3},
        {2, 0, 1, 0},  // the smaller of rate and cycles picks the factor: 1 / 1.3
    };
    for (const Case& c : cases) {
        EmuConfig.Speedhacks.EECycleRate = c.rate;
        EXPECT_EQ(scaledBlockCycles(c.vu, c.cycles), c.charged) << int(c.rate) << " " << c.vu << " " << c.cycles;
    }
}

}  // namespace
