// The hand-over queue between the stand-in guest's driver and its kernel thread.
#include "tests/core/DEV9/dev9_frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using dev9_test::FrameQueue;

// The frame numbered `i`: its size and every byte follow from the number.
u16 size_of(u32 i) { return static_cast<u16>(1 + (i * 37) % 1514); }
// The value wraps at 256. In the threaded test frame 8 lands in the slot frame 0 had, and its
// first byte is 56 where that one's was 0, so leftovers of an earlier frame are noticed.
u8 byte_of(u32 i, u32 at) { return static_cast<u8>(i * 7 + at); }

TEST(Dev9FrameQueue, FramesArriveWholeAndInOrderAcrossThreads) {
    FrameQueue q(8);
    constexpr u32 kFrames = 200000;
    std::thread producer([&] {
        for (u32 i = 0; i < kFrames; ++i) {
            FrameQueue::Slot* s = q.BackWhenRoom([] { return false; });
            s->size = size_of(i);
            for (u32 at = 0; at < s->size; ++at) s->data[at] = byte_of(i, at);
            q.Push();
        }
    });
    u32 bad = 0;
    // The number advances only after a Pop, so an empty queue means another look for the same
    // frame.
    for (u32 i = 0; i < kFrames;) {
        const FrameQueue::Slot* s = q.Front();
        if (!s) continue;
        if (s->size != size_of(i)) ++bad;
        // The second bound keeps a wrong size from taking the read past the slot's 2048 bytes.
        for (u32 at = 0; at < s->size && at < sizeof s->data; ++at)
            if (s->data[at] != byte_of(i, at)) {
                ++bad;
                break;
            }
        q.Pop();
        ++i;
    }
    producer.join();
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(q.Front(), nullptr);
}

TEST(Dev9FrameQueue, AFullQueueGivesNoSlotUntilItsOldestIsTaken) {
    FrameQueue q(4);
    for (u16 i = 1; i <= 4; ++i) {
        FrameQueue::Slot* s = q.Back();
        ASSERT_NE(s, nullptr) << i;
        s->size = i;
        q.Push();
    }
    EXPECT_EQ(q.Back(), nullptr);
    ASSERT_NE(q.Front(), nullptr);
    EXPECT_EQ(q.Front()->size, 1);
    q.Pop();
    // Tail is 4 and head now 1: Back reads head afresh, finds 4 - 1 = 3 within the mask of 3, and
    // gives slot 4 & 3 = 0 again.
    FrameQueue::Slot* s = q.Back();
    ASSERT_NE(s, nullptr);
    s->size = 5;
    q.Push();
    EXPECT_EQ(q.Back(), nullptr);
    for (u16 want = 2; want <= 5; ++want) {
        ASSERT_NE(q.Front(), nullptr) << want;
        EXPECT_EQ(q.Front()->size, want);
        q.Pop();
    }
    EXPECT_EQ(q.Front(), nullptr);
}

// A producer waiting for room on a full queue gives up once stopped, and leaves the queue as it was.
TEST(Dev9FrameQueue, AProducerWaitingOnAFullQueueReturnsWhenStopped) {
    FrameQueue q(2);
    for (u16 i = 1; i <= 2; ++i) {
        q.Back()->size = i;
        q.Push();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    FrameQueue::Slot none;
    // A start value other than null, so that the null expected below can only come from
    // BackWhenRoom.
    FrameQueue::Slot* got = &none;
    std::thread producer([&] {
        got = q.BackWhenRoom([&] {
            asked.fetch_add(1);
            return stop.load();
        });
    });
    while (asked.load() < 3) std::this_thread::yield();
    // By now the producer was refused a slot at least three times, so it is stopped while waiting,
    // not before.
    stop = true;
    producer.join();
    EXPECT_EQ(got, nullptr);
    ASSERT_NE(q.Front(), nullptr);
    EXPECT_EQ(q.Front()->size, 1);
}

} // namespace
