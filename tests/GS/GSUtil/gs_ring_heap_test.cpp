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

// A ring outlives its heap while a block in it is alive, and frees may come from another thread: each ring
// counts exactly the bytes of its live blocks once the heap is gone, every block keeps what was written to
// it, and the last block's free is the one that ends its ring.
TEST(GSRingHeap, BlocksOutliveTheHeapAndFreeOnAnyThread) {
    constexpr size_t kSize = 900, kPrefix = 16, kHeld = kSize + kPrefix + 8;
    struct Block {
        u8* p;
        const GSRingHeap::Ring* ring;
        u8 fill;
    };
    std::vector<Block> blocks;
    {
        GSRingHeap heap;
        for (int i = 0; i < 200; ++i) {
            u8* p = static_cast<u8*>(heap.Allocate(kSize, 7, kPrefix));
            std::memset(p, i, kSize + kPrefix);
            blocks.push_back({p, heap.current(), u8(i)});
        }
    }
    // The rings in the order they were made, and each one's blocks.
    std::vector<std::pair<const GSRingHeap::Ring*, std::vector<Block>>> rings;
    for (const Block& b : blocks) {
        if (rings.empty() || rings.back().first != b.ring) rings.push_back({b.ring, {}});
        rings.back().second.push_back(b);
    }
    ASSERT_GT(rings.size(), 1u) << "the heap grew past its first ring";
    const auto intact = [&](const Block& b) {
        for (size_t i = 0; i < kSize + kPrefix; ++i)
            if (b.p[i] != b.fill) return false;
        return true;
    };
    for (const auto& [ring, in_it] : rings) {
        EXPECT_EQ(ring->refs.load(), kHeld * in_it.size());
        for (const Block& b : in_it)
            EXPECT_TRUE(intact(b)) << int(b.fill);
    }
    // All but the last block of each ring go on another thread: the rings live on with one block each.
    std::thread([&] {
        for (const auto& [ring, in_it] : rings)
            for (size_t i = 0; i + 1 < in_it.size(); ++i)
                GSRingHeap::Free(in_it[i].p, kSize + kPrefix);
    }).join();
    for (const auto& [ring, in_it] : rings) {
        EXPECT_EQ(ring->refs.load(), kHeld);
        EXPECT_NE(ring->usage.load(), 0u);
        EXPECT_TRUE(intact(in_it.back())) << int(in_it.back().fill);
    }
    std::thread([&] {
        for (const auto& [ring, in_it] : rings) {
            std::memset(in_it.back().p, 1, kSize + kPrefix);
            GSRingHeap::Free(in_it.back().p, kSize + kPrefix);
        }
    }).join();
}

} // namespace
