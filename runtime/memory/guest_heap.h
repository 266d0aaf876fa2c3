// Guest memory the runtime hands out itself: a first-fit heap below 1 MiB for buffers of host-side SDK calls
// (its block list holds the first window, then the second), the kernel heap range the game declares, and the stacks of host-initiated guest calls.
#pragma once

#include "runtime/base/guest_memory_map.h"

#include <cstdint>
#include <mutex>
#include <vector>

inline constexpr uint32_t kGuestHeapBase = 0xF1000;
inline constexpr uint32_t kGuestHeapSize = 0xF000;
// A second window, served only after the first: 60 KiB cannot hold a font's glyphs, kerning table and texture
// upload. Games load from 1 MiB on and the runtime's own tables end below 0x20000.
inline constexpr uint32_t kGuestHeapOverflowBase = 0x20000;
inline constexpr uint32_t kGuestHeapOverflowSize = 0x60000;
inline constexpr uint32_t kInvocationStackFloor = 0x80000;
inline constexpr uint32_t kInvocationStackTop = 0xC0000;

class GuestHeap {
public:
    // rdram may be null; copies and clears then skip guest memory.
    uint32_t allocate(uint32_t size, uint32_t alignment);
    uint32_t allocateZeroed(uint8_t* rdram, uint32_t count, uint32_t size, uint32_t alignment);
    uint32_t reallocate(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t alignment);
    void release(uint32_t address);
    void reset();

    void setKernelRange(uint32_t start, uint32_t end);
    uint32_t kernelEnd();
    uint32_t kernelStart();

    uint32_t allocInvocationStack(uint32_t size, uint32_t alignment);

    struct Block {
        uint32_t address;
        uint32_t size;
        bool free;
    };
    std::vector<Block> blocks();

private:
    void setUpLocked();
    uint32_t allocateLocked(uint32_t size, uint32_t alignment);
    void releaseLocked(uint32_t address);
    void mergeLocked();

    std::mutex mutex_;
    std::vector<Block> blocks_;
    bool setUp_ = false;
    uint32_t kernelStart_ = 0x100000;
    uint32_t kernelEnd_ = kRdramSize;

    std::mutex stackMutex_;
    uint32_t stackTop_ = kInvocationStackTop;
};
