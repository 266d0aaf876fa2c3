// Flag instances: which instance each pair writes and reads, which status updates survive, and the slots
// a block hands on.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "core/vu/recompiler/vu_rec_flags.h"

namespace {

using namespace qor::vu::rec;

struct Block {
    std::unique_ptr<VuRecState> s = std::make_unique<VuRecState>();
    CompileContext& ctx() { return s->prog.ctx; }
    InstructionInfo& pair(int k) { return ctx().info[k]; }
    BlockRecord stored{};
    // Entered with `exact` and `slots`; the code after the block reads the flags of `exact` too.
    Block(u32 pairs, u8 exact, u8 slots, bool hack = false) {
        s->vuIndex = 1;
        s->microWordMask = kMaxMicroWords - 1;
        ctx().count = pairs;
        stored.pState.exactMatch = exact;
        stored.pState.flagSlots = slots;
        ctx().currentBlock = &stored;
        ctx().block.pState.exactMatch = exact;
        ctx().statusFlagHack = hack;
    }
    u8 endSlots() { return ctx().block.pState.flagSlots; }
};

TEST(VuRecFlags, SortFlagSlotsNamesTheInstanceOfEachOfFourCycles) {
    const s32 fresh[4] = {0, 1, 2, 3};
    u32 b[4];
    EXPECT_EQ(sortFlagSlots(fresh, b, 0), 4u);
    EXPECT_EQ((std::array<u32, 4>{b[0], b[1], b[2], b[3]}), (std::array<u32, 4>{0, 1, 2, 3}));
    const s32 late[4] = {-1, -1, 5, -1};
    EXPECT_EQ(sortFlagSlots(late, b, 2), 2u);
    EXPECT_EQ((std::array<u32, 4>{b[0], b[1], b[2], b[3]}), (std::array<u32, 4>{0, 0, 0, 2}));
    const s32 tie[4] = {-1, 3, 3, -1};
    EXPECT_EQ(visibleInstance(tie, 3), 1u);  // the lower instance wins a tie
}

TEST(VuRecFlags, LooseEntryWritesTheHandedOnInstanceAndReadsTheOneBefore) {
    Block blk(6, 0, 0x08);  // status instance 2 handed on, nothing read after the block
    blk.pair(0).sFlag.update = 1;
    const FlagTimeline tl = assignFlagInstances(*blk.s);
    EXPECT_EQ(blk.pair(0).sFlag.writeSlot, 2);
    EXPECT_EQ(blk.pair(0).sFlag.lastWriteSlot, 1);
    EXPECT_EQ(blk.pair(0).sFlag.readSlot, 1);
    EXPECT_EQ(blk.pair(3).sFlag.readSlot, 1);  // the write lands four cycles after its pair
    EXPECT_EQ(blk.pair(4).sFlag.readSlot, 2);
    EXPECT_EQ(tl.status[2], 4);
    EXPECT_EQ(tl.cycles, 6);
    EXPECT_EQ(blk.endSlots(), 3 << 2);
}

TEST(VuRecFlags, ReadsBeforeTheFirstWriteLandsSeeTheValueBeforeTheBlock) {
    for (const u8 slots : {u8(0), u8(2 << 4)}) {
        Block blk(3, 0, slots);  // entered loose with MAC instance slots >> 4 handed on
        blk.pair(0).mFlag.update = 1;
        blk.pair(0).cFlag.update = 1;
        assignFlagInstances(*blk.s);
        const u8 mac = (slots >> 4) & 3;
        EXPECT_EQ(blk.pair(0).mFlag.writeSlot, mac);
        EXPECT_EQ(blk.pair(1).mFlag.readSlot, (mac - 1) & 3) << int(slots);
        EXPECT_EQ(blk.pair(1).cFlag.readSlot, 3);
        EXPECT_EQ(blk.endSlots() >> 4 & 3, (mac + 1) & 3);
    }
}

TEST(VuRecFlags, EntryAndEndAreJudgedApart) {
    Block blk(2, 0, 0x08);  // entered loose with status instance 2 handed on
    blk.ctx().block.pState.exactMatch = kExactStatus;  // the code after the block reads the status
    blk.pair(1).sFlag.update = 1;
    assignFlagInstances(*blk.s);
    EXPECT_EQ(blk.pair(1).sFlag.writeSlot, 2);
    EXPECT_EQ(blk.pair(1).sFlag.updateNonSticky, 1);
    EXPECT_EQ(blk.endSlots() & 0x0C, 0);  // an exact end hands no status slot on
}

TEST(VuRecFlags, ABlockAtTheEndOfMicroMemoryGoesOnAtPairZero) {
    Block blk(2, 0, 0);
    blk.ctx().startPC = kMaxMicroWords - 2;
    blk.ctx().info[kMaxMicroPairs - 1].mFlag.update = 1;
    blk.pair(0).mFlag.update = 1;
    assignFlagInstances(*blk.s);
    EXPECT_EQ(blk.ctx().info[kMaxMicroPairs - 1].mFlag.writeSlot, 0);
    EXPECT_EQ(blk.pair(0).mFlag.writeSlot, 1);
}

TEST(VuRecFlags, StallsMoveReadsLater) {
    Block blk(3, 0, 0);
    blk.pair(0).mFlag.update = 1;
    blk.pair(1).mFlag.update = 1;
    blk.pair(2).stall = 3;  // reads at cycle 5, when the second write has landed
    const FlagTimeline tl = assignFlagInstances(*blk.s);
    EXPECT_EQ(blk.pair(0).mFlag.writeSlot, 0);
    EXPECT_EQ(blk.pair(1).mFlag.writeSlot, 1);
    EXPECT_EQ(blk.pair(2).mFlag.readSlot, 1);
    EXPECT_EQ(tl.mac[1], 5);
    EXPECT_EQ(tl.cycles, 6);
    EXPECT_EQ(blk.endSlots(), 2 << 4);
}

TEST(VuRecFlags, DivideFlagsAreSeenWhenTheResultLands) {
    // A divide due one cycle after the stalled pair 1 issues: its flags land then, not four cycles on.
    Block blk(3, 0, 0);
    blk.pair(1).stall = 5;
    blk.pair(1).transferDivFlag = true;
    blk.pair(1).divFlagLands = 1;
    const FlagTimeline tl = assignFlagInstances(*blk.s);
    EXPECT_EQ(blk.pair(1).sFlag.writeSlot, 0);
    EXPECT_EQ(tl.status[0], 7);
    EXPECT_EQ(blk.pair(2).sFlag.readSlot, 0);
    // With a status write of its own the pair's instance still lands four cycles on.
    Block own(3, 0, 0);
    own.pair(1).stall = 5;
    own.pair(1).transferDivFlag = true;
    own.pair(1).divFlagLands = 1;
    own.pair(1).sFlag.update = 1;
    EXPECT_EQ(assignFlagInstances(*own.s).status[0], 10);
}

TEST(VuRecFlags, StatusHackDropsUpdatesNobodyReads) {
    for (u8 exact : {u8(0), kExactStatus}) {
        Block blk(1, exact, 0, true);
        blk.pair(0).sFlag.update = 1;
        assignFlagInstances(*blk.s);
        EXPECT_EQ(blk.pair(0).sFlag.update, exact ? 1 : 0) << int(exact);
    }
}

TEST(VuRecFlags, ReadsAfterTheBlockKeepTheLastWritesWhole) {
    Block blk(6, kExactStatus | kExactMac, 0);
    for (int k = 0; k < 6; k++) blk.pair(k).sFlag.update = 1;
    assignFlagInstances(*blk.s);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(blk.pair(k).sFlag.updateNonSticky, k >= 2 ? 1 : 0) << k;
        EXPECT_EQ(blk.pair(k).mFlag.update, k >= 2 ? 1 : 0) << k;
    }
}

TEST(VuRecFlags, FssetLeavesOnlyTheLastEarlierUpdate) {
    Block blk(3, 0, 0);
    blk.pair(0).sFlag.update = 1;
    blk.pair(1).sFlag.update = 1;
    blk.pair(2).lower.isFsset = true;
    const FlagTimeline tl = assignFlagInstances(*blk.s);
    EXPECT_EQ(blk.pair(0).sFlag.update, 0);
    EXPECT_EQ(blk.pair(1).sFlag.update, 1);
    EXPECT_EQ(blk.pair(1).sFlag.updateNonSticky, 1);
    // The instances were handed out before FSSET was reached: only the emitted writes change.
    EXPECT_EQ(tl.status[0], 4);
    EXPECT_EQ(tl.status[1], 5);
    EXPECT_EQ(tl.status[2], 6);
    EXPECT_EQ(blk.endSlots(), 3 << 2);
}

}  // namespace
