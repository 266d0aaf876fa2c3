#pragma once
// Work handed to the thread that runs the virtual machine. The library has no such thread of its own, so
// a host (or a test) that boots the core installs a queue and drains it on its CPU thread; with none
// installed, Host::RunOnCPUThread refuses the work and nothing runs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Host {

class CPUThreadQueue {
public:
    CPUThreadQueue() = default;
    // Uninstalls itself; work still queued is dropped, and blocked posters learn that it never ran.
    ~CPUThreadQueue();
    CPUThreadQueue(const CPUThreadQueue&) = delete;
    CPUThreadQueue& operator=(const CPUThreadQueue&) = delete;

    // The calling thread drains the queue from now on: a blocking post from it runs the work at once.
    void SetDrainingThread();
    // Queues the work; with block, waits until it has run (or was dropped) and answers whether it ran.
    bool Post(std::function<void()> work, bool block);
    // Runs the queued work in posting order, including work posted by it, until none is left; answers how
    // many ran.
    size_t RunPending();
    // Blocks until work is queued or Stop was called; answers false once stopped.
    bool WaitForWork();
    // Wakes WaitForWork for good.
    void Stop();
    size_t PendingCount() const;

    // Queues the work and answers its waiter (null without block); the post of the installed queue.
    std::shared_ptr<struct CPUThreadWaiter> Enqueue(std::function<void()> work, bool block);

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<struct CPUThreadWaiter> waiter;
    };
    void finish(Item& item, bool ran);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item> m_items;
    std::thread::id m_drainer{};
    bool m_stopped = false;
};

// The installed queue receives Host::RunOnCPUThread's work; null removes it.
void InstallCPUThreadQueue(CPUThreadQueue* queue);
CPUThreadQueue* GetCPUThreadQueue();
// What a host glue's RunOnCPUThread does: hands the work to the installed queue; false (nothing runs)
// when none is installed.
bool PostToInstalledCPUThreadQueue(std::function<void()> work, bool block);

} // namespace Host
