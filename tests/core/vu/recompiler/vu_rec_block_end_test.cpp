// Leaving a block and ending a program in generated code: the flag instances put in slot order, the
// unit's registers written back at a program end, the cycle budget at a block's top, the T-bit stop,
// and the whole-packet XGKICK.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_block_checks.h"
#include "core/vu/recompiler/vu_rec_flags.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "core/vu/recompiler/vu_rec_xgkick.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/vu_gif_packets.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;

constexpr u32 kStatus[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr u32 kVpuBusyVu1 = 0x100;

// The fixture runs one emitted fragment at a time: the test sets compile state in h.state(),
// begin() loads known values into the registers, the emitter under test appends its code, and
// run() stores those registers and executes the whole. What the fragment did is then read from
// ops().out, the unit's registers and the compile state.
class VuRecBlockEnd : public ::testing::Test {
protected:
    // Each MAC and clip instance starts with its own index in the low bits, so a moved, copied or
    // overwritten instance can be told from the value alone.
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        h.prepare_runs();
        VuRecState& s = h.state();
        s.prog.ctx = CompileContext{};
        s.qSlot = s.pSlot = 0;
        s.prog.cleared = 0;
        for (u32 i = 0; i < 4; i++) {
            s.macFlags[i] = 0xA0000 + i;
            s.clipFlags[i] = 0xC00 + i;
        }
    }
    VuState& vu0() { return *h.vu().other; }

    // Starts a function with status instances kStatus in r12d-r15d and xmm15 = `pq`.
    void begin(std::array<u32, 4> pq = {0, 0, 0, 0}) {
        // The copy into in[7] happens while code is generated, but the load from it happens when
        // the code runs, so a second begin() before run() would change what the first fragment
        // reads.
        h.begin();
        for (int i = 0; i < 4; i++) EmitMovRegImm(MakeReg(4, 12 + i), kStatus[i]);
        std::memcpy(h.ops().in[7], pq.data(), 16);
        EmitSimdLoad(MOVAPS, XMM(kPqRegister), MakeAbsoluteOperand(h.ops().in[7], 16));
    }
    // Ends it with r12d-r15d and xmm15 kept in ops().out[0] and out[1].
    void run() {
        // These stores are emitted after the code under test. If that code leaves through the exit
        // routine, they don't execute and out[0] and out[1] keep what they held before.
        for (int i = 0; i < 4; i++) EmitMovStore(MakeAbsoluteOperand(&h.ops().out[0][i], 4), MakeReg(4, 12 + i));
        EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[1], 16), XMM(kPqRegister));
        h.run();
    }
    std::array<u32, 4> out(int n) { return {h.ops().out[n][0], h.ops().out[n][1], h.ops().out[n][2], h.ops().out[n][3]}; }

    RecHarness h;
};

// An entry is the cycle at which that instance becomes visible, with -1 for one already visible
// before the block. The expected slot i holds the instance with the latest entry not above cycles
// + i. For entries {1, 3, 2, -1} and cycles 1, the limits 1, 2, 3, 4 give instances 0, 2, 1, 1.
struct ReorderCase {
    const char* what;
    s32 entries[4];
    s32 cycles;
    std::array<u32, 4> expected;  // instance i holds the old instance expected[i]
};

TEST_F(VuRecBlockEnd, BranchStatePutsTheVisibleInstancesInSlotOrder) {
    const ReorderCase cases[] = {
        {"one value", {-1, 1, -1, -1}, 3, {1, 1, 1, 1}},
        {"two values", {-1, -1, 5, -1}, 2, {0, 0, 0, 2}},
        {"two values, second first", {4, 2, -1, -1}, 2, {1, 1, 0, 0}},
        {"three values", {1, 3, 2, -1}, 1, {0, 2, 1, 1}},
        {"three values, first repeated", {0, 2, 3, -1}, 0, {0, 0, 1, 2}},
        {"four values", {3, 2, 1, 0}, 0, {3, 2, 1, 0}},
        {"in order", {0, 1, 2, 3}, 0, {0, 1, 2, 3}},
    };
    for (const ReorderCase& c : cases) {
        SCOPED_TRACE(c.what);
        VuRecState& s = h.state();
        // Flags whose exact bit is clear are left unordered, so all three bits are set here to
        // have every kind put in order.
        s.prog.ctx.block.pState.exactMatch = kExactStatus | kExactMac | kExactClip;
        FlagTimeline tl{};
        for (int i = 0; i < 4; i++) tl.status[i] = tl.mac[i] = tl.clip[i] = c.entries[i];
        tl.cycles = c.cycles;
        // The code of the previous case permuted these arrays in memory, so each case has to start
        // from fresh values.
        for (u32 i = 0; i < 4; i++) {
            s.macFlags[i] = 0xA0000 + i;
            s.clipFlags[i] = 0xC00 + i;
        }
        begin();
        setupBranchState(s, tl);
        run();
        std::array<u32, 4> status, mac, clip;
        for (int i = 0; i < 4; i++) {
            status[i] = kStatus[c.expected[i]];
            mac[i] = 0xA0000 + c.expected[i];
            clip[i] = 0xC00 + c.expected[i];
        }
        EXPECT_EQ(out(0), status);
        EXPECT_EQ((std::array<u32, 4>{s.macFlags[0], s.macFlags[1], s.macFlags[2], s.macFlags[3]}), mac);
        EXPECT_EQ((std::array<u32, 4>{s.clipFlags[0], s.clipFlags[1], s.clipFlags[2], s.clipFlags[3]}), clip);
    }
}

TEST_F(VuRecBlockEnd, BranchStateLeavesUnreadFlagsAndPutsPAndQInSlotZero) {
    VuRecState& s = h.state();
    s.prog.ctx.block.pState.exactMatch = 0;
    s.qSlot = 1;
    s.pSlot = 1;
    // The reversed entries would turn every flag's instances around if they were honoured; with
    // exactMatch at 0 they must stay where they are.
    FlagTimeline tl{{3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}, 0};
    begin({10, 11, 20, 21});
    setupBranchState(s, tl);
    run();
    EXPECT_EQ(out(0), (std::array<u32, 4>{kStatus[0], kStatus[1], kStatus[2], kStatus[3]}));
    EXPECT_EQ(s.macFlags[0], 0xA0000u);
    // Lanes 0 and 1 hold the two Q instances and lanes 2 and 3 the two P instances. With both
    // current slots at 1, each pair is swapped, so {10, 11, 20, 21} becomes {11, 10, 21, 20} and
    // slot 0 is current again.
    EXPECT_EQ(out(1), (std::array<u32, 4>{11, 10, 21, 20}));
    EXPECT_EQ(s.qSlot, 0u);
    EXPECT_EQ(s.pSlot, 0u);
}

TEST_F(VuRecBlockEnd, EbitEndWritesTheLastInstancesBackAndClearsBusy) {
    VuRecState& s = h.state();
    VuState& vu = h.vu();
    CompileContext& ctx = s.prog.ctx;
    ctx.curPC = 0x30;
    ctx.block.pState.q = 3;  // a Q result still in flight: it lands in the other slot
    ctx.block.pState.p = 0;
    vu0().VI[REG_VPU_STAT].u[0] = kVpuBusyVu1 | 1;
    s.prog.lastState.q = 9;
    // Status instance 2 was written last: Z and S of field y, I, and sticky O.
    FlagTimeline tl{{-1, 0, 5, -1}, {2, -1, -1, -1}, {-1, -1, -1, 1}, 6};
    begin({0x3F800000, 0x40000000, 0x40400000, 0x40800000});
    // R14D is status instance 2, the one with the latest entry (5) in the timeline. It replaces
    // the value begin() put there.
    EmitMovRegImm(R14D, 0x0400 | 0x4000 | (1 << 18) | (1 << 23));
    endProgram(s, tl, ProgramEnd::End);
    run();  // never reached: the end leaves through the exit routine
    // The pending result in lane 1 becomes the visible Q and lane 0 goes to pending_q. P has
    // nothing in flight, so lane 2 stays the visible one and lane 3 the pending one.
    EXPECT_EQ(vu.VI[REG_Q].u[0], 0x40000000u);
    EXPECT_EQ(vu.pending_q.u[0], 0x3F800000u);
    EXPECT_EQ(vu.VI[REG_P].u[0], 0x40400000u);
    EXPECT_EQ(vu.pending_p.u[0], 0x40800000u);
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].u[0], 0x001u | 0x002u | 0x010u | 0x200u);
    EXPECT_EQ(vu.VI[REG_MAC_FLAG].u[0], 0u);  // macFlags[0] = 0xA0000: only its low 16 bits count
    // Clip instance 3 is the only one with an entry of its own in the timeline, so 0xC03 is the
    // value written back.
    EXPECT_EQ(vu.VI[REG_CLIP_FLAG].u[0], 0xC03u);
    // curPC counts 32-bit words while TPC here is a byte address: 0x30 * 4 = 0xC0.
    EXPECT_EQ(vu.VI[REG_TPC].u[0], 0xC0u);
    // A real end copies the last instance to all four, so the next program sees the same flags
    // whichever instance it reads. A pause keeps the four apart.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(vu.micro_clipflags[i], 0xC03u);
        EXPECT_EQ(vu.micro_statusflags[i], u32(0x0400 | 0x4000 | (1 << 18) | (1 << 23)));
    }
    // Only the VU1 busy bit is cleared; bit 0, set beforehand, has to survive.
    EXPECT_EQ(vu0().VI[REG_VPU_STAT].u[0], 1u);
    EXPECT_EQ(s.prog.lastState.q, 0);
    // The compile goes on with the state it had.
    EXPECT_EQ(ctx.block.pState.q, 3);
    EXPECT_EQ(s.qSlot, 0u);
}

TEST_F(VuRecBlockEnd, PausesKeepTheUnitBusyAndBackTheInstancesUp) {
    for (ProgramEnd mode : {ProgramEnd::Pause, ProgramEnd::PauseNoExit}) {
        VuRecState& s = h.state();
        VuState& vu = h.vu();
        s.prog.ctx.curPC = 0x11;  // the upper word of pair 8
        s.prog.ctx.block.pState.exactMatch = 0;
        // Each two-bit field names the slot after the one written last, modulo 4: 2 gives status
        // 1, 0 wraps to MAC 3, and 1 gives clip 0.
        s.prog.ctx.block.pState.flagSlots = 2 << 2 | 0 << 4 | 1 << 6;  // status 1, MAC 3, clip 0 written last
        vu0().VI[REG_VPU_STAT].u[0] = kVpuBusyVu1;
        s.prog.lastState.q = 9;
        begin({0x3F800000, 0, 0, 0});
        endProgram(s, FlagTimeline{}, mode);
        run();
        EXPECT_EQ(vu0().VI[REG_VPU_STAT].u[0], kVpuBusyVu1);
        // The 9 stored beforehand must remain, because a paused program still needs its pipeline
        // state; the E-bit end resets it to 0.
        EXPECT_EQ(s.prog.lastState.q, 9);
        // 0x11 * 4 would be 0x44, inside the pair. TPC has to name the start of the pair, 8 * 8 =
        // 0x40.
        EXPECT_EQ(vu.VI[REG_TPC].u[0], 0x40u);
        // The upper half moves down by 14, 0x22220000 >> 14 = 0x8888, and each nonzero nibble of
        // the low half folds into one bit, together 0xC3. The register therefore reads 0x88CB.
        EXPECT_EQ(vu.VI[REG_STATUS_FLAG].u[0], (kStatus[1] & 0xFFFF0000u) >> 14 | 0xC3u);
        EXPECT_EQ(vu.VI[REG_MAC_FLAG].u[0], 3u);
        EXPECT_EQ(vu.VI[REG_CLIP_FLAG].u[0], 0xC00u);
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ(vu.micro_statusflags[i], kStatus[i]);
            EXPECT_EQ(vu.micro_macflags[i], 0xA0000u + i);
            EXPECT_EQ(vu.micro_clipflags[i], 0xC00u + i);
        }
    }
}

TEST_F(VuRecBlockEnd, SpentBudgetPausesAtTheBlockStartWithItsEntryState) {
    VuRecState& s = h.state();
    VuState& vu = h.vu();
    BlockRecord stored{};
    stored.pState.q = 2;
    stored.pState.vf[7] = 0x1234;
    stored.pState.exactMatch = kExactStatus;
    CompileContext& ctx = s.prog.ctx;
    ctx.currentBlock = &stored;
    // startPC and curPC differ so that the TPC check shows which one is used: a pause must go back
    // to 0x20 * 4 = 0x80, as none of the block has run.
    ctx.startPC = 0x20;
    ctx.curPC = 0x2A;
    struct Case {
        s32 left;
        u32 cycles;
        bool pauses;
        s32 leftAfter;
    };
    // The budget is tested before the block's cycles are taken off. With 0 left the block doesn't
    // start and nothing is subtracted; with 1 left it runs in full and overshoots to 1 - 4 = -3.
    for (const Case c : {Case{0, 4, true, 0}, Case{1, 4, false, -3}, Case{10, 4, false, 6}}) {
        SCOPED_TRACE(c.left);
        ctx.cycles = c.cycles;
        s.cyclesLeft = c.left;
        s.prog.lastState = PipelineState{};
        // 0xFFFF is a marker: it is still there afterwards if the code didn't write TPC.
        vu.VI[REG_TPC].u[0] = 0xFFFF;
        begin();
        emitCycleTest(s, FlagTimeline{});
        // This store stands in for the block's body. It comes after the cycle test, so out[2][0]
        // stays 0 if the test leaves the block.
        EmitMovMemImm(MakeAbsoluteOperand(&h.ops().out[2][0], 4), 1);  // the block's pairs
        run();
        EXPECT_EQ(h.ops().out[2][0], c.pauses ? 0u : 1u);
        EXPECT_EQ(s.cyclesLeft, c.leftAfter);
        if (c.pauses) {
            EXPECT_EQ(std::memcmp(&s.prog.lastState, &stored.pState, sizeof stored.pState), 0);
            EXPECT_EQ(vu.VI[REG_TPC].u[0], 0x80u);
        } else {
            EXPECT_EQ(vu.VI[REG_TPC].u[0], 0xFFFFu);
        }
        h.ops().out[2][0] = 0;
    }
}

TEST_F(VuRecBlockEnd, TbitStopsOnlyWhenFbrstEnablesIt) {
    VuRecState& s = h.state();
    VuState& vu = h.vu();
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        vu0().VI[REG_FBRST].u[0] = enabled ? 0x800 : 0x8;  // VU0's enable alone leaves VU1 running
        vu0().VI[REG_VPU_STAT].u[0] = kVpuBusyVu1;
        vu.run_flags = 0;
        vu.VI[REG_TPC].u[0] = 0xFFFF;
        s.prog.ctx.curPC = 0x40;
        s.prog.ctx.block.pState.exactMatch = 0;
        begin();
        emitTBitStop(s, FlagTimeline{{0, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1});
        EmitMovMemImm(MakeAbsoluteOperand(&h.ops().out[2][0], 4), 1);
        h.ops().out[2][0] = 0;
        run();
        EXPECT_EQ(h.ops().out[2][0], enabled ? 0u : 1u);
        // A stop replaces the busy bit 0x100 with 0x400. Without the enable the status word is
        // untouched.
        EXPECT_EQ(vu0().VI[REG_VPU_STAT].u[0], enabled ? 0x400u : kVpuBusyVu1);
        EXPECT_EQ(vu.run_flags, enabled ? kRunStopInterrupt : 0u);
        EXPECT_EQ(vu.VI[REG_TPC].u[0], enabled ? 0x108u : 0xFFFFu);  // the run resumes after the pair
        // Compilation continues with the rest of the block after the stop is emitted, so the step
        // to the next pair's address must not remain in curPC.
        EXPECT_EQ(s.prog.ctx.curPC, 0x40u);
    }
}

// Packets of one tag: NLOOP quadwords of PACKED data after the tag, EOP set.
class PacketGlue : public VuGlue {
public:
    u32 vif_top() override { return 0; }
    u32 vif_itop(u32) override { return 0; }
    void raise_interrupt(u32) override {}
    u32 gif_packet_size(const u8* mem, u32 offset) override { return gif_tag_bytes(mem + offset) | kGifEndOfPacket; }
    // Only the pointer is kept, not the bytes, so tests can check which part of data memory each
    // piece was sent from.
    void gif_send(const u8* data, u32 bytes) override { sent.push_back({data, bytes}); }
    void gif_packet_dropped() override { dropped++; }
    void wait_vu1_stopped() override {}
    struct Piece {
        const u8* data;
        u32 bytes;
    };
    std::vector<Piece> sent;
    int dropped = 0;
};

TEST_F(VuRecBlockEnd, ImmediateKickSplitsAtTheEndOfDataMemory) {
    VuState& vu = h.vu();
    PacketGlue glue;
    vu.glue = &glue;
    auto tag_at = [&vu](u32 qw, u64 nloop) {
        const u64 tag = nloop | 1ull << 15 | 1ull << 60;  // EOP, PACKED, one register
        std::memcpy(vu.Mem + qw * 16, &tag, 8);
        std::memset(vu.Mem + qw * 16 + 8, 0, 8);
    };
    tag_at(0x3FE, 4);  // 5 quadwords from 0x3FE0: two fit before the end
    // Bit 0x400 lies beyond the last quadword address, 0x3FF, and must be masked off, which leaves
    // 0x3FE.
    kickGifImmediate(&h.state(), 0x3FE | 0x400);
    ASSERT_EQ(glue.sent.size(), 2u);
    EXPECT_EQ(glue.sent[0].data, vu.Mem + 0x3FE0);
    EXPECT_EQ(glue.sent[0].bytes, 0x4000u - 0x3FE0u);
    EXPECT_EQ(glue.sent[1].data, vu.Mem);
    // The packet is (1 + 4) * 16 = 80 bytes. The first 32 reach the end of memory at 0x4000, and
    // the other 48 continue from address 0.
    EXPECT_EQ(glue.sent[1].bytes, 80u - 32u);
    glue.sent.clear();
    tag_at(0x10, 2);
    kickGifImmediate(&h.state(), 0x10);
    ASSERT_EQ(glue.sent.size(), 1u);
    EXPECT_EQ(glue.sent[0].bytes, 48u);
    EXPECT_EQ(glue.dropped, 0);
    vu.glue = nullptr;
}

TEST_F(VuRecBlockEnd, TimedKickMovesEightBytesPerCountedCycle) {
    VuState& vu = h.vu();
    PacketGlue glue;
    vu.glue = &glue;
    const u64 tag = 6 | 1ull << 15 | 1ull << 60;  // EOP, six quadwords of PACKED data
    std::memcpy(vu.Mem + 0x100, &tag, 8);
    vu.xgkick_enable = 1;
    vu.xgkick_addr = 0x100;
    // With no size known yet, the kick has to read the tag at 0x100 first: one tag and six
    // quadwords, 112 bytes.
    vu.xgkick_size_remaining = 0;
    vu.xgkick_end_packet = 0;
    vu.xgkick_sent = 0;
    vu.xgkick_cycle_count = 1;
    kickGifTimed(&h.state(), 0);
    EXPECT_TRUE(glue.sent.empty()) << "one counted cycle moves nothing";
    // One cycle earns 8 bytes, less than a quadword. Four earn 32, so two quadwords go out and the
    // address moves from 0x100 to 0x120, with the kick still active.
    vu.xgkick_cycle_count = 4;
    kickGifTimed(&h.state(), 0);
    ASSERT_EQ(glue.sent.size(), 1u);
    EXPECT_EQ(glue.sent[0].bytes, 32u);
    EXPECT_EQ(vu.xgkick_addr, 0x120u);
    EXPECT_EQ(vu.xgkick_enable, 1u);
    // A program end under the timed-XGKICK option sends the rest at once.
    EmuConfig.Gamefixes.Set(kGamefixXgKickHack, true);
    h.state().prog.ctx.curPC = 0x10;
    begin();
    endProgram(h.state(), FlagTimeline{}, ProgramEnd::End);
    run();
    ASSERT_EQ(glue.sent.size(), 2u);
    // The end sends the remaining 80 bytes in one piece whatever the cycle count, and the kick is
    // then switched off.
    EXPECT_EQ(glue.sent[1].bytes, 112u - 32u);
    EXPECT_EQ(vu.xgkick_enable, 0u);
    vu.glue = nullptr;
}

}  // namespace
