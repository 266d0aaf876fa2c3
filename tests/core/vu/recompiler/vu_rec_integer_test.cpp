// The integer instructions compiled one at a time and run on a VU1 state: results, the VI0 cases,
// 16-bit wrap, the analysis of their VI reads and writes, and immediates read from micro memory.

#include <gtest/gtest.h>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;

struct Emitter {
    const char* name;
    VuRecEmitter emit;
};

// Every test works on the one harness h, which holds the recompiler state, the code buffer and the
// VU1 registers. compile_and_run covers the usual path through both passes. The tests that need to
// step in between the passes, or before the run, set up the state by hand.
class VuRecInteger : public ::testing::Test {
protected:
    // Tests also call this by hand inside their loops to put the registers back between cases.
    // Register r holds 0x100 * r + r, for example VI4 = 0x404, so reading the wrong source gives a
    // visibly different result. The loop starts at 1 because VI0 has to stay 0.
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        for (u32 r = 1; r < 16; r++) h.vu().VI[r].u[0] = 0x100 * r + r;
    }
    // Compiles the word at pair 5 through both passes and runs it; false when analysis made it a no-op.
    bool compile_and_run(VuRecEmitter emit, u32 word) { return h.compile_one(emit, word, 10); }
    u32 vi(u32 n) { return h.vu().VI[n].u[0]; }

    RecHarness h;
};

TEST_F(VuRecInteger, Results) {
    namespace e = vu_encode;
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 dest;
        u32 expect;
        // The default equals what SetUp writes to VI1. Only the cases at the edge of 16 bits
        // replace it: 0xFFFF + 0x202 = 0x10201, which must come back as 0x0201, and 0 - 1, which
        // must come back as 0xFFFF.
        u32 vi1 = 0x101;  // VI1 before
    } cases[] = {
        {"IADD", vuRec_IADD, e::IADD(3, 4, 5), 3, 0x404 + 0x505},
        {"IADD 0 0", vuRec_IADD, e::IADD(3, 0, 0), 3, 0},
        {"IADD copy", vuRec_IADD, e::IADD(3, 0, 5), 3, 0x505},
        {"IADD copy s", vuRec_IADD, e::IADD(3, 6, 0), 3, 0x606},
        {"IADD self", vuRec_IADD, e::IADD(4, 4, 4), 4, 0x808},
        {"IADD into it", vuRec_IADD, e::IADD(5, 4, 5), 5, 0x909},
        {"IADD wraps", vuRec_IADD, e::IADD(1, 1, 2), 1, 0xFFFF + 0x202 - 0x10000, 0xFFFF},
        {"ISUB", vuRec_ISUB, e::ISUB(3, 5, 4), 3, 0x101},
        {"ISUB same", vuRec_ISUB, e::ISUB(3, 4, 4), 3, 0},
        {"ISUB borrows", vuRec_ISUB, e::ISUB(3, 4, 5), 3, 0xFEFF},
        {"ISUB into it", vuRec_ISUB, e::ISUB(4, 5, 4), 4, 0x101},
        {"IAND", vuRec_IAND, e::IAND(3, 7, 11), 3, 0x707 & 0xB0B},
        {"IAND same", vuRec_IAND, e::IAND(3, 4, 4), 3, 0x404},
        {"IOR", vuRec_IOR, e::IOR(3, 7, 9), 3, 0x707 | 0x909},
        {"IOR same", vuRec_IOR, e::IOR(3, 4, 4), 3, 0x404},
        {"IADDI -16", vuRec_IADDI, e::IADDI(3, 4, 0x10), 3, 0x404 - 16},
        {"IADDI 0", vuRec_IADDI, e::IADDI(3, 4, 0), 3, 0x404},
        {"IADDI from VI0", vuRec_IADDI, e::IADDI(3, 0, -1), 3, 0xFFFF},
        {"IADDI self", vuRec_IADDI, e::IADDI(4, 4, 7), 4, 0x40B},
        {"IADDIU max", vuRec_IADDIU, e::IADDIU(3, 4, 0x7FFF), 3, (0x404 + 0x7FFF) & 0xFFFF},
        {"IADDIU from VI0", vuRec_IADDIU, e::IADDIU(3, 0, 0x4321), 3, 0x4321},
        {"IADDIU 0 from VI0", vuRec_IADDIU, e::IADDIU(3, 0, 0), 3, 0},
        {"ISUBIU to -1", vuRec_ISUBIU, e::ISUBIU(1, 1, 1), 1, 0xFFFF, 0},
        {"ISUBIU", vuRec_ISUBIU, e::ISUBIU(3, 6, 0x600), 3, 0x6},
    };
    for (const Case& c : cases) {
        // The cases expect the starting values, and earlier ones have overwritten VI1, VI3, VI4 or
        // VI5, so the registers are reset first. VI1 is set after this call, because SetUp would
        // replace it.
        SetUp();
        h.vu().VI[1].u[0] = c.vi1;
        ASSERT_TRUE(compile_and_run(c.emit, c.word)) << c.name;
        EXPECT_EQ(vi(c.dest), c.expect) << c.name;
        EXPECT_EQ(vi(0), 0u) << c.name;
        // An emitter that uses a source's host register as its work register would change that
        // source too, so the other registers are compared as well. The loop starts at 2 because
        // VI1 depends on the case.
        for (u32 r = 2; r < 16; r++) {
            if (r == c.dest) continue;
            EXPECT_EQ(vi(r), 0x100 * r + r) << c.name << " VI" << r;
        }
    }
}

TEST_F(VuRecInteger, DestinationVi0IsANoOp) {
    namespace e = vu_encode;
    const Emitter all[] = {{"IADD", vuRec_IADD},   {"ISUB", vuRec_ISUB},     {"IAND", vuRec_IAND},
                           {"IOR", vuRec_IOR},     {"IADDI", vuRec_IADDI},   {"IADDIU", vuRec_IADDIU},
                           {"ISUBIU", vuRec_ISUBIU}};
    // Each word belongs to the emitter at the same index in all, so the two lists must keep the
    // same order.
    const u32 words[] = {e::IADD(0, 1, 2), e::ISUB(0, 1, 2), e::IAND(0, 1, 2), e::IOR(0, 1, 2),
                         e::IADDI(0, 1, 3), e::IADDIU(0, 1, 3), e::ISUBIU(0, 1, 3)};
    for (size_t i = 0; i < std::size(all); i++) {
        EXPECT_FALSE(compile_and_run(all[i].emit, words[i])) << all[i].name;
        // A write to VI0 must not be booked either, or later pairs would wait for a result that
        // never comes.
        EXPECT_EQ(h.state().prog.ctx.scratch.viReg, 0) << all[i].name;
    }
}

TEST_F(VuRecInteger, AnalysisStallsOnPendingSourcesAndBooksTheWrite) {
    VuRecState& s = h.state();
    s.prog.ctx.block.pState.vi[4] = 2;
    s.prog.ctx.block.pState.vi[5] = 3;
    // The scratch and the info entry start empty, so what is checked below comes from this single
    // analysis. currentInfo goes by curPC, so curPC has to be set before the entry is cleared.
    s.prog.ctx.scratch = CycleScratch{};
    s.prog.ctx.curPC = 20;
    s.currentWord = vu_encode::IADD(6, 4, 5);
    currentInfo(s) = InstructionInfo{};
    vuRec_IADD(s, kPassAnalyse);
    const InstructionInfo& info = currentInfo(s);
    // The pair waits for the slower source: VI4 has 2 cycles left and VI5 has 3, so the stall is 3
    // and not their sum.
    EXPECT_EQ(info.stall, 3);
    EXPECT_EQ(info.lower.viRead[0].reg, 4);
    EXPECT_EQ(info.lower.viRead[1].reg, 5);
    EXPECT_EQ(info.lower.viWrite.reg, 6);
    EXPECT_EQ(info.lower.viWrite.used, 1);
    EXPECT_EQ(s.prog.ctx.scratch.viReg, 6);
    EXPECT_EQ(s.prog.ctx.scratch.vi, 1);
    // VI0 is never waited for nor noted as read.
    s.prog.ctx.block.pState.vi[0] = 5;
    s.currentWord = vu_encode::IADDI(7, 0, 1);
    currentInfo(s) = InstructionInfo{};
    vuRec_IADDI(s, kPassAnalyse);
    EXPECT_EQ(currentInfo(s).stall, 0);
    EXPECT_EQ(currentInfo(s).lower.viRead[0].used, 0);
}

// Each case compiles one word, then puts another in its place before running. With the option off,
// the immediate is fixed at compile time; with it on, the code loads it at run time. For ISUBIU,
// 0x404 - 1 = 0x403 when off, and 0x404 - 0x404 = 0 when on.
TEST_F(VuRecInteger, ImmediatesFromMicroMemoryFollowTheWord) {
    namespace e = vu_encode;
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 compiled, changed;
        u32 dest, expect_off, expect_on;
    } cases[] = {
        {"IADDI", vuRec_IADDI, e::IADDI(3, 4, 1), e::IADDI(3, 4, -2), 3, 0x405, 0x402},
        {"IADDI from VI0", vuRec_IADDI, e::IADDI(3, 0, 1), e::IADDI(3, 0, 0x0F), 3, 1, 0xF},
        {"IADDIU", vuRec_IADDIU, e::IADDIU(3, 4, 1), e::IADDIU(3, 4, 0x7001), 3, 0x405, 0x7405},
        {"IADDIU from VI0", vuRec_IADDIU, e::IADDIU(3, 0, 0), e::IADDIU(3, 0, 0x5FFF), 3, 0, 0x5FFF},
        {"ISUBIU", vuRec_ISUBIU, e::ISUBIU(3, 4, 1), e::ISUBIU(3, 4, 0x404), 3, 0x403, 0},
    };
    for (const Case& c : cases) {
        for (bool on : {false, true}) {
            SetUp();
            EmuConfig.Gamefixes.Set(kGamefixIbitHack, on);
            VuRecState& s = h.state();
            // This is the index of the micro memory word that is replaced below. The two must
            // match, or the compiled code would read its immediate from another word.
            s.prog.ctx.curPC = 10;
            s.currentWord = c.compiled;
            currentInfo(s) = InstructionInfo{};
            h.begin();
            c.emit(s, kPassEmit);
            // Results may still sit in host registers after the emitter returns. Flushing emits
            // their write-back, so the VU state that vi() reads is up to date after the run.
            h.alloc().flushAll();
            reinterpret_cast<u32*>(h.vu().Micro)[10] = c.changed;  // changed after the compile
            h.run();
            EXPECT_EQ(vi(c.dest), on ? c.expect_on : c.expect_off) << c.name << " option " << on;
        }
    }
}

}  // namespace
