#include "GS/GSUtil/GSRingHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(GSRingHeap, FreshRingAndGrowth) {
    GSRingHeap heap;
    const GSRingHeap::Ring* r = heap.current();
    EXPECT_EQ(r->size, 64u * 1024);
    EXPECT_EQ(r->shift, 14);
    EXPECT_EQ(r->refs.load(), 1u);
    EXPECT_EQ(r->next, 64u);
    void* big = heap.Allocate(100 * 1024, 31, 0);
    EXPECT_EQ(heap.current()->size, 256u * 1024);
    EXPECT_EQ(heap.current()->shift, 16);
    std::memset(big, 0xAB, 100 * 1024);
    GSRingHeap::Free(big, 100 * 1024);
    EXPECT_EQ(heap.current()->refs.load(), 1u);
}

TEST(GSRingHeap, AlignmentPrefixAndReferences) {
    struct Case {
        size_t size, align_mask, prefix;
    };
    const Case cases[] = {{1, 0, 0}, {100, 15, 0}, {256, 31, 8}, {1000, 63, 24}, {7, 3, 5}};
    GSRingHeap heap;
    std::vector<std::pair<u8*, size_t>> blocks;
    u64 bytes = 0;
    for (const Case& c : cases) {
        u8* p = static_cast<u8*>(heap.Allocate(c.size, c.align_mask, c.prefix));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p + c.prefix) & c.align_mask, 0u) << c.size;
        std::memset(p, 0x5A, c.prefix + c.size);
        blocks.push_back({p, c.prefix + c.size});
        bytes += c.size + c.prefix + 8;
    }
    EXPECT_EQ(heap.current()->refs.load(), 1 + bytes);
    for (auto [p, n] : blocks) GSRingHeap::Free(p, n);
    EXPECT_EQ(heap.current()->refs.load(), 1u);
    EXPECT_EQ(heap.current()->usage.load(), 0u);
}

// Blocks freed behind the allocation point let the ring wrap in place; blocks kept alive make it grow.
TEST(GSRingHeap, WrapsWhenFreedGrowsWhenFull) {
    struct Case {
        size_t live; // blocks kept alive at once
        bool grows;
    };
    const Case cases[] = {{1, false}, {3, false}, {16, true}};
    for (const Case& c : cases) {
        GSRingHeap heap;
        std::deque<void*> live;
        for (int i = 0; i < 64; ++i) {
            live.push_back(heap.Allocate(4000, 15, 0));
            std::memset(live.back(), i, 4000);
            if (live.size() > c.live) {
                GSRingHeap::Free(live.front(), 4000);
                live.pop_front();
            }
        }
        EXPECT_EQ(heap.current()->size > 64u * 1024, c.grows) << c.live;
        for (void* p : live) GSRingHeap::Free(p, 4000);
    }
}

// A ring outlives its heap while a block in it is alive, and frees may come from another thread.
TEST(GSRingHeap, BlocksOutliveTheHeapAndFreeOnAnyThread) {
    std::vector<void*> blocks;
    {
        GSRingHeap heap;
        for (int i = 0; i < 200; ++i) blocks.push_back(heap.Allocate(900, 7, 16));
    }
    std::thread other([&] {
        for (void* p : blocks) {
            std::memset(p, 1, 916);
            GSRingHeap::Free(p, 916);
        }
    });
    other.join();
}

} // namespace
