#pragma once
// A growing ring allocator for per-draw data: one thread allocates, any thread frees. A ring lives while
// the heap or any block in it holds a reference.

#include "common/Types.h"

#include <atomic>
#include <cstddef>

class GSRingHeap {
public:
    struct alignas(64) Ring {
        std::atomic<u64> refs;  // 1 for the heap plus the bytes of the live blocks
        std::atomic<u64> usage; // four 16-bit counters, one per quarter
        u64 size;
        u64 next;
        s32 shift; // log2 of a quarter's size
    };
    static constexpr u64 kHeaderSize = 64;
    static_assert(sizeof(Ring) == kHeaderSize);

    GSRingHeap();
    ~GSRingHeap();
    GSRingHeap(const GSRingHeap&) = delete;
    GSRingHeap& operator=(const GSRingHeap&) = delete;

    static Ring* Create();
    static void Release(Ring* ring);
    // A block of size bytes aligned to align_mask + 1 (at most 64), with prefix bytes before it; returns the prefix's start.
    void* Allocate(size_t size, size_t align_mask, size_t prefix);
    // size is the prefix plus the block, as allocated.
    static void Free(void* block, size_t size);

    const Ring* current() const { return m_ring; }

private:
    static Ring* CreateRing(s32 shift);
    void* TryAllocate(Ring* q, size_t size, size_t align_mask, size_t prefix);
    Ring* m_ring;
};
