// The program cache: programs found again by their micro code, several at one start pair, the start
// PC masked, the cycles a run counts, and the cache emptied when the code area is full.

#include <gtest/gtest.h>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
namespace e = vu_encode;
using Program = std::vector<std::pair<u32, u32>>;  // (lower, upper)

Program setting_vi1(u32 value) { return {{e::IADDIU(1, 0, value), e::NOP | e::kE}, {e::LNOP, e::NOP}}; }

class VuRecProgramCache : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        h.prepare_runs();
        ProgramManager& pm = h.state().prog;
        pm.codeStart = pm.codeWrite = h.code() + 4096;
        pm.codeEnd = h.code() + kCodeBytes - 4096;
        freePrograms(h.state());
    }
    void TearDown() override { freePrograms(h.state()); }

    // A run's start with micro memory holding `p` (written as the library does: the cache is told).
    u8* start(const Program& p, u32 start_pc = 0) {
        clearProgramCache(h.state());
        h.load_micro(p);
        h.vu().start_pc = start_pc;
        u8* entry = executeProgram(h.state(), 1000);
        cleanUpAfterRun(h.state());
        return entry;
    }
    size_t programs_at(u32 pair) {
        const auto& list = h.state().prog.programLists[pair];
        return list ? list->size() : 0;
    }

    RecHarness h;
};

TEST_F(VuRecProgramCache, ProgramsAtOneAddressAreFoundByTheirCode) {
    u8* const first = start(setting_vi1(5));
    u8* const second = start(setting_vi1(7));
    EXPECT_NE(first, second);
    EXPECT_EQ(programs_at(0), 2u);
    EXPECT_EQ(h.state().prog.total, 2);
    // The first again: found without compiling, and first in its list.
    u8* const written = h.state().prog.codeWrite;
    EXPECT_EQ(start(setting_vi1(5)), first);
    EXPECT_EQ(h.state().prog.codeWrite, written);
    EXPECT_EQ(h.state().prog.programLists[0]->front()->index, 0);
    EXPECT_EQ(programs_at(0), 2u);
}

TEST_F(VuRecProgramCache, OnlyWordsInsideTheCompiledRangesMatter) {
    Program p = setting_vi1(5);
    u8* const entry = start(p);
    p.resize(0x40);
    p[0x20] = {e::IADDIU(2, 0, 9), e::NOP};  // beyond the program's end
    EXPECT_EQ(start(p), entry);
    EXPECT_EQ(h.state().prog.total, 1);
    p[0].first = e::IADDIU(1, 0, 6);
    EXPECT_NE(start(p), entry);
    EXPECT_EQ(h.state().prog.total, 2);
}

TEST_F(VuRecProgramCache, AStartBeyondMicroMemoryRunsFromItsMaskedPair) {
    const Program p = {{e::LNOP, e::NOP}, {e::IADDIU(1, 0, 5), e::NOP | e::kE}, {e::LNOP, e::NOP}};
    start(p, 0x4008);
    EXPECT_EQ(programs_at(1), 1u);
    EXPECT_EQ(h.state().prog.quickRefs[1].program->startPC, 1u);
    EXPECT_EQ(programs_at(0), 0u);
}

TEST_F(VuRecProgramCache, ARunCountsNoMoreThanItsBudget) {
    VuRecState& s = h.state();
    const u64 before = h.vu().cycle;
    s.totalCycles = 100;
    s.cyclesLeft = -5;
    cleanUpAfterRun(s);
    EXPECT_EQ(s.cyclesLeft, 100);
    EXPECT_EQ(h.vu().cycle, before + 100);
    s.totalCycles = 100;
    s.cyclesLeft = 30;
    cleanUpAfterRun(s);
    EXPECT_EQ(s.cyclesLeft, 70);
}

TEST_F(VuRecProgramCache, AFullCodeAreaEmptiesTheCache) {
    VuRecState& s = h.state();
    s.prog.codeEnd = s.prog.codeWrite + 16;  // the next compile runs past it
    start(setting_vi1(5));
    EXPECT_EQ(programs_at(0), 0u);
    EXPECT_EQ(s.prog.total, 0);
    EXPECT_EQ(s.prog.codeWrite, s.prog.codeStart);
    EXPECT_EQ(s.prog.quickRefs[0].program, nullptr);
}

TEST_F(VuRecProgramCache, ASecondClearWithoutARunDoesNothing) {
    VuRecState& s = h.state();
    start(setting_vi1(5));
    ASSERT_NE(s.prog.quickRefs[0].program, nullptr);
    clearProgramCache(s);
    EXPECT_EQ(s.prog.quickRefs[0].program, nullptr);
    s.prog.lastState.q = 3;
    clearProgramCache(s);
    EXPECT_EQ(s.prog.lastState.q, 3);  // left as it was: the cache was cleared already
}

}  // namespace
