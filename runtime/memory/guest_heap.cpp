/*
 * Manages guest memory through a host-side block list, so no bookkeeping lies in guest memory
 * itself. Blocks stay in address order within each range, are split on allocation and joined again
 * on release. Functions ending in Locked expect mutex_ to be held, and the public ones take it.
 * Invocation stacks are separate: they are carved downward from their own region under stackMutex_
 * and come back only through reset().
 */
#include "runtime/memory/guest_heap.h"

#include "runtime/base/guest_memory_map.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The largest size round16 can take: 0xFFFFFFF1 plus 15 would wrap to 0.
constexpr uint32_t kMaxRequest = 0xFFFFFFF0;

// Anything up to 16 or not a power of two becomes 16: 24 gives 16, 64 stays 64. The mask
// arithmetic of the callers needs a power of two.
uint32_t effective_alignment(uint32_t alignment) {
    return (alignment > 16 && (alignment & (alignment - 1)) == 0) ? alignment : 16;
}

uint32_t round16(uint32_t size) {
    return (size + 15) & ~15u;
}

bool in_rdram(uint32_t address, uint64_t size) {
    return (address & 0x1FFFFFF) + size <= kRdramSize;
}

} // namespace

// Builds the two free ranges on first use and again after reset(), which only empties the list.
void GuestHeap::setUpLocked() {
    if (setUp_) return;
    blocks_.clear();
    blocks_.push_back({kGuestHeapBase, kGuestHeapSize, true});
    blocks_.push_back({kGuestHeapOverflowBase, kGuestHeapOverflowSize, true});
    setUp_ = true;
}

void GuestHeap::reset() {
    std::lock_guard lock(mutex_);
    blocks_.clear();
    setUp_ = false;
    kernelStart_ = 0x100000;
    kernelEnd_ = kRdramSize;
    // This is the one place that holds both locks; the other functions take only one of them.
    std::lock_guard stackLock(stackMutex_);
    stackTop_ = kInvocationStackTop;
}

// First fit: takes the first free block that can hold the rounded size at the alignment, and
// returns 0 if none can. Block 0x100010 of size 0x1000, asked for 0x20 bytes at alignment 64,
// splits into 0x30 free, 0x20 used at 0x100040 and 0xFB0 free.
uint32_t GuestHeap::allocateLocked(uint32_t size, uint32_t alignment) {
    if (size == 0 || size > kMaxRequest) return 0;
    size = round16(size);
    const uint64_t align = effective_alignment(alignment);
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const Block b = blocks_[i];
        if (!b.free) continue;
        const uint64_t aligned = (uint64_t{b.address} + align - 1) & ~(align - 1);
        if (aligned > 0xFFFFFFFFull) continue;
        if (aligned + size > uint64_t{b.address} + b.size) continue;
        std::vector<Block> parts;
        if (aligned > b.address)
            parts.push_back({b.address, static_cast<uint32_t>(aligned - b.address), true});
        parts.push_back({static_cast<uint32_t>(aligned), size, false});
        const uint64_t rest = uint64_t{b.address} + b.size - aligned - size;
        if (rest) parts.push_back({static_cast<uint32_t>(aligned + size), static_cast<uint32_t>(rest), true});
        blocks_.erase(blocks_.begin() + static_cast<long>(i));
        blocks_.insert(blocks_.begin() + static_cast<long>(i), parts.begin(), parts.end());
        return static_cast<uint32_t>(aligned);
    }
    return 0;
}

void GuestHeap::mergeLocked() {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i + 1 < blocks_.size(); ++i) {
            Block& a = blocks_[i];
            const Block& b = blocks_[i + 1];
            // Only blocks that touch are joined, so a gap between the two ranges stays a border.
            if (a.free && b.free && uint64_t{a.address} + a.size == b.address) {
                a.size += b.size;
                blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
                merged = true;
                // The erase invalidates the references a and b, so the scan starts over.
                break;
            }
        }
    }
}

void GuestHeap::releaseLocked(uint32_t address) {
    const uint32_t a = address & 0x1FFFFFF;
    for (Block& b : blocks_) {
        // Only the exact start of a used block matches; an inner address or a second release does
        // nothing.
        if (!b.free && b.address == a) {
            b.free = true;
            mergeLocked();
            return;
        }
    }
}

uint32_t GuestHeap::allocate(uint32_t size, uint32_t alignment) {
    std::lock_guard lock(mutex_);
    setUpLocked();
    return allocateLocked(size, alignment);
}

uint32_t GuestHeap::allocateZeroed(uint8_t* rdram, uint32_t count, uint32_t size, uint32_t alignment) {
    if (count == 0 || size == 0) return 0;
    // The product is formed in 64 bits, so 0x10000 times 0x10000 is refused instead of wrapping to
    // 0.
    const uint64_t total = uint64_t{count} * size;
    if (total > 0xFFFFFFFFull) return 0;
    const uint32_t address = allocate(static_cast<uint32_t>(total), alignment);
    if (address && rdram && in_rdram(address, total)) std::memset(rdram + (address & 0x1FFFFFF), 0, total);
    return address;
}

void GuestHeap::release(uint32_t address) {
    if (address == 0) return;
    std::lock_guard lock(mutex_);
    setUpLocked();
    releaseLocked(address);
}

// Tries to keep the block in place and moves it only when the next block cannot supply the growth.
// A return of 0 for a nonzero size means failure and leaves the old block as it was. The alignment
// counts only for a new or moved block.
uint32_t GuestHeap::reallocate(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t alignment) {
    if (address == 0) return allocate(size, alignment);
    if (size == 0) {
        release(address);
        return 0;
    }
    if (size > kMaxRequest) return 0;
    // Locked only now, because allocate and release above take the same mutex themselves.
    std::lock_guard lock(mutex_);
    setUpLocked();
    const uint32_t a = address & 0x1FFFFFF;
    size_t i = 0;
    while (i < blocks_.size() && (blocks_[i].free || blocks_[i].address != a))
        ++i;
    if (i == blocks_.size()) return 0;
    const uint32_t n = blocks_[i].size;
    const uint32_t d = round16(size);
    if (d > n) {
        if (i + 1 < blocks_.size()) {
            Block& next = blocks_[i + 1];
            if (next.free && next.address == blocks_[i].address + n && uint64_t{n} + next.size >= d) {
                // Growing from 0x20 to 0x40 into a free neighbour of 0x30 takes 0x20 of it and
                // leaves 0x10.
                const uint32_t grow = d - n;
                blocks_[i].size = d;
                if (next.size == grow) {
                    blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
                } else {
                    next.address += grow;
                    next.size -= grow;
                }
                return address;
            }
        }
        // The old block is released only after the copy, so its bytes stay reserved until then and
        // survive a failed allocation.
        const uint32_t moved = allocateLocked(size, alignment);
        if (moved == 0) return 0;
        const uint32_t copy = std::min(n, size);
        if (rdram && in_rdram(a, copy) && in_rdram(moved, copy))
            std::memmove(rdram + (moved & 0x1FFFFFF), rdram + a, copy);
        releaseLocked(a);
        return moved;
    }
    if (d < n) {
        blocks_[i].size = d;
        blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, Block{a + d, n - d, true});
        mergeLocked();
    }
    return address;
}

void GuestHeap::setKernelRange(uint32_t start, uint32_t end) {
    std::lock_guard lock(mutex_);
    kernelStart_ = start;
    // An end below start gives an empty range instead of a negative one.
    kernelEnd_ = std::max(start, end);
}

uint32_t GuestHeap::kernelEnd() {
    std::lock_guard lock(mutex_);
    return kernelEnd_;
}

uint32_t GuestHeap::kernelStart() {
    std::lock_guard lock(mutex_);
    return kernelStart_;
}

std::vector<GuestHeap::Block> GuestHeap::blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

// Lowers stackTop_ by the request and returns an address 16 bytes below the old top, not the base
// of the stack. From an aligned top T, 0x4000 bytes at alignment 16 move the top to T - 0x4000 and
// return T - 16.
uint32_t GuestHeap::allocInvocationStack(uint32_t size, uint32_t alignment) {
    if (size == 0) return 0;
    // An oversized request becomes a value no top can exceed, so it fails below instead of
    // wrapping in round16.
    const uint64_t asked = size > kMaxRequest ? 0xFFFFFFFFull : round16(size);
    const uint64_t align = effective_alignment(alignment);
    std::lock_guard lock(stackMutex_);
    const uint64_t top = stackTop_ & ~15u;
    if (asked < top) {
        const uint64_t next = (top - asked) & ~(align - 1);
        if (next < top && next >= kInvocationStackFloor) {
            stackTop_ = static_cast<uint32_t>(next);
            return static_cast<uint32_t>(top - 16);
        }
    }
    static std::atomic<int> reported{0};
    // Only the first eight failures in the process are printed; later ones just return 0.
    if (reported.fetch_add(1) < 8) {
        std::fprintf(
            stderr,
            "[kiroRuntime] invocation stacks exhausted: asked 0x%llx bytes with 0x%x left in the region "
            "0x%x-0x%x (at most %d stacks of 0x%x bytes, never freed)\n",
            static_cast<unsigned long long>(asked), stackTop_ - kInvocationStackFloor, kInvocationStackFloor,
            kInvocationStackTop, 16, 0x4000);
    }
    return 0;
}
