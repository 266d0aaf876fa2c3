/*
 * Runs one thread that draws jobs from a ring in the order they were pushed. Push fills a slot,
 * publishes it by moving the write position and wakes the thread, which draws the job in place and
 * then moves the read position. Equal positions mean that all pushed jobs are drawn.
 */
#include "GS/Renderers/SW/Rasterizer/GSRasterizerWorker.h"

#include <thread>

GSRasterizerWorker::GSRasterizerWorker(std::function<void()> on_start, std::function<void(GSRasterizerData&)> on_job,
                                       std::function<void()> on_exit)
    : m_on_start(std::move(on_start)), m_on_job(std::move(on_job)), m_on_exit(std::move(on_exit)),
      m_ring(std::make_unique<JobRef[]>(kRingSize)) {}

GSRasterizerWorker::~GSRasterizerWorker() {
    if (m_thread.Joinable()) {
        // Set before the wake-up, so the woken thread sees it and leaves without starting on the
        // ring.
        m_exit.store(true, std::memory_order_release);
        m_semaphore.NotifyOfWork();
        m_thread.Join();
    }
    // Jobs left in the ring are dropped undrawn.
    JobRef job;
    while (PopJob(job)) job.reset();
}

bool GSRasterizerWorker::Start(Error* error) {
    if (!m_thread.Start([this] { ThreadMain(); })) {
        Error::SetString(error, "the GS software renderer's worker thread could not be started");
        return false;
    }
    return true;
}

void GSRasterizerWorker::Push(const JobRef& job) {
    const u64 w = m_write_pos.load(std::memory_order_relaxed);
    // One slot stays empty, since a completely full ring would look empty; 65535 jobs fit, and a
    // further push yields until the worker moves on.
    const u64 next = (w + 1) % kRingSize;
    while (next == m_read_pos.load(std::memory_order_acquire)) std::this_thread::yield();
    m_ring[w] = job;
    m_write_pos.store(next, std::memory_order_release);
    m_semaphore.NotifyOfWork();
}

bool GSRasterizerWorker::PopJob(JobRef& out) {
    const u64 r = m_read_pos.load(std::memory_order_relaxed);
    if (r == m_write_pos.load(std::memory_order_acquire)) return false;
    out = std::move(m_ring[r]);
    m_ring[r].reset();
    m_read_pos.store((r + 1) % kRingSize, std::memory_order_release);
    return true;
}

void GSRasterizerWorker::ThreadMain() {
    if (m_on_start) m_on_start();
    for (;;) {
        m_semaphore.WaitForWorkWithSpin(m_keep_spinning);
        if (m_exit.load(std::memory_order_acquire)) break;
        // The write position is read again after each job, so jobs pushed meanwhile are drawn
        // without another wait. A wake-up that finds the ring empty just returns to waiting.
        for (u64 r = m_read_pos.load(std::memory_order_relaxed); r != m_write_pos.load(std::memory_order_acquire);
             r = m_read_pos.load(std::memory_order_relaxed)) {
            m_on_job(*m_ring[r]);
            m_ring[r].reset();
            // The position moves only after the job is drawn, so the producer's emptiness test covers it.
            m_read_pos.store((r + 1) % kRingSize, std::memory_order_release);
        }
    }
    if (m_on_exit) m_on_exit();
}
