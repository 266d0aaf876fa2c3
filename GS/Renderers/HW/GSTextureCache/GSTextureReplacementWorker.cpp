// The replacement worker's queue and thread. A job never runs while the lock is held, so jobs may take the
// owner's other locks.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementWorker.h"

#include "common/Threading.h"

GSTextureReplacementWorker::Job GSTextureReplacementWorker::Fifo::Pop() {
    Job job = std::move(m_jobs[m_head++]);
    if (m_head == m_jobs.size()) {
        m_jobs.clear();
        m_head = 0;
    } else if (m_head >= 64 && m_head * 2 >= m_jobs.size()) {
        // A queue that never runs empty still gives back the room of what ran.
        m_jobs.erase(m_jobs.begin(), m_jobs.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    return job;
}

GSTextureReplacementWorker::~GSTextureReplacementWorker() {
    Stop();
}

void GSTextureReplacementWorker::Start() {
    std::lock_guard lock(m_lock);
    if (m_thread.joinable()) return;
    m_running = true;
    try {
        m_thread = std::thread([this] { Loop(); });
    } catch (...) {
        m_running = false;
        throw;
    }
}

void GSTextureReplacementWorker::Stop() {
    std::thread t;
    {
        std::lock_guard lock(m_lock);
        if (!m_thread.joinable()) return;
        m_running = false;
        t = std::move(m_thread);
    }
    m_wake.notify_one();
    t.join();
    m_idle.notify_all();
}

bool GSTextureReplacementWorker::Running() {
    std::lock_guard lock(m_lock);
    return m_thread.joinable();
}

void GSTextureReplacementWorker::Queue(Job job, bool high_priority) {
    bool wake;
    {
        std::lock_guard lock(m_lock);
        if (QueueEmpty()) {
            m_frames_at_last_job = m_frames_ended;
            m_anyway = false;
            m_poll_until = std::chrono::steady_clock::now() + m_idle_polling;
        }
        (high_priority ? m_high : m_low).Push(std::move(job));
        // A worker that is running jobs or polling finds this one without being woken; one held back by the
        // frame is woken at its end, so a frame's loads cost it no wake.
        wake = m_waiting && !m_polling && !HeldBack();
    }
    if (wake) m_wake.notify_one();
}

void GSTextureReplacementWorker::DiscardQueued() {
    Fifo high, low;
    {
        std::lock_guard lock(m_lock);
        high.Swap(m_high);
        low.Swap(m_low);
    }
    m_idle.notify_all();
    // The jobs release what they own outside the lock; their room goes back, so the next jobs need none.
    high.Clear();
    low.Clear();
    std::lock_guard lock(m_lock);
    if (m_high.Empty() && m_high.Capacity() < high.Capacity()) m_high.Swap(high);
    if (m_low.Empty() && m_low.Capacity() < low.Capacity()) m_low.Swap(low);
}

void GSTextureReplacementWorker::WaitForEmptyQueue() {
    std::unique_lock lock(m_lock);
    ++m_waiters;
    if (m_waiting || m_paused) m_wake.notify_one();
    m_idle.wait(lock, [this] { return QueueEmpty() || !m_thread.joinable(); });
    --m_waiters;
}

void GSTextureReplacementWorker::WaitUntilIdle() {
    std::unique_lock lock(m_lock);
    ++m_waiters;
    if (m_waiting || m_paused) m_wake.notify_one();
    m_idle.wait(lock, [this] { return (QueueEmpty() && !m_busy) || !m_thread.joinable(); });
    --m_waiters;
}

bool GSTextureReplacementWorker::Idle() {
    std::lock_guard lock(m_lock);
    return (QueueEmpty() && !m_busy) || !m_thread.joinable();
}

void GSTextureReplacementWorker::BeginFrame() {
    std::lock_guard lock(m_lock);
    m_frame = true;
}

void GSTextureReplacementWorker::EndFrame() {
    bool wake;
    {
        std::lock_guard lock(m_lock);
        if (!m_frame) return;
        m_frame = false;
        ++m_frames_ended;
        wake = !m_polling && ((m_waiting && !QueueEmpty()) || m_paused);
    }
    if (wake) m_wake.notify_one();
}

bool GSTextureReplacementWorker::HeldByFrame() {
    std::lock_guard lock(m_lock);
    return m_thread.joinable() && m_waiting && !QueueEmpty() && HeldBack();
}

void GSTextureReplacementWorker::WaitOutFrame() {
    std::unique_lock lock(m_lock);
    PauseWhileHeld(lock);
}

void GSTextureReplacementWorker::PauseWhileHeld(std::unique_lock<Threading::BriefMutex>& lock) {
    if (!m_running || !HeldBack()) return;
    m_paused = true;
    // The same wake as the loop's: a frame's end, a waiting thread, the stop.
    while (m_running && HeldBack()) Wait(lock);
    m_paused = false;
}

bool GSTextureReplacementWorker::Polling() {
    std::lock_guard lock(m_lock);
    return m_polling;
}

bool GSTextureReplacementWorker::PausedByFrame() {
    std::lock_guard lock(m_lock);
    return m_paused;
}

bool GSTextureReplacementWorker::WaitToStartPart() {
    std::unique_lock lock(m_lock);
    PauseWhileHeld(lock);
    if (!m_running) return false;
    CountJobStart();
    m_poll_until = std::chrono::steady_clock::now() + m_idle_polling;
    return true;
}

void GSTextureReplacementWorker::CountJobStart() {
    // Held back for kFramesHeldAtMost frame ends: frames follow without a gap, so it runs beside them.
    if (m_frame && m_frames_ended - m_frames_at_last_job >= kFramesHeldAtMost) m_anyway = true;
    m_frames_at_last_job = m_frames_ended;
}

bool GSTextureReplacementWorker::HeldBack() const {
    return m_frame && m_waiters == 0 && !m_anyway && m_frames_ended - m_frames_at_last_job < kFramesHeldAtMost;
}

void GSTextureReplacementWorker::Wait(std::unique_lock<Threading::BriefMutex>& lock) {
    m_polling = std::chrono::steady_clock::now() < m_poll_until;
    if (m_polling) m_wake.wait_for(lock, kPollInterval);
    else m_wake.wait(lock);
    m_polling = false;
}

void GSTextureReplacementWorker::Loop() {
    // Kept at the ordinary share: it reads what the frame being drawn waits for, and at the idle class a busy
    // machine would hold those reads back for frames. But going on at a frame's end, it never takes the GS
    // thread's core from it there.
    Threading::SetCurrentThreadName("Texture loader");
    Threading::SetCurrentThreadNoWakePreemption();
    std::unique_lock lock(m_lock);
    while (m_running) {
        const bool empty = QueueEmpty();
        if (empty && m_waiters > 0) m_idle.notify_all();
        if (empty || HeldBack()) {
            // Waiting from one look to the next, as seen under the lock.
            m_waiting = true;
            Wait(lock);
            continue;
        }
        m_waiting = false;
        CountJobStart();
        Job job = (m_high.Empty() ? m_low : m_high).Pop();
        m_busy = true;
        lock.unlock();
        job();
        // What the job captured goes before the lock is taken again: the queueing thread never waits on it.
        job = nullptr;
        const auto poll_until = std::chrono::steady_clock::now() + m_idle_polling;
        lock.lock();
        m_poll_until = poll_until;
        m_busy = false;
    }
    m_waiting = false;
    m_idle.notify_all();
}
