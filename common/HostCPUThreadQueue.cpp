/*
 * Passes work from any thread to the one that drains the queue, and lets a poster wait for the
 * outcome. Enqueue stores an item, with a waiter if the poster blocks; RunPending takes items out,
 * runs them and finishes their waiters, and the destructor finishes those of items that never ran.
 * One mutex guards each queue, another the choice of the installed queue; where both are needed,
 * the install mutex is taken first.
 */
#include "common/HostCPUThreadQueue.h"

#include <atomic>

namespace Host {

// A blocking post waits on its own record, so that it never touches a queue that went away meanwhile.
struct CPUThreadWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;

    // Sets the result before waking the poster. If this happens before wait() is called, the done
    // flag lets wait() return at once.
    void finish(bool has_run) {
        std::lock_guard<std::mutex> lock(mutex);
        ran = has_run;
        done = true;
        cv.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return done; });
        return ran;
    }
};

namespace {
std::atomic<CPUThreadQueue*> g_installed{nullptr};
std::mutex g_install_mutex;
} // namespace

CPUThreadQueue::~CPUThreadQueue() {
    {
        std::lock_guard<std::mutex> lock(g_install_mutex);
        CPUThreadQueue* self = this;
        // Clears the pointer only if it still names this queue, so a queue installed later stays
        // installed. On a mismatch the exchange overwrites its first argument, hence the local
        // copy of this.
        g_installed.compare_exchange_strong(self, nullptr);
    }
    // Moved out so that the waiters are finished without holding m_mutex.
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_items);
        m_stopped = true;
        m_cv.notify_all();
    }
    for (Item& item : dropped) finish(item, false);
}

void CPUThreadQueue::SetDrainingThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drainer = std::this_thread::get_id();
}

void CPUThreadQueue::finish(Item& item, bool ran) {
    if (item.waiter) item.waiter->finish(ran);
}

std::shared_ptr<CPUThreadWaiter> CPUThreadQueue::Enqueue(std::function<void()> work, bool block) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto waiter = block ? std::make_shared<CPUThreadWaiter>() : nullptr;
    // Queueing here would block forever, since the thread that waits is the one that has to run
    // the work. The work therefore overtakes items already queued.
    if (block && m_drainer == std::this_thread::get_id()) {
        lock.unlock();
        work();
        waiter->finish(true);
        return waiter;
    }
    m_items.push_back(Item{std::move(work), waiter});
    m_cv.notify_all();
    return waiter;
}

bool CPUThreadQueue::Post(std::function<void()> work, bool block) {
    std::shared_ptr<CPUThreadWaiter> waiter = Enqueue(std::move(work), block);
    return !waiter || waiter->wait();
}

size_t CPUThreadQueue::RunPending() {
    size_t count = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_items.empty()) {
        Item item = std::move(m_items.front());
        m_items.pop_front();
        // Released while the work runs, so that it can post to this queue; the item has already
        // left the deque, and the loop looks again afterwards.
        lock.unlock();
        item.work();
        ++count;
        finish(item, true);
        lock.lock();
    }
    return count;
}

bool CPUThreadQueue::WaitForWork() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [&] { return m_stopped || !m_items.empty(); });
    return !m_stopped;
}

// Leaves queued items where they are: RunPending can still run them, and otherwise the destructor
// drops them.
void CPUThreadQueue::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_cv.notify_all();
}

size_t CPUThreadQueue::PendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}

void InstallCPUThreadQueue(CPUThreadQueue* queue) {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    g_installed.store(queue, std::memory_order_release);
}

// Reads without the install mutex, so the caller must make sure that the queue outlives its use of
// the pointer.
CPUThreadQueue* GetCPUThreadQueue() {
    return g_installed.load(std::memory_order_acquire);
}

bool PostToInstalledCPUThreadQueue(std::function<void()> work, bool block) {
    std::shared_ptr<CPUThreadWaiter> waiter;
    {
        // Held while queueing, so that a queue being destroyed is never posted to.
        std::lock_guard<std::mutex> lock(g_install_mutex);
        CPUThreadQueue* queue = g_installed.load(std::memory_order_acquire);
        if (!queue) return false;
        waiter = queue->Enqueue(std::move(work), block);
    }
    // The wait happens outside the lock; the queue's destructor ends it when the work is dropped.
    return !waiter || waiter->wait();
}

} // namespace Host
