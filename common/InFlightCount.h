#pragma once
// A count of bytes handed from one thread to another and not yet done with: the handing side and the
// finishing side each keep a running total of their own, on a line of their own, and the count in flight
// is the difference. Each side's step is then a plain store to its own line, where one shared counter took
// a locked add on a line the other side had just written.
//
// One thread adds at a time and one thread finishes; a change of the adding thread must pass through a
// wait that orders the two (as a change of the VU1 thread's mode does).

#include "common/Types.h"

#include <atomic>

class InFlightCount {
public:
    void Add(s32 bytes) { added.store(added.load(std::memory_order_relaxed) + static_cast<u32>(bytes), std::memory_order_release); }
    void Done(s32 bytes) { done.store(done.load(std::memory_order_relaxed) + static_cast<u32>(bytes), std::memory_order_release); }
    // Zero once everything added before the look is done. The finishing side's total is read first: it
    // never passes the adding side's, so the difference never shows less than is in flight.
    s32 load() const {
        const u32 d = done.load(std::memory_order_acquire);
        return static_cast<s32>(added.load(std::memory_order_acquire) - d);
    }
    // Nothing in flight, with both sides at rest (a reset or a state load).
    void Clear() {
        added.store(0, std::memory_order_relaxed);
        done.store(0, std::memory_order_release);
    }

private:
    alignas(64) std::atomic<u32> added{0};
    alignas(64) std::atomic<u32> done{0};
};
