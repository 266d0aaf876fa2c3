// A bounded hand-over of frames from one thread to one other, as a driver's ring between its interrupt
// side and its stack: fixed slots made once, no lock, and each side reads the other's index only when the
// one it saw last says full or empty.
#pragma once

#include "common/Types.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <thread>

namespace dev9_test {

class FrameQueue {
public:
    struct Slot {
        // 0 marks no frame: the producer's note that a run of frames ended there.
        u16 size = 0;
        alignas(64) u8 data[2048];
    };

    // `slots` is a power of two.
    explicit FrameQueue(size_t slots) : mask(slots - 1), ring(std::make_unique<Slot[]>(slots)) {}

    // The producer's next slot to fill, or null while the queue is full.
    Slot* Back() {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (t - seenHead > mask) {
            seenHead = head.load(std::memory_order_acquire);
            if (t - seenHead > mask) return nullptr;
        }
        return &ring[t & mask];
    }
    // The same, waiting while the queue is full; null once `stopped()` holds.
    template <typename Stopped>
    Slot* BackWhenRoom(Stopped stopped) {
        for (;;) {
            if (Slot* s = Back()) return s;
            if (stopped()) return nullptr;
            std::this_thread::yield();
        }
    }
    // Hands the slot Back gave over to the consumer.
    void Push() { tail.store(tail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // The consumer's oldest slot, or null while the queue is empty.
    const Slot* Front() {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == seenTail) {
            seenTail = tail.load(std::memory_order_acquire);
            if (h == seenTail) return nullptr;
        }
        return &ring[h & mask];
    }
    // Gives the slot Front gave back to the producer.
    void Pop() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    const size_t mask;
    std::unique_ptr<Slot[]> ring;
    // Each side's index and its copy of the other's on lines of their own.
    alignas(64) std::atomic<size_t> tail{0};
    size_t seenHead = 0;
    alignas(64) std::atomic<size_t> head{0};
    size_t seenTail = 0;
};

} // namespace dev9_test
