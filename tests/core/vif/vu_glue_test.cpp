// The VU glue on the EE machine: program starts, catch-up slices, the finish cap, CTC2, the cycle-rate
// scaling, XGKICK reaching path 1, the flag routines and the "vuMicroRegs" block.
#include "tests/core/vif/vif_machine.h"

#include "common/Config.h"
#include "core/SaveState/SaveState.h"
#include "core/vu/vu_float.h"
#include "core/vu/vu_interpreter.h"
#include "core/vu/vu_ops.h"
#include "tests/core/vu/vu_encode.h"

#include <bit>
#include <utility>

namespace {

using namespace vif_test;
using namespace qor::vu;
namespace enc = vu_encode;

std::vector<u8> g_path1;

class VuGlue : public VifMachine {
protected:
    void SetUp() override {
        VifMachine::SetUp();
        g_path1.clear();
        VuSetPath1Sink([](const u8* data, u32 bytes) { g_path1.insert(g_path1.end(), data, data + bytes); });
        saved_ = EmuConfig.Speedhacks;
        saved_fixes_ = EmuConfig.Gamefixes;
    }
    void TearDown() override {
        VuSetPath1Sink(nullptr);
        EmuConfig.Speedhacks = saved_;
        EmuConfig.Gamefixes = saved_fixes_;
    }
    // Instruction pairs (lower, upper) into a unit's micro memory from pair `at`.
    static void load(u32 unit, const std::vector<std::pair<u32, u32>>& pairs, u32 at = 0) {
        u8* micro = vu_micro(unit);
        for (const auto& [lower, upper] : pairs) {
            std::memcpy(micro + at * 8, &lower, 4);
            std::memcpy(micro + at * 8 + 4, &upper, 4);
            at++;
        }
    }
    // A loop that never ends: B to itself, a NOP in its delay slot.
    static void endless(u32 unit) { load(unit, {{enc::B(-1), enc::NOP}, {enc::LNOP, enc::NOP}}); }

    ZamrixConfig::SpeedhackOptions saved_;
    ZamrixConfig::GamefixOptions saved_fixes_;
};

// The same through each back end of the units: the interpreters, then the VU recompiler.
class VuGlueEngines : public VuGlue, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        VuGlue::SetUp();
        ASSERT_TRUE(VuSelectBackEnds(GetParam(), GetParam()));
        ASSERT_EQ(VuRecompilerChosen(0), GetParam());
        ASSERT_EQ(VuRecompilerChosen(1), GetParam());
    }
    void TearDown() override {
        VuSelectBackEnds(false, false);
        VuGlue::TearDown();
    }
};
INSTANTIATE_TEST_SUITE_P(BackEnds, VuGlueEngines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Recompiler" : "Interpreter"; });

TEST_P(VuGlueEngines, AnXgkickedPacketReachesPathOneAndTheUnitStops) {
    // A GIF tag (NLOOP 2, EOP, PACKED, NREG 1) and two quadwords at address 0 of VU1 data memory.
    u64 tag[2] = {2 | 1ull << 15 | 1ull << 60, 0xE};
    std::memcpy(vu_data(1), tag, 16);
    for (u32 i = 16; i < 48; i++) vu_data(1)[i] = static_cast<u8>(i);
    load(1, {{enc::XGKICK(0), enc::NOP}, {enc::LNOP, enc::NOP}, {enc::LNOP, enc::NOP | enc::kE}, {enc::LNOP, enc::NOP}});
    vu1ExecMicro(0);
    vu1WaitFinish(false);
    EXPECT_EQ(g_path1.size(), 48u);
    EXPECT_EQ(std::memcmp(g_path1.data(), vu_data(1), 48), 0);
    EXPECT_EQ(VuVpuStat() & 0x1100, 0u) << "VU1 neither running nor kicking";
}

TEST_F(VuGlue, XgkickMovesOneQuadwordEveryTwoCyclesAndReleasesAWaitingVif1) {
    u64 tag[2] = {2 | 1ull << 15 | 1ull << 60, 0xE}; // NLOOP 2, EOP, PACKED, one register: 3 quadwords
    std::memcpy(vu_data(1), tag, 16);
    vu1Regs.code = enc::XGKICK(0);
    vu_run_lower(vu1Regs);
    EXPECT_EQ(vu1Regs.xgkick_cycle_count, 1u);
    EXPECT_TRUE(VuVpuStat() & 0x1000);
    VifReg(1, kStat) |= Stat::VGW; // VIF1 waits for the GIF
    EeClearEvent(EeEventVif1);
    vu1Regs.cycle += 3;
    vu_xgkick_transfer(vu1Regs, false);
    EXPECT_EQ(g_path1.size(), 32u) << "4 cycles credited: 2 quadwords";
    EXPECT_TRUE(vu1Regs.xgkick_enable);
    vu1Regs.cycle += 2;
    vu_xgkick_transfer(vu1Regs, false);
    EXPECT_EQ(g_path1.size(), 48u);
    EXPECT_FALSE(vu1Regs.xgkick_enable);
    EXPECT_FALSE(VuVpuStat() & 0x1000);
    EXPECT_FALSE(VifReg(1, kStat) & Stat::VGW) << "the packet's end lets VIF1 look again";
    EXPECT_TRUE(cpuRegs.pendingEvents & (1u << EeEventVif1));
}

TEST_P(VuGlueEngines, AProgramThatNeverEndsStopsAtTheFinishCap) {
    endless(1);
    vu1ExecMicro(0);
    ASSERT_TRUE(Vu1Running());
    const u64 before = cpuRegs.cycle;
    vu1WaitFinish(true);
    EXPECT_FALSE(Vu1Running()) << "force-stopped";
    EXPECT_GE(cpuRegs.cycle - before, 3'000'000u) << "the EE takes the cycles VU1 ran";
}

TEST_P(VuGlueEngines, ABusyUnitCatchesUpInSlicesOfAtLeastSixteenCycles) {
    endless(0);
    vu0ExecMicro(0);
    ASSERT_TRUE(Vu0Running());
    const struct {
        s32 ee_ahead;
        u64 runs;
    } cases[] = {{5, 16}, {40, 40}, {-10, 0}, {0, 0}, {17, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ee_ahead);
        cpuRegs.cycle = vu0Regs.cycle + static_cast<u64>(static_cast<s64>(c.ee_ahead));
        const u64 c0 = vu0Regs.cycle;
        VuCpuExecuteBlock(*CpuVU0, false);
        // A B pair costs one cycle: the run ends within one step of the budget.
        EXPECT_GE(vu0Regs.cycle - c0, c.runs);
        EXPECT_LE(vu0Regs.cycle - c0, c.runs + 1);
    }
}

TEST_P(VuGlueEngines, StartAddressesAreMaskedAndMinusOneKeepsTpc) {
    load(0, {{enc::IADDIU(1, 0, 7), enc::NOP | enc::kE}}, 0x1FF);
    load(0, {{enc::LNOP, enc::NOP}}, 0);
    vu0ExecMicro(0x3FF);
    for (int i = 0; i < 4 && Vu0Running(); i++) VuCpuExecuteBlock(*CpuVU0, true);
    EXPECT_EQ(vu0Regs.VI[1].u[0], 7u) << "0x3FF starts at pair 0x1FF";
    load(1, {{enc::IADDIU(2, 0, 9), enc::NOP | enc::kE}, {enc::LNOP, enc::NOP}}, 5);
    vu1Regs.VI[REG_TPC].u[0] = 5;
    vu1ExecMicro(-1);
    vu1WaitFinish(false);
    EXPECT_EQ(vu1Regs.VI[2].u[0], 9u) << "-1 starts at TPC";
}

TEST_P(VuGlueEngines, FixedAddressesAndVifRegistersAreReachedFromTheMachinesMemories) {
    // Data memory at fixed addresses (base VI0), VIF TOP and ITOP, and with the I-bit game fix the
    // immediates and the I register read from micro memory as the program runs.
    const float in[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (u32 unit : {0u, 1u}) {
        for (bool ibit_fix : {false, true}) {
            SCOPED_TRACE(testing::Message() << "VU" << unit << (ibit_fix ? " with the I-bit fix" : ""));
            ASSERT_TRUE(EeMachineReset(false));
            EmuConfig.Gamefixes.Set(12, ibit_fix);
            ASSERT_TRUE(VuSelectBackEnds(GetParam(), GetParam())) << "the fix is compiled in: a fresh cache";
            std::memcpy(vu_data(unit) + 5 * 16, in, 16);
            const u32 half = 0xBEEF;
            std::memcpy(vu_data(unit) + 7 * 16, &half, 4);
            VifReg(unit, kTop) = 0x155;
            // Within 8 bits for VU0: its interpreter takes the whole ITOP, its recompiler the low 8 bits.
            const u32 itop = unit ? 0x1A7u : 0xA7u;
            VifReg(unit, kItop) = itop;
            load(unit, {{enc::LQ(enc::XYZW, 1, 0, 5), enc::NOP},
                        {enc::XTOP(3), enc::NOP},
                        {enc::XITOP(4), enc::NOP},
                        {enc::ILW(enc::X, 5, 0, 7), enc::NOP},
                        {enc::LNOP, enc::ADD(enc::XYZW, 2, 1, 1)},
                        {enc::SQ(enc::XYZW, 2, 0, 6), enc::NOP},
                        {enc::ISW(enc::X, 4, 0, 8), enc::NOP},
                        {enc::IADDIU(6, 0, 0x1234), enc::NOP},
                        {std::bit_cast<u32>(3.0f), enc::NOP | enc::kI},
                        {enc::LNOP, enc::NOP | enc::kE},
                        {enc::LNOP, enc::NOP}});
            VuRegisterFile& r = unit ? vu1Regs : vu0Regs;
            if (unit) {
                vu1ExecMicro(0);
                vu1WaitFinish(false);
            } else {
                vu0ExecMicro(0);
                for (int i = 0; i < 100 && Vu0Running(); i++) VuCpuExecuteBlock(*CpuVU0, true);
            }
            ASSERT_EQ(VuVpuStat() & (unit ? 0x100u : 0x1u), 0u);
            float out[4];
            std::memcpy(out, vu_data(unit) + 6 * 16, 16);
            for (int f = 0; f < 4; f++) EXPECT_EQ(out[f], 2 * in[f]) << f;
            EXPECT_EQ(r.VI[3].u[0], unit ? 0x155u : 0u) << "VU0 has no TOP";
            EXPECT_EQ(r.VI[4].u[0], itop);
            EXPECT_EQ(r.VI[5].u[0], half);
            u32 stored = 0;
            std::memcpy(&stored, vu_data(unit) + 8 * 16, 4);
            EXPECT_EQ(stored, itop);
            EXPECT_EQ(r.VI[6].u[0], 0x1234u);
            EXPECT_EQ(r.VI[REG_I].u[0], std::bit_cast<u32>(3.0f));
        }
    }
}

TEST_P(VuGlueEngines, Ctc2WritesTheControlRegisters) {
    const struct {
        u32 reg, value, stored;
    } cases[] = {
        {REG_R, 0xFFFFFFFF, 0x3FFFFFFF},
        {REG_FBRST, 0xFFFF, 0x0C0C},
        {REG_FBRST, 0x0C0C, 0x0C0C},
        {REG_CLIP_FLAG, 0xFFFFFFFF, 0xFFFFFF},
        {REG_MAC_FLAG, 0x1234, 0},
        {REG_TPC, 0x55, 0},
        {3, 0x12345, 0x2345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reg);
        vu0Regs.VI[c.reg].u[0] = 0;
        Cop2WriteControl(c.reg, c.value, false);
        EXPECT_EQ(vu0Regs.VI[c.reg].u[0], c.stored);
    }
    // FBRST's reset bits stop the units and release the VIFs waiting for them.
    endless(1);
    vu1ExecMicro(0);
    VifReg(1, kStat) |= Stat::VEW;
    Cop2WriteControl(REG_FBRST, 0x200, false);
    EXPECT_FALSE(Vu1Running());
    EXPECT_EQ(VifReg(1, kStat) & Stat::VEW, 0u);
    // CMSAR1 starts VU1 at the value.
    load(1, {{enc::IADDIU(3, 0, 11), enc::NOP | enc::kE}, {enc::LNOP, enc::NOP}}, 0x40);
    Cop2WriteControl(REG_CMSAR1, 0x40, false);
    vu1WaitFinish(false);
    EXPECT_EQ(vu1Regs.VI[3].u[0], 11u);
}

TEST_F(VuGlue, TheCycleRateScalesVu0Runs) {
    const struct {
        s8 rate;
        bool sync_fix;
        u64 run, scaled;
    } cases[] = {
        {3, false, 2, 1},     // k = min(3, 2) = 2: / 1.8
        {3, false, 300, 100}, // / 3
        {1, false, 100, 76},  // / 1.3
        {-3, false, 10, 20},  // * 2
        {-1, true, 30, 39},   // a slower EE scales even with the sync fix
        {2, true, 90, 90},    // a faster one does not
        {0, false, 55, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        EmuConfig.Speedhacks.EECycleRate = c.rate;
        EmuConfig.Gamefixes.Set(13, c.sync_fix);
        EXPECT_EQ(VuScaleCycles(c.run), c.scaled);
    }
}

// The cycle-skip speed hack: each recompiled run moves the EE and VU0 on by its cycles, at most 3,000, times
// the setting; the interpreter's runs leave them alone.
TEST_F(VuGlue, TheCycleSkipHackMovesTheEeOnByEachRecompiledRun) {
    struct Case {
        bool recompiler;
        u8 skip;
        bool endless;
    };
    const Case cases[] = {{true, 0, true}, {true, 1, true}, {true, 3, true}, {true, 2, false}, {false, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recompiler << " skip " << int(c.skip) << (c.endless ? " endless" : ""));
        ASSERT_TRUE(VuSelectBackEnds(false, c.recompiler));
        EmuConfig.Speedhacks.EECycleSkip = c.skip;
        EmuConfig.Speedhacks.vu1Instant = true;
        if (c.endless) endless(1);
        else load(1, {{enc::IADDIU(1, 0, 3), enc::NOP}, {enc::LNOP, enc::NOP | enc::kE}, {enc::LNOP, enc::NOP}});
        const u64 ee = cpuRegs.cycle;
        vu1ExecMicro(0); // one run: to the E bit, or to the finish cap
        EXPECT_EQ(Vu1Running(), c.endless);
        const u64 ran = vu1Regs.cycle - ee, moved = cpuRegs.cycle - ee;
        ASSERT_GT(ran, 0u);
        EXPECT_EQ(moved, c.recompiler ? std::min<u64>(ran, 3000) * c.skip : 0);
        EXPECT_EQ(vu0Regs.cycle - ee, moved) << "VU0 keeps pace";
        Vu1ClearRunState();
        vu0Regs.cycle = cpuRegs.cycle;
    }
    VuSelectBackEnds(false, false);
}

TEST_F(VuGlue, FlagRoutinesFollowTheBitPatterns) {
    const struct {
        u32 in;
        bool clamp;
        u32 out, mac;
    } cases[] = {
        {0x80000000, false, 0x80000000, 0x88},   // -0.0: zero and sign
        {0x00000001, false, 0x00000000, 0x808},  // denormal: zero and underflow
        {0x80000001, false, 0x80000000, 0x888},  // negative denormal keeps its sign
        {0x7F800000, true, 0x7F7FFFFF, 0x8000},  // infinity clamped
        {0x7F800000, false, 0x7F800000, 0x8000}, // infinity kept
        {0x3F800000, false, 0x3F800000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EmuConfig.Cpu.Recompiler.vu1Overflow = c.clamp;
        vu1Regs.macflag = 0;
        const u32 out = as_bits(as_float(VuMacUpdate(vu1Regs, 0, std::bit_cast<float>(c.in))));
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(vu1Regs.macflag, c.mac);
    }
    for (auto [mac, status] : {std::pair{0x0080u, 2u}, {0x8001u, 9u}, {0u, 0u}, {0x0F00u, 4u}}) {
        vu1Regs.macflag = mac;
        VuStatUpdate(vu1Regs);
        EXPECT_EQ(vu1Regs.statusflag, status) << mac;
    }
}

TEST_P(VuGlueEngines, MicroRegistersSavedMidProgramRunOnAsIfNeverStopped) {
    // vi1 counts up for ever.
    load(1, {{enc::IADDIU(1, 1, 1), enc::NOP}, {enc::B(-2), enc::NOP}, {enc::LNOP, enc::NOP}});
    vu1ExecMicro(0);
    cpuRegs.cycle += 500;
    VuCpuExecuteBlock(*CpuVU1, false);
    std::vector<u8> block;
    memSavingState save(block);
    ASSERT_TRUE(FreezeVuMicroRegs(save));
    ASSERT_TRUE(FreezeVuRecompilers(save));
    const u64 ee = cpuRegs.cycle;
    cpuRegs.cycle += 700;
    VuCpuExecuteBlock(*CpuVU1, false);
    const u32 straight = vu1Regs.VI[1].u[0];
    const u64 straight_cycle = vu1Regs.cycle;
    ASSERT_GT(straight, 0u);
    vu1Regs.VI[1].u[0] = 0xDEAD;
    memLoadingState load_state(block);
    ASSERT_TRUE(FreezeVuMicroRegs(load_state));
    ASSERT_TRUE(FreezeVuRecompilers(load_state));
    cpuRegs.cycle = ee + 700;
    VuCpuExecuteBlock(*CpuVU1, false);
    EXPECT_EQ(vu1Regs.VI[1].u[0], straight);
    EXPECT_EQ(vu1Regs.cycle, straight_cycle);
}

} // namespace
