/*
 * Drives FrameInputTable directly, without sockets, through local inputs, remote inputs and
 * whole-frame relays. A local input lands delay frames after the frame it was submitted on, while
 * a remote one lands on the frame it names. complete() then seals a frame, either from a given
 * array or, with nullptr, from what its slot has gathered. The inputs differ in their buttons
 * value, so reading one back shows which write won.
 */
#include "net/frames/frame_input_table.h"

#include <gtest/gtest.h>

namespace {

using namespace qor_net;

NetInput pad(uint16_t buttons) {
    NetInput x;
    x.buttons = buttons;
    return x;
}

// The local index is limited to 0..3 whatever the player count: {1, 4, 11} gives 2 players, local
// index 3 and delay 10.
TEST(FrameInputTable, ConstructionClampsItsSettings) {
    const struct {
        int players, local, delay;
        int want_players, want_local;
        uint32_t want_delay;
    } cases[] = {
        {5, -1, 0, 4, 0, 1}, {1, 4, 11, 2, 3, 10}, {3, 2, 3, 3, 2, 3},
    };
    for (const auto& c : cases) {
        const FrameInputTable t(c.players, c.local, c.delay);
        EXPECT_EQ(t.players(), c.want_players);
        EXPECT_EQ(t.localPlayer(), c.want_local);
        EXPECT_EQ(t.delay(), c.want_delay);
        EXPECT_EQ(t.confirmedFrame(), c.want_delay);
    }
}

TEST(FrameInputTable, FramesUpToTheDelayAreCompleteAndNeutral) {
    FrameInputTable t(2, 0, 3);
    // Submitted on frame 10 with delay 3, the input belongs to frame 13, which is the value
    // returned.
    EXPECT_EQ(t.submitLocal(10, pad(1)), 13u);
    for (uint32_t f = 0; f <= 3; ++f) {
        EXPECT_TRUE(t.isComplete(f));
        EXPECT_TRUE(t.isReady(f));
        EXPECT_EQ(t.missingMask(f), 0);
        for (int p = 0; p < 2; ++p) EXPECT_EQ(t.input(f, p), neutral_input());
    }
    // Frame 3 equals the delay and so is already sealed as neutral; a late remote input must not
    // alter it.
    t.setRemote(1, 3, pad(2));
    EXPECT_EQ(t.input(3, 1), neutral_input());
}

TEST(FrameInputTable, TheFirstInputForAPlayerAndFrameStays) {
    FrameInputTable t(2, 0, 1);
    t.submitLocal(4, pad(10));
    t.submitLocal(4, pad(11));
    t.setRemote(1, 5, pad(20));
    t.setRemote(1, 5, pad(21));
    ASSERT_TRUE(t.isReady(5));
    // With nullptr the frame is sealed from its slot, which kept buttons 10 and 20, the first
    // write for each player.
    t.complete(5, nullptr);
    EXPECT_EQ(t.input(5, 0), pad(10));
    EXPECT_EQ(t.input(5, 1), pad(20));
    // A complete frame never changes, not even through a relay.
    const NetInput other[2] = {pad(1), pad(2)};
    t.complete(5, other);
    EXPECT_EQ(t.input(5, 1), pad(20));
}

TEST(FrameInputTable, TheConfirmedFrameAdvancesOverEveryCompleteRun) {
    FrameInputTable t(2, 0, 4);
    const NetInput both[2] = {pad(1), pad(2)};
    // Frame 6 is complete while 5 is still open, so the confirmed frame stays at 4. Completing 5
    // closes the gap and moves it over both, to 6.
    t.complete(6, both);
    EXPECT_EQ(t.confirmedFrame(), 4u);
    EXPECT_EQ(t.input(6, 1), pad(2));
    t.complete(5, both);
    EXPECT_EQ(t.confirmedFrame(), 6u);
}

TEST(FrameInputTable, CompletingFromTheSlotNeedsEveryPlayer) {
    FrameInputTable t(3, 0, 1);
    t.submitLocal(1, pad(1));
    t.setRemote(1, 2, pad(2));
    EXPECT_FALSE(t.isReady(2));
    // Bit p stands for player p: 0 and 1 have arrived, so only bit 2 is set.
    EXPECT_EQ(t.missingMask(2), 0b100);
    t.complete(2, nullptr);
    EXPECT_FALSE(t.isComplete(2));
    // Player 0's input is stored, but it reads as neutral until the frame is complete.
    EXPECT_EQ(t.input(2, 0), neutral_input());
    t.setRemote(2, 2, pad(3));
    t.complete(2, nullptr);
    EXPECT_TRUE(t.isComplete(2));
    EXPECT_EQ(t.missingMask(2), 0);
    EXPECT_EQ(t.missingMask(9), 0b111);
}

TEST(FrameInputTable, RemoteInputsOutsideTheStoredRangeAreIgnored) {
    FrameInputTable t(2, 0, 2);
    t.discardBelow(50);
    const struct {
        const char* name;
        int player;
        uint32_t frame;
    } ignored[] = {
        {"below the floor", 1, 49},
        {"at the delay", 1, 2},
        {"player beyond the count", 2, 60},
        {"negative player", -1, 60},
        {"far future", 1, 2 + FrameInputTable::kMaxFramesAhead + 1},
        {"last frame number", 1, 0xFFFFFFFFu},
    };
    for (const auto& c : ignored) {
        t.setRemote(c.player, c.frame, pad(7));
        EXPECT_EQ(t.storedFrames(), 0u) << c.name;
    }
    // The furthest frame accepted is kMaxFramesAhead past 2, the delay; raising the floor to 50
    // did not move that limit.
    t.setRemote(1, 2 + FrameInputTable::kMaxFramesAhead, pad(7));
    EXPECT_EQ(t.storedFrames(), 1u);
}

TEST(FrameInputTable, AHostilePeerCannotGrowTheTable) {
    FrameInputTable t(4, 0, 2);
    const NetInput all[4] = {};
    for (uint32_t f = 3; f < 1'000'000; f += 97) {
        t.setRemote(1, f, pad(1));
        t.complete(f + 1, all);
    }
    // Each pass touches two frames, f and f + 1, and at most kMaxFramesAhead / 97 + 1 values of f
    // fit in the accepted window. Frame 3 is never completed, so the window does not advance.
    EXPECT_LE(t.storedFrames(), 2 * (FrameInputTable::kMaxFramesAhead / 97 + 1));
}

TEST(FrameInputTable, UnacknowledgedInputsAreTheLowestPendingFrames) {
    FrameInputTable t(2, 1, 2);
    // With delay 2, submissions 1 to 20 land on frames 3 to 22. The lowest 16 are 3 to 18, and
    // frame 18 holds the input submitted on 16.
    for (uint32_t b = 1; b <= 20; ++b) t.submitLocal(b, pad(uint16_t(b)));
    auto pending = t.unacknowledged(16);
    ASSERT_EQ(pending.size(), 16u);
    EXPECT_EQ(pending.front().first, 3u);
    EXPECT_EQ(pending.back().first, 18u);
    EXPECT_EQ(pending.back().second, pad(16));
    t.acknowledge(10);
    pending = t.unacknowledged(16);
    ASSERT_EQ(pending.size(), 12u);
    EXPECT_EQ(pending.front().first, 11u);
    t.acknowledge(5); // never goes back
    EXPECT_EQ(t.unacknowledged(16).size(), 12u);
}

TEST(FrameInputTable, DiscardForgetsOldFramesOnly) {
    FrameInputTable t(2, 0, 1);
    const NetInput both[2] = {pad(1), pad(2)};
    for (uint32_t f = 2; f <= 10; ++f) t.complete(f, both);
    EXPECT_EQ(t.confirmedFrame(), 10u);
    t.discardBelow(6);
    EXPECT_EQ(t.storedFrames(), 5u);
    // Of frames 2 to 10 only 6 to 10 remain, and a discarded frame reads as neutral again.
    EXPECT_EQ(t.input(5, 1), neutral_input());
    EXPECT_EQ(t.input(6, 1), pad(2));
    t.discardBelow(3); // the floor never goes back
    t.setRemote(1, 4, pad(9));
    EXPECT_EQ(t.storedFrames(), 5u);
}

} // namespace
