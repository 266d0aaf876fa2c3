// The flag instructions compiled one at a time: results from the chosen status, MAC and clip instances,
// FSSET and FCSET into theirs, and the look-back that asks earlier status writers for their bits.

#include <gtest/gtest.h>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
namespace e = vu_encode;

// Lower-table words: opcode in bits 25-31.
constexpr u32 imm12_word(u32 op, u32 it, u32 imm12) { return op << 25 | (imm12 & 0x800) << 10 | it << 16 | (imm12 & 0x7FF); }
constexpr u32 imm24_word(u32 op, u32 imm24) { return op << 25 | imm24; }
constexpr u32 mac_word(u32 op, u32 it, u32 is) { return op << 25 | it << 16 | is << 11; }

class VuRecFlagOps : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        for (u32 r = 1; r < 16; r++) h.vu().VI[r].u[0] = 0x100 + r;
    }
    // Runs one flag instruction with status instance `status` in slot 2, MAC 0x1234ABCD in macFlags[1] and
    // clip 0x00C0FFEE in clipFlags[3]; returns status instance 0 after it.
    u32 run(VuRecEmitter emit, u32 word, u32 status) {
        VuRecState& s = h.state();
        s.currentWord = word;
        s.prog.ctx.curPC = 0;
        reinterpret_cast<u32*>(h.vu().Micro)[0] = word;  // the analysis reads the word back from there
        s.prog.ctx.count = 0;
        currentInfo(s) = InstructionInfo{};
        emit(s, kPassAnalyse);
        InstructionInfo& i = currentInfo(s);
        i.sFlag.readSlot = 2;
        i.sFlag.writeSlot = 0;
        i.sFlag.lastWriteSlot = 2;
        i.mFlag.readSlot = 1;
        i.cFlag.readSlot = 3;
        i.cFlag.writeSlot = 1;
        s.macFlags[1] = 0x1234ABCD;
        s.clipFlags[3] = 0x00C0FFEE;
        s.clipFlags[1] = 0;
        if (i.lower.isNop) return 0xFFFFFFFF;
        h.begin();
        EmitMovRegImm(R12D, 0x0BADBAD);
        EmitMovRegImm(R14D, status);
        emit(s, kPassEmit);
        EmitMovStore(MakeAbsoluteOperand(&h.ops().out[0][0], 4), R12D);
        h.alloc().flushAll();
        h.run();
        return h.ops().out[0][0];
    }
    u32 vi(u32 n) { return h.vu().VI[n].u[0]; }

    RecHarness h;
};

TEST_F(VuRecFlagOps, Readers) {
    // Z in field y, S sticky in x, O and IS.
    const u32 status = 0x0400 | 0x0080 | 0x20000 | 0x1000000;
    const u32 architectural = 0x001 | 0x080 | 0x008 | 0x400;
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 dest, expect;
    } cases[] = {
        {"FSAND all", vuRec_FSAND, imm12_word(0x16, 3, 0xFFF), 3, architectural},
        {"FSAND Z", vuRec_FSAND, imm12_word(0x16, 3, 0x001), 3, 1},
        {"FSOR 0", vuRec_FSOR, imm12_word(0x17, 3, 0), 3, architectural},
        {"FSOR D", vuRec_FSOR, imm12_word(0x17, 3, 0x020), 3, architectural | 0x20},
        {"FSEQ equal", vuRec_FSEQ, imm12_word(0x14, 3, architectural), 3, 1},
        {"FSEQ other", vuRec_FSEQ, imm12_word(0x14, 3, architectural ^ 1), 3, 0},
        {"FMEQ low 16 bits", vuRec_FMEQ, mac_word(0x18, 3, 4), 3, 0},
        {"FMAND", vuRec_FMAND, mac_word(0x1A, 3, 4), 3, 0xABCD & 0x104},
        {"FMOR", vuRec_FMOR, mac_word(0x1B, 3, 4), 3, 0xABCD | 0x104},
        {"FCEQ", vuRec_FCEQ, imm24_word(0x10, 0xC0FFEE), 1, 1},
        {"FCEQ other", vuRec_FCEQ, imm24_word(0x10, 0xC0FFEF), 1, 0},
        {"FCAND 0", vuRec_FCAND, imm24_word(0x12, 0), 1, 0},
        {"FCAND some", vuRec_FCAND, imm24_word(0x12, 0x000012), 1, 1},
        {"FCOR all", vuRec_FCOR, imm24_word(0x13, 0xFFFFFF), 1, 1},
        {"FCOR not all", vuRec_FCOR, imm24_word(0x13, 0x0F0000), 1, 0},
        {"FCGET", vuRec_FCGET, imm24_word(0x1C, 5 << 16), 5, 0xFEE},
    };
    for (const Case& c : cases) {
        SetUp();
        run(c.emit, c.word, status);
        EXPECT_EQ(vi(c.dest), c.expect) << c.name;
    }
    // FMEQ is 1 when VIs equals the MAC instance's low 16 bits.
    SetUp();
    h.vu().VI[4].u[0] = 0xABCD;
    run(vuRec_FMEQ, mac_word(0x18, 3, 4), status);
    EXPECT_EQ(vi(3), 1u);
}

TEST_F(VuRecFlagOps, WritersAndNoOps) {
    // FSSET keeps Z, S, U, O, I and D of the previous instance and sets the sticky bits asked for.
    const u32 previous = 0x000FFFFF | 0x3C00000;
    EXPECT_EQ(run(vuRec_FSSET, imm12_word(0x15, 0, 0), previous), 0xFFF00u);
    EXPECT_EQ(run(vuRec_FSSET, imm12_word(0x15, 0, 0xFC0), previous), 0xFFF00u | 0xFF | 0x3C00000);
    run(vuRec_FCSET, imm24_word(0x11, 0xABCDEF), 0);
    EXPECT_EQ(h.state().clipFlags[1], 0xABCDEFu);
    EXPECT_EQ(run(vuRec_FSAND, imm12_word(0x16, 0, 0xFFF), 0), 0xFFFFFFFFu) << "It = VI0: no code";
    EXPECT_EQ(run(vuRec_FMOR, mac_word(0x1B, 0, 4), 0), 0xFFFFFFFFu);
    EXPECT_NE(run(vuRec_FCGET, imm24_word(0x1C, 0), 0), 0xFFFFFFFFu) << "FCGET to VI0 is compiled";
    EXPECT_EQ(vi(0), 0u);
}

TEST_F(VuRecFlagOps, ReadersMarkWritersFourOrMoreCyclesBefore) {
    VuRecState& s = h.state();
    auto* micro = reinterpret_cast<u32*>(h.vu().Micro);
    // Pairs 0-5 write the status flag; the reader sits at pair 6.
    for (int stalled : {0, 1}) {
        for (u32 p = 0; p < 7; p++) {
            s.prog.ctx.info[p] = InstructionInfo{};
            s.prog.ctx.info[p].sFlag.update = p < 6;
            micro[2 * p] = 0;
        }
        const u32 reader = imm12_word(0x16, 3, 1);
        micro[12] = reader;
        s.prog.ctx.curPC = 12;
        s.prog.ctx.count = 6;
        s.currentWord = reader;
        s.prog.ctx.info[6].stall = u8(stalled);
        vuRec_FSAND(s, kPassAnalyse);
        // Without a stall pairs 0-2 (four or more cycles before) are marked; a stall moves the line by one.
        for (u32 p = 0; p < 6; p++)
            EXPECT_EQ(s.prog.ctx.info[p].sFlag.updateNonSticky, p <= 2u + stalled ? 1 : 0) << "pair " << p << " stall " << stalled;
        EXPECT_EQ(s.prog.ctx.curPC, 12u);
        EXPECT_EQ(s.currentWord, reader);
    }
}

}  // namespace
