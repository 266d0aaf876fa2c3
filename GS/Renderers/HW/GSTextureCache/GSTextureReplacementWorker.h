#pragma once
// The one background thread of texture replacement: it runs image loads the frame waits for before
// precache loads and dumps. Jobs own what they captured; a job discarded unrun releases it all the same.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class GSTextureReplacementWorker {
public:
    using Job = std::function<void()>;

    GSTextureReplacementWorker() = default;
    ~GSTextureReplacementWorker();
    GSTextureReplacementWorker(const GSTextureReplacementWorker&) = delete;
    GSTextureReplacementWorker& operator=(const GSTextureReplacementWorker&) = delete;

    // Starts the thread unless it runs; the thread library's error reaches the caller.
    void Start();
    // Lets the running job finish and joins; queued jobs stay queued (the owner discards them).
    void Stop();
    bool Running();
    // High-priority jobs run after the high-priority ones already queued and before every low one.
    void Queue(Job job, bool high_priority);
    // Destroys every queued job without running it.
    void DiscardQueued();
    // Returns once the queue is empty (a job may still be running) or no thread is there to empty it.
    void WaitForEmptyQueue();
    // Returns once the queue is empty and no job runs, or no thread is there.
    void WaitUntilIdle();
    // Whether WaitUntilIdle would return now, asked without waiting for the worker.
    bool Idle();

private:
    struct Item {
        Job job;
        bool high_priority;
    };
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;
    std::thread m_thread;
    bool m_running = false;
    bool m_busy = false;
    bool m_waiting = false;
};
