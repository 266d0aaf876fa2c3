#pragma once
// A lock-free queue from any number of producers to one consumer, carrying ready frames and segments
// from the thread that makes them to the one that hands them to the guest.

#include "common/Console.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace Sessions {

template <typename T>
class GuestQueue {
public:
    GuestQueue() : head(new Node), tail(head.load()) {}
    ~GuestQueue() {
        if (head.load() != tail) {
            LogError("DEV9: Queue not empty");
            while (Pop()) {}
        }
        delete tail;
    }
    GuestQueue(const GuestQueue&) = delete;
    GuestQueue& operator=(const GuestQueue&) = delete;

    // Any thread.
    void Push(T entry) {
        Node* fresh = new Node;
        Node* node = head.exchange(fresh, std::memory_order_acq_rel);
        node->entry = std::move(entry);
        node->next = fresh;
        node->ready.store(true, std::memory_order_release);
    }

    // The consumer only.
    std::optional<T> Pop() {
        if (!tail->ready.load(std::memory_order_acquire)) return std::nullopt;
        Node* old = tail;
        tail = old->next;
        std::optional<T> entry(std::move(old->entry));
        delete old;
        return entry;
    }

    // The consumer, before the queue goes: every entry out, also one whose push is still in progress.
    template <typename Fn>
    void Drain(Fn&& each) {
        for (;;) {
            while (auto e = Pop()) each(std::move(*e));
            if (head.load() == tail) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    struct Node {
        std::atomic<bool> ready{false};
        Node* next = nullptr;
        T entry{};
    };
    std::atomic<Node*> head;
    Node* tail;
};

} // namespace Sessions
