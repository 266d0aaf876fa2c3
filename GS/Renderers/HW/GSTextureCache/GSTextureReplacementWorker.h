#pragma once
// The one background thread of texture replacement: it runs image loads the frame waits for before
// precache loads and dumps. Jobs own what they captured; a job discarded unrun releases it all the same.
// It starts no job while the renderer draws a frame, and a job's later steps may wait for the frame's end too:
// its reads and uploads then never share the machine's caches with the GS thread's frame. A GS thread that
// never rests holds it back for kFramesHeldAtMost frame ends at most.

#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementJob.h"
#include "common/BriefMutex.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class GSTextureReplacementWorker {
public:
    using Job = GSTextureReplacementJob;
    // One frame end can pass unseen when the next frame starts before the worker wakes; two in a row mean
    // frames follow each other without a gap, and the loads a frame waits for are not put off longer.
    static constexpr unsigned kFramesHeldAtMost = 2;
    // For kIdlePolling after a job ran or was queued into an empty queue, the waiting worker looks for work
    // (or a frame's end) itself every kPollInterval rather than being woken: a wake costs the GS thread
    // several microseconds, and loads, dumps and the textures given back to destroy come in bursts over many
    // frames. Later, or for a waiting thread or the stop, it is woken.
    static constexpr std::chrono::microseconds kPollInterval{1000};
    static constexpr std::chrono::milliseconds kIdlePolling{1000};

    // idle_polling: kIdlePolling's length for this worker.
    explicit GSTextureReplacementWorker(std::chrono::milliseconds idle_polling = kIdlePolling)
        : m_idle_polling(idle_polling) {}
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

    // The renderer's frame, from its first draw to its end: no job starts meanwhile unless the worker was
    // held back for kFramesHeldAtMost frame ends; then it runs till its queue is empty. A thread waiting
    // in WaitForEmptyQueue or WaitUntilIdle lifts the hold: it draws nothing meanwhile.
    void BeginFrame();
    void EndFrame();
    // Whether the worker waits with jobs queued, held back by the frame being drawn.
    bool HeldByFrame();
    // Whether the worker waits looking for work itself, so that queueing a job or a frame's end wakes
    // nobody.
    bool Polling();
    // Inside a job, between its steps: returns once no frame holds the worker back (as a job's start waits,
    // so for kFramesHeldAtMost frame ends at most), so that a long job's later steps also run between frames.
    void WaitOutFrame();
    // Whether a job waits in WaitOutFrame.
    bool PausedByFrame();
    // Inside a job of several parts, before each part after the first: waits as a job's start waits and
    // counts as one (so a long job's parts run between frames, and the polling goes on), or returns false
    // at once when the worker stops, so that the job can queue what it has left.
    bool WaitToStartPart();

private:
    // Jobs in the order they came; the storage is kept once grown, so queueing allocates nothing then.
    class Fifo {
    public:
        bool Empty() const { return m_head == m_jobs.size(); }
        void Push(Job job) { m_jobs.push_back(std::move(job)); }
        Job Pop();
        void Swap(Fifo& o) {
            m_jobs.swap(o.m_jobs);
            std::swap(m_head, o.m_head);
        }
        // Destroys the jobs and keeps the room they took.
        void Clear() {
            m_jobs.clear();
            m_head = 0;
        }
        size_t Capacity() const { return m_jobs.capacity(); }

    private:
        std::vector<Job> m_jobs;
        size_t m_head = 0;
    };
    bool QueueEmpty() const { return m_high.Empty() && m_low.Empty(); }
    // Whether the next job has to wait for the frame to end; with the lock held.
    bool HeldBack() const;
    // A job or a job's part starts now; with the lock held.
    void CountJobStart();
    // WaitOutFrame's pause, also before a job's later part: while a frame holds the worker back (and it
    // runs); with the lock held.
    void PauseWhileHeld(std::unique_lock<Threading::BriefMutex>& lock);
    // The loop's or a paused step's wait, polling or till woken; with the lock held.
    void Wait(std::unique_lock<Threading::BriefMutex>& lock);
    void Loop();

    // Held for a push or a pop: a thread that finds it taken tries again rather than sleeps, so the other
    // never pays for waking it when it lets go.
    Threading::BriefMutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_idle;
    Fifo m_high, m_low;
    std::thread m_thread;
    bool m_running = false;
    bool m_busy = false;
    bool m_waiting = false;
    // Waiting with a time-out (see kPollInterval).
    bool m_polling = false;
    // Till when it polls (see kIdlePolling).
    const std::chrono::milliseconds m_idle_polling;
    std::chrono::steady_clock::time_point m_poll_until{};
    // A job waits in WaitOutFrame.
    bool m_paused = false;
    bool m_frame = false;
    // Frame ends so far, and their count when the worker last started a job or its queue stopped being
    // empty: held back for kFramesHeldAtMost of them, it runs anyway until it has emptied the queue.
    unsigned m_frames_ended = 0;
    unsigned m_frames_at_last_job = 0;
    bool m_anyway = false;
    // Threads in WaitForEmptyQueue or WaitUntilIdle.
    int m_waiters = 0;
};
