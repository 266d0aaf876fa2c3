#pragma once
// The two rasterizer front ends: one rasterizer on the calling thread, or worker threads "GS-SW-%d"
// that each draw their own row bands of every job.

#include "GS/Renderers/SW/Rasterizer/GSRasterizer.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerWorker.h"
#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"
#include "GS/Renderers/SW/Rasterizer/IRasterizer.h"
#include "GS/GSUtil/GSPerfCounters.h"
#include "common/Error.h"

#include <atomic>
#include <memory>
#include <vector>

class GSSingleRasterizer final : public IRasterizer {
public:
    explicit GSSingleRasterizer(GSDrawScanline::Generators generators = GSCodeGenerators());
    void Queue(const GSRingHeap::SharedPtr<GSRasterizerData>& job) override { DrawJob(*job); }
    void Sync() override {}
    bool IsSynced() const override { return true; }
    u32 GetPixels(bool reset) override { return m_rasterizer.take_total_pixels(reset); }
    void PrintStats() override { m_drawer.PrintStats(); }
    // Draws a job held directly.
    void DrawJob(GSRasterizerData& job);

private:
    GSDrawScanline m_drawer;
    GSRasterizer m_rasterizer;
};

class GSRasterizerList final : public IRasterizer {
public:
    // threads <= 0 gives a GSSingleRasterizer. A worker thread that cannot start gives null and the
    // error (nothing is thrown).
    static std::unique_ptr<IRasterizer> Create(int threads, Error* error = nullptr,
                                               GSDrawScanline::Generators generators = GSCodeGenerators());
    ~GSRasterizerList() override;

    void Queue(const GSRingHeap::SharedPtr<GSRasterizerData>& job) override;
    void Sync() override;
    bool IsSynced() const override;
    u32 GetPixels(bool reset) override;
    void PrintStats() override {}

    int worker_count() const { return static_cast<int>(m_workers.size()); }
    // The statistics whose synchronisation counter a waiting Sync advances.
    void set_perf_counters(GSPerfCounters* counters) { m_perf = counters; }
    int band_shift() const { return m_band_shift; }

private:
    explicit GSRasterizerList(int threads, GSDrawScanline::Generators generators);
    bool Start(int threads, Error* error);
    // Whether a worker out of jobs stays awake past its own spin budget: while the producer hands out
    // jobs (it did within the last spin budget) or waits in Sync for the other workers. More jobs are
    // then likely near, and waking a worker that slept costs the producer several microseconds each.
    bool ProducerActive() const;
    void MarkActive();

    GSDrawScanline m_drawer;
    std::vector<std::unique_ptr<GSRasterizer>> m_rasterizers;
    std::vector<std::unique_ptr<GSRasterizerWorker>> m_workers;
    std::unique_ptr<u8[]> m_band_worker;
    int m_band_shift;
    GSPerfCounters* m_perf = nullptr;
    u64 m_active_ticks = 0;
    // Written by the producer, read by spinning workers: a line of its own.
    alignas(64) std::atomic<u64> m_last_queue_ticks{0};
    std::atomic<bool> m_syncing{false};
    char m_last_queue_pad[64 - sizeof(std::atomic<u64>) - sizeof(std::atomic<bool>)] = {};
};

// Names the calling worker thread and pins it when the mask is not 0.
void PrepareRasterizerThread(int index, u64 affinity_mask);
