// A numbered copy of the kernel's state for readers on other threads.
#pragma once

#include <cstdint>
#include <vector>

struct EeKernelSnapshot {
    struct Thread {
        uint32_t id;
        // Taken from the innermost nested call, so this gp can differ from threadGp, which comes
        // from the thread's record.
        uint32_t pc, ra, sp, gp;
        uint32_t entry, stack, stackSize, threadGp;
        int32_t initialPriority, currentPriority;
        // state and waitKind hold the numeric values of EeThreadState and EeWaitKind.
        uint8_t state;
        uint8_t waitKind;
        uint32_t waitObject;
        uint32_t suspendCount, wakeupCount;
        uint32_t continuations;
    };
    struct Semaphore {
        uint32_t id, count, maxCount, waiters;
    };
    struct EventFlag {
        uint32_t id, bits, initialPattern, attributes, waiters;
    };

    // Rises by one per publication, so a reader can tell a new copy from one already seen.
    uint64_t sequence = 0;
    uint64_t cycles = 0, sliceEnd = 0, nextTimedCycle = 0;
    uint32_t currentThread = 0;
    std::vector<Thread> threads;
    std::vector<Semaphore> semaphores;
    std::vector<EventFlag> eventFlags;
};
