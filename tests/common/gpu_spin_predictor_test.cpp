/*
 * Feeds a predictor hand-made frames of command buffers with known GPU times and checks how many
 * cycles it says to spin after a submission. SpinCompleted supplies the cycles per time unit,
 * CommandBufferCompleted the times, and NextFrame closes the recorded frame so that it can serve
 * as the reference for later submissions. Submissions and syncs move a position through that
 * reference, so the order of calls is part of what is tested.
 */
#include "common/GPUSpinPredictor.h"

#include <gtest/gtest.h>

namespace {

// Frame 0 holds two command buffers of ten commands: GPU times [0, 100] and [next_begin, next_begin + 100].
GPUSpinPredictor Calibrated(s32 next_begin) {
    GPUSpinPredictor p;
    p.SpinCompleted(1000, 0, 100); // 10 cycles per unit
    const u32 a = p.SubmitCommandBuffer(10).id;
    const u32 b = p.SubmitCommandBuffer(10).id;
    p.CommandBufferCompleted(a, 0, 100);
    p.CommandBufferCompleted(b, next_begin, next_begin + 100);
    p.NextFrame();
    return p;
}

TEST(GPUSpinPredictor, UncalibratedSpinsAndIds) {
    GPUSpinPredictor p;
    const auto first = p.SubmitCommandBuffer(5);
    const auto second = p.SubmitCommandBuffer(5);
    EXPECT_EQ(first.id, 0u);
    EXPECT_EQ(second.id, 1u);
    EXPECT_EQ(first.spin_cycles, 128u);
    // In the first frame the reference is the current frame: nothing is predicted, the position stays.
    EXPECT_EQ(p.ReferencePosition(), 0u);
    p.NextFrame();
    const auto next = p.SubmitCommandBuffer(5);
    // An id holds the frame slot from bit 28 up and the buffer's index below it, so the first
    // buffer of slot 1 is 1 << 28.
    EXPECT_EQ(next.id, 1u << 28);
    EXPECT_EQ(next.spin_cycles, 128u);
    EXPECT_EQ(p.ReferencePosition(), 1u);
}

TEST(GPUSpinPredictor, PredictsTheGapAfterTheMatchingBuffer) {
    struct Case {
        const char* name;
        s32 next_begin;
        s64 count;
        u32 spin;
    };
    const Case cases[] = {
        {"gap of 300 - (100 + 100/8)", 300, 10, 1880},
        {"counts within a factor of two", 300, 20, 1880},
        {"21 halved is not above 10", 300, 21, 1880},
        {"counts more than a factor of two apart", 300, 22, 0},
        {"gap swallowed by the margin", 105, 10, 0},
    };
    for (const Case& c : cases) {
        // A fresh predictor for each case, because a submission advances the reference position.
        // With a begin of 300 the gap is 300 - 112 = 188 units, at 10 cycles each 1880. With 105
        // it is 105 - 112, below zero, and the spin is 0.
        GPUSpinPredictor p = Calibrated(c.next_begin);
        EXPECT_EQ(p.SubmitCommandBuffer(c.count).spin_cycles, c.spin) << c.name;
        // The second buffer has no successor with times in either frame.
        EXPECT_EQ(p.SubmitCommandBuffer(10).spin_cycles, 0u) << c.name;
    }
}

TEST(GPUSpinPredictor, CompletionWithABadIdChangesNothing) {
    GPUSpinPredictor a = Calibrated(300);
    GPUSpinPredictor b = Calibrated(300);
    // The bits from 28 up give slot 3, but the slots run from 0 to 2.
    b.CommandBufferCompleted(0x30000000, 0, 50);
    // Slot 0 exists, but only indices 0 and 1 were submitted in it.
    b.CommandBufferCompleted(5, 0, 50);
    EXPECT_EQ(a.SubmitCommandBuffer(10).spin_cycles, b.SubmitCommandBuffer(10).spin_cycles);
}

TEST(GPUSpinPredictor, SyncMovesThePositionPastTheNextSync) {
    GPUSpinPredictor p;
    p.SubmitCommandBuffer(1);
    p.SubmitCommandBuffer(1);
    p.RecordSync();
    p.SubmitCommandBuffer(1);
    p.NextFrame();
    p.RecordSync();
    // A sync takes an entry of its own: the reference has buffers at 0 and 1, the sync at 2 and a
    // buffer at 3. The first sync of this frame therefore skips both buffers and lands on 3.
    EXPECT_EQ(p.ReferencePosition(), 3u);
    p.RecordSync();
    EXPECT_EQ(p.ReferencePosition(), 4u) << "no further sync: the end of the frame";
}

TEST(GPUSpinPredictor, ReferenceFollowsThePattern) {
    auto pattern_a = [](GPUSpinPredictor& p) {
        p.SubmitCommandBuffer(100);
        p.RecordSync();
        p.SubmitCommandBuffer(100);
    };
    auto pattern_b = [](GPUSpinPredictor& p) {
        for (int i = 0; i < 6; i++) p.SubmitCommandBuffer(3);
    };
    GPUSpinPredictor same;
    for (int frame = 0; frame < 4; frame++) {
        pattern_a(same);
        const u32 recorded = same.CurrentFrame();
        same.NextFrame();
        EXPECT_EQ(same.ReferenceFrame(), recorded) << frame;
    }
    GPUSpinPredictor alternating;
    pattern_a(alternating);
    alternating.NextFrame();
    pattern_b(alternating);
    alternating.NextFrame();
    pattern_a(alternating);
    // Adding 2 modulo 3 steps one slot back in the ring: the current slot is 2 here, so (2 + 2) %
    // 3 = 1, where the B frame was recorded.
    const u32 previous = (alternating.CurrentFrame() + 2) % 3;
    alternating.NextFrame();
    EXPECT_EQ(alternating.ReferenceFrame(), previous) << "the next frame will look like the B frame";
}

} // namespace
