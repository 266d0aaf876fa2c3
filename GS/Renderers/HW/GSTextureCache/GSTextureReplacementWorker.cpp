// The replacement worker's queue and thread. A job never runs while the lock is held, so jobs may take the
// owner's other locks.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementWorker.h"

#include <algorithm>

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
        if (high_priority) {
            const auto last_high = std::find_if(m_queue.rbegin(), m_queue.rend(),
                                                [](const Item& i) { return i.high_priority; });
            m_queue.insert(last_high.base(), Item{std::move(job), true});
        } else {
            m_queue.push_back(Item{std::move(job), false});
        }
        // A worker that is running jobs finds this one without being woken.
        wake = m_waiting;
    }
    if (wake) m_wake.notify_one();
}

void GSTextureReplacementWorker::DiscardQueued() {
    std::deque<Item> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped.swap(m_queue);
    }
    m_idle.notify_all();
}

void GSTextureReplacementWorker::WaitForEmptyQueue() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_queue.empty() || !m_thread.joinable(); });
}

void GSTextureReplacementWorker::WaitUntilIdle() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return (m_queue.empty() && !m_busy) || !m_thread.joinable(); });
}

bool GSTextureReplacementWorker::Idle() {
    std::lock_guard lock(m_lock);
    return (m_queue.empty() && !m_busy) || !m_thread.joinable();
}

void GSTextureReplacementWorker::Loop() {
    std::unique_lock lock(m_lock);
    while (m_running) {
        if (m_queue.empty()) {
            m_idle.notify_all();
            m_waiting = true;
            m_wake.wait(lock);
            m_waiting = false;
            continue;
        }
        Job job = std::move(m_queue.front().job);
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        // What the job captured goes before the lock is taken again: the queueing thread never waits on it.
        job = nullptr;
        lock.lock();
        m_busy = false;
    }
    m_idle.notify_all();
}
