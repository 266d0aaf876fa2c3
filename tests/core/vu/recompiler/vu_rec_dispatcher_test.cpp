// Whole runs through the dispatchers: a unit initialised and reset on a code area, a program entered
// through startFunc (a Microsoft-ABI call) and left through exitFunc, against the interpreter.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_backend.h"
#include "core/vu/recompiler/vu_rec_block_compiler.h"
#include "core/vu/recompiler/vu_rec_dispatchers.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_unit.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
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

// A pair of dispatchers the unit reset generates: the normal pair, or the resume pair up to the helpers.
std::string disassemble_dispatchers(const VuRecState& s, bool resume = false) {
    qor_test::TempDir dir("qor-vu-rec-dispatch");
    const std::string bin = dir.file("dispatch.bin");
    const u8* const from = resume ? s.startFuncXG : s.startFunc;
    const u8* const to = resume ? s.copyPipelineState : s.startFuncXG;
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(from), to - from);
    return qor_test::run_output("objdump -D -b binary -m i386:x86-64 " + qor_test::quoted(bin));
}

size_t count_of(const std::string& text, const char* pattern) {
    const std::regex re(pattern);
    return size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST_F(VuRecDispatcher, TheFrameKeepsWhatTheConventionPreservesAndTheControlWordChangesOnlyWhenItDiffers) {
    if (!qor_test::run("objdump --version")) GTEST_SKIP() << "objdump (binutils) is not installed";
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume pair" : "normal pair");
        std::string text = disassemble_dispatchers(h.state(), resume);
        EXPECT_EQ(count_of(text, R"(\bldmxcsr\b)"), 0u) << text;
        for (int x = 6; x < 16; x++) {
            const std::string xmm = "%xmm" + std::to_string(x);
            EXPECT_EQ(count_of(text, (R"(\bmov(aps|dqa)\s+)" + xmm + R"(,0x[0-9a-f]+\(%rsp\))").c_str()) +
                          count_of(text, (R"(\bmov(aps|dqa)\s+)" + xmm + R"(,\(%rsp\))").c_str()),
                      1u)
                << xmm << " saved once\n"
                << text;
        }
        EXPECT_EQ(count_of(text, R"(\bpush\s+%rsi\b)"), 1u) << text;
        EXPECT_EQ(count_of(text, R"(\bpush\s+%rdi\b)"), 1u) << text;
    }
    // A unit whose control word differs from the EE's switches on the way in and back on the way out.
    EmuConfig.Cpu.VU1FPCR.bitmask = 0x7F80;
    resetUnit(h.state());
    for (bool resume : {false, true}) {
        const std::string text = disassemble_dispatchers(h.state(), resume);
        EXPECT_EQ(count_of(text, R"(\bldmxcsr\b)"), 2u) << text;
    }
}

TEST_F(VuRecDispatcher, ASuspendedProgramGoesOnAtItsResumePointWithItsPAndQAndStatusInstances) {
    VuRecState& s = h.state();
    VuState& vu = h.vu();
    // What a suspended program goes on with: it stores lane 0 of P/Q, marks status instance 0 and leaves.
    u8* const resume = GetWritePointer();
    EmitMOVSSStore(MakeAbsoluteOperand(&vu.VI[1].u[0], 4), XMM(kPqRegister));
    EmitAluRegImm(OR, MakeReg(4, 12), 0x40);
    EmitBranchRel(JMP, s.exitFuncXG);
    s.resumeXG = resume;
    const u32 pq[4] = {0x3F800000, 2, 3, 4};
    std::memcpy(s.xmmBackup[kPqRegister], pq, 16);
    for (u32 k = 0; k < 4; k++) vu.micro_statusflags[k] = 0x100 * (k + 1);
    vu_test::Mxcsr word(vu_test::kVuWord);
    reinterpret_cast<VuResumeFunction>(s.startFuncXG)();
    EXPECT_EQ(vu.VI[1].u[0], 0x3F800000u);
    EXPECT_EQ(vu.micro_statusflags[0], 0x140u);
    for (u32 k = 1; k < 4; k++) EXPECT_EQ(vu.micro_statusflags[k], 0x100 * (k + 1)) << "instance " << k;
}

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

TEST_F(VuRecDispatcher, AProgramThatNeverEndsStopsWhenItsBudgetIsSpent) {
    // A loop of two blocks that links to itself: each block's cycle test ends the run in time.
    const Program p = {
        {e::IADDIU(1, 1, 1), e::NOP},
        {e::B(-2), e::NOP},
        {e::IADDIU(2, 2, 1), e::NOP},
    };
    h.load_micro(p);
    h.vu().vpu_stat() |= kVpuVu1Running;
    const u64 before = h.vu().cycle;
    vu_test::Mxcsr word(vu_test::kVuWord);
    reinterpret_cast<VuStartFunction>(h.state().startFunc)(0, 3000);
    const u64 ran = h.vu().cycle - before;
    EXPECT_GE(ran, 3000u);
    EXPECT_LT(ran, 3000u + 16);
    EXPECT_GT(h.vu().VI[1].u[0], 900u);  // about a third of the cycles each
    EXPECT_EQ(h.vu().VI[1].u[0] & 0xFFFF, h.vu().VI[2].u[0] & 0xFFFF);
    EXPECT_TRUE(h.vu().vpu_stat() & kVpuVu1Running);  // paused, not ended
    EXPECT_EQ(h.vu().VI[REG_TPC].u[0] % 8, 0u);
}

constexpr u32 kChainOps[3] = {40, 44, 47};  // ADD, SUB, MINI

// Blocks of arithmetic chained by every kind of block end (BAL, a taken IBEQ, a not-taken IBNE, JR), so
// that the successors are compiled inside their predecessor's compile and at run time; `variant` is an
// immediate that makes each variant another program.
Program chained_blocks(u32 blocks, u32 variant) {
    Program p;
    for (u32 k = 0; k < blocks; k++) {
        // Results go to VF8-VF14 from VF1-VF7, which no block writes: nothing grows out of range.
        for (u32 a = 0; a < 6; a++)
            p.push_back({e::IADDIU(1 + a % 3, 1 + a % 3, 1), e::upper(kChainOps[a % 3], e::XYZW, 8 + (k + a) % 7, 1 + a, 1 + k % 7)});
        switch (k % 4) {
            case 0: p.push_back({e::BAL(15, 1), e::NOP}); break;
            case 1: p.push_back({e::IBEQ(0, 0, 2), e::NOP}); break;
            case 2: p.push_back({e::IBNE(0, 0, 2), e::NOP}); break;
            default:
                p.push_back({e::IADDIU(9, 0, u32(p.size()) + 3), e::NOP});
                p.push_back({e::JR(9), e::NOP});
                break;
        }
        p.push_back({e::IADDIU(4, 4, 1 + variant), e::NOP});
        p.push_back({e::IADDIU(5, 5, 1), e::NOP});  // skipped by the taken IBEQ
    }
    p.push_back({e::LNOP, e::NOP | e::kE});
    p.push_back({e::LNOP, e::NOP});
    return p;
}

TEST_F(VuRecDispatcher, ARunThatFillsTheCodeAreaLeavesAtTheBlockItHasNoRoomForAndGoesOn) {
    VuRecState& s = h.state();
    run_both(chained_blocks(160, 0));
    ASSERT_FALSE(h.vu().vpu_stat() & kVpuVu1Running);
    const size_t needed = size_t(s.prog.codeWrite - s.prog.codeStart);
    // An area with room for the largest block and a small part of one program beyond it, and no margin at
    // its end: only the check before each block keeps the code inside. Every run is another program, so
    // the code of the runs before it fills the area.
    constexpr size_t kSlack = 24 * 1024;
    ASSERT_GT(needed, 4 * kSlack);
    const size_t bytes = 4096 + largestBlockBytes(s) + kMaxNestedCompiles * kMaxRuntimeLinkBytes + kSlack;
    constexpr size_t kCanary = 1 << 20;
    ASSERT_LT(bytes + kCanary, kCodeBytes);
    initUnit(s, 1, &h.vu(), h.code(), bytes, 0);
    resetUnit(s);
    u8* const beyond = h.code() + bytes;
    std::memset(beyond, 0xCC, kCanary);
    const u32 runs = u32(2 * bytes / needed);
    for (u32 run = 0; run < runs; run++) {
        const Program p = chained_blocks(160, run);
        h.load_micro(p);
        m.load(1, p);
        for (u32 v = 1; v < 16; v++)
            for (u32 f = 0; f < 4; f++) h.vu().VF[v].f[f] = m.vu1.VF[v].f[f] = float(v * 4 + f) * 0.25f;
        for (u32 v = 1; v < 16; v++) h.vu().VI[v].u[0] = m.vu1.VI[v].u[0] = v;
        h.vu().VI[REG_Q].f[0] = m.vu1.VI[REG_Q].f[0] = 1.0f;
        h.vu().pending_q.f[0] = m.vu1.pending_q.f[0] = 1.0f;
        clearProgramCache(s);
        vu_test::Mxcsr word(vu_test::kVuWord);
        h.vu().VI[REG_TPC].u[0] = 0;
        h.vu().vpu_stat() |= kVpuVu1Running;
        executeUnit(s, 1 << 20);
        m.run(1, 1 << 20);
        ASSERT_FALSE(h.vu().vpu_stat() & kVpuVu1Running) << "run " << run << " ends in one execute";
        for (u32 v = 1; v < 16; v++)
            for (u32 f = 0; f < 4; f++) ASSERT_EQ(h.vu().VF[v].u[f], m.vu1.VF[v].u[f]) << "run " << run << " VF" << v << " " << f;
        for (u32 v = 1; v < 16; v++) ASSERT_EQ(h.vu().VI[v].u[0] & 0xFFFF, m.vu1.VI[v].u[0] & 0xFFFF) << "run " << run << " VI" << v;
        ASSERT_EQ(h.vu().VI[REG_TPC].u[0], m.vu1.VI[REG_TPC].u[0]) << "run " << run;
        ASSERT_LE(GetWritePointer(), beyond) << "run " << run;
    }
    for (size_t k = 0; k < kCanary; k++) ASSERT_EQ(beyond[k], 0xCC) << "code written past the area at +" << k;
}

TEST_F(VuRecDispatcher, TheVu1BackEndRunsOnlyABusyUnitAndRaisesTheInterruptItsStopRequests) {
    recVU1 backend(h.state());
    EXPECT_STREQ(backend.GetShortName(), "vuRec1");
    EXPECT_STREQ(backend.GetLongName(), "VU1 Recompiler");
    EXPECT_FALSE(backend.IsInterpreter);
    backend.Reset();
    VuState& vu = h.vu();
    vu_test::RecordingGlue glue;
    vu.glue = &glue;
    // A T-bit pair with the T-bit stop enabled in FBRST: the run stops after it and owes interrupt 7.
    h.load_micro({{e::IADDIU(1, 0, 5), e::NOP | e::kT}, {e::IADDIU(1, 0, 6), e::NOP}, {e::LNOP, e::NOP | e::kE}, {e::LNOP, e::NOP}});
    vu.other->VI[REG_FBRST].u[0] = 0x800;
    vu.VI[REG_TPC].u[0] = 0;
    backend.SetStartPC(0);
    vu_test::Mxcsr word(vu_test::kVuWord);
    backend.Execute(1000);
    EXPECT_EQ(vu.VI[1].u[0], 0u) << "not busy: nothing ran";
    vu.vpu_stat() |= kVpuVu1Running;
    backend.Execute(1000);
    EXPECT_EQ(vu.VI[1].u[0] & 0xFFFF, 5u);
    EXPECT_EQ(vu.VI[REG_TPC].u[0], 1u) << "in pairs again, after the stop";
    EXPECT_EQ(glue.interrupts, 1u << 7);
    EXPECT_EQ(vu.run_flags & kRunStopInterrupt, 0u);
    EXPECT_FALSE(vu.vpu_stat() & kVpuVu1Running);
    vu.glue = nullptr;
}

}  // namespace
