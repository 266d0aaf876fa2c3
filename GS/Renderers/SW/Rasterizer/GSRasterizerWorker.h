#pragma once
// One rasterizer thread with a lock-free ring of job references (one producer, one consumer).

#include "GS/GSUtil/GSRingHeap.h"
#include "GS/Renderers/SW/Data/GSRasterizerData.h"
#include "common/Error.h"
#include "common/Threading.h"

#include <atomic>
#include <functional>
#include <memory>

class GSRasterizerWorker {
public:
    using JobRef = GSRingHeap::SharedPtr<GSRasterizerData>;
    static constexpr u32 kRingSize = 65536;

    GSRasterizerWorker(std::function<void()> on_start, std::function<void(GSRasterizerData&)> on_job,
                       std::function<void()> on_exit);
    ~GSRasterizerWorker();
    GSRasterizerWorker(const GSRasterizerWorker&) = delete;
    GSRasterizerWorker& operator=(const GSRasterizerWorker&) = delete;

    // While this holds, a worker out of jobs stays awake past its own spin budget instead of sleeping
    // (WorkSemaphore::WaitForWorkWithSpin). Set before Start.
    void set_keep_spinning(std::function<bool()> keep_spinning) { m_keep_spinning = std::move(keep_spinning); }
    // Starts the thread; false (with the error) when it cannot.
    bool Start(Error* error);
    void Push(const JobRef& job);
    bool IsEmpty() const {
        return m_read_pos.load(std::memory_order_acquire) == m_write_pos.load(std::memory_order_acquire);
    }
    void WaitUntilIdle() { m_semaphore.WaitUntilIdleWithSpin(); }

private:
    bool PopJob(JobRef& out);
    void ThreadMain();

    Threading::Thread m_thread;
    std::function<void()> m_on_start;
    std::function<void(GSRasterizerData&)> m_on_job;
    std::function<void()> m_on_exit;
    std::function<bool()> m_keep_spinning;
    std::atomic<bool> m_exit{false};
    alignas(64) std::atomic<u64> m_write_pos{0};
    alignas(64) std::atomic<u64> m_read_pos{0};
    alignas(64) u64 m_spare = 0;
    std::unique_ptr<JobRef[]> m_ring;
    Threading::WorkSemaphore m_semaphore;
};
