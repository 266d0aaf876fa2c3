// Whole runs through the dispatchers: a unit initialised and reset on a code area, a program entered
// through startFunc (a Microsoft-ABI call) and left through exitFunc, against the interpreter.

#include <gtest/gtest.h>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "core/vu/recompiler/vu_rec_dispatchers.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_unit.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
namespace e = vu_encode;
using Program = std::vector<std::pair<u32, u32>>;  // (lower, upper)

class VuRecDispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        h.prepare_runs();  // the VU0 beside the unit
        for (auto* word : {&EmuConfig.Cpu.FPUFPCR, &EmuConfig.Cpu.VU1FPCR}) word->bitmask = vu_test::kVuWord;
        initUnit(h.state(), 1, &h.vu(), h.code(), kCodeBytes / 2, 64 * 1024);
        resetUnit(h.state());
    }
    void TearDown() override {
        freePrograms(h.state());
        EmuConfig.Cpu.FPUFPCR = saved_ee_;
        EmuConfig.Cpu.VU1FPCR = saved_vu1_;
    }

    // The same program and registers on both engines, run to their end.
    void run_both(const Program& p) {
        h.load_micro(p);
        m.load(1, p);
        std::memset(h.vu().Mem, 0, kVu1MemSize);
        for (u32 v = 1; v < 16; v++)
            for (u32 f = 0; f < 4; f++) h.vu().VF[v].f[f] = m.vu1.VF[v].f[f] = float(v * 4 + f) * 0.25f;
        for (u32 v = 1; v < 8; v++) h.vu().VI[v].u[0] = m.vu1.VI[v].u[0] = v * 3;
        h.vu().VI[REG_Q].f[0] = m.vu1.VI[REG_Q].f[0] = 1.0f;
        h.vu().pending_q.f[0] = m.vu1.pending_q.f[0] = 1.0f;
        vu_test::Mxcsr word(vu_test::kVuWord);
        h.vu().vpu_stat() |= kVpuVu1Running;
        reinterpret_cast<VuStartFunction>(h.state().startFunc)(0, 100000);
        m.run(1);
    }

    const ZamrixConfig::FPControlRegister saved_ee_ = EmuConfig.Cpu.FPUFPCR;
    const ZamrixConfig::FPControlRegister saved_vu1_ = EmuConfig.Cpu.VU1FPCR;
    RecHarness h;
    vu_test::VuMachine m;
};

TEST_F(VuRecDispatcher, AProgramRunsThroughStartAndExitAsOnTheInterpreter) {
    const Program p = {
        {e::IADDIU(1, 0, 12), e::upper(40, e::XYZW, 1, 2, 3)},
        {e::DIV(1, 0, 2, 1), e::upper(42, e::XY, 5, 1, 2)},
        {e::IBNE(1, 0, 1), e::NOP},
        {e::IADD(2, 1, 1), e::NOP},
        {e::SQ(e::XYZW, 5, 1, 2), e::upper(32, e::XYZW, 6, 5, 0)},
        {e::WAITQ, e::upper(28, e::XYZW, 7, 5, 0) | e::kE},
        {e::LNOP, e::NOP},
    };
    const u64 before = h.vu().cycle;
    run_both(p);
    for (u32 v = 1; v < 8; v++)
        for (u32 f = 0; f < 4; f++) EXPECT_EQ(h.vu().VF[v].u[f], m.vu1.VF[v].u[f]) << "VF" << v << " " << f;
    for (u32 v = 1; v < 8; v++) EXPECT_EQ(h.vu().VI[v].u[0] & 0xFFFF, m.vu1.VI[v].u[0] & 0xFFFF) << "VI" << v;
    EXPECT_EQ(h.vu().VI[REG_Q].u[0], m.vu1.VI[REG_Q].u[0]);
    EXPECT_EQ(h.vu().VI[REG_TPC].u[0] / 8, m.vu1.VI[REG_TPC].u[0]);
    EXPECT_EQ(std::memcmp(h.vu().Mem, m.mem1, kVu1MemSize), 0);
    EXPECT_FALSE(h.vu().vpu_stat() & kVpuVu1Running);
    EXPECT_GT(h.vu().cycle, before);  // the exit counted the run's cycles
    // The second run finds the program and compiles nothing.
    u8* const written = h.state().prog.codeWrite;
    run_both(p);
    EXPECT_EQ(h.state().prog.codeWrite, written);
    EXPECT_EQ(h.state().prog.total, 1);
}

}  // namespace
