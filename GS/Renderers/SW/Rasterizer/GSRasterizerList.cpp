/*
 * Draws jobs either at once on the calling thread or on worker threads that share them by row
 * bands. Both paths first look up the job's functions; when that fails they throw away the
 * generated code and try once more before dropping the draw. The threaded path then pushes one
 * shared job reference to the workers whose bands the job touches. Queue and Sync belong to a
 * single producer thread, because a worker's ring takes only one.
 */
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/Rasterizer/GSSWThreadMetrics.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Timer.h"

#include <algorithm>
#include <bit>
#include <string>

GSSingleRasterizer::GSSingleRasterizer(GSDrawScanline::Generators generators)
    : m_drawer(std::move(generators)), m_rasterizer(&m_drawer, 0, 1) {}

// The discard needs no wait here: jobs are drawn inside this call, so no generated code is running
// at that point.
void GSSingleRasterizer::DrawJob(GSRasterizerData& job) {
    if (!m_drawer.PrepareDrawFunctions(job)) {
        m_drawer.DiscardGeneratedCode();
        if (!m_drawer.PrepareDrawFunctions(job)) {
            LogError("GS: no draw functions for key %016llx, draw dropped",
                     static_cast<unsigned long long>(job.params.selector.key()));
            return;
        }
    }
    m_rasterizer.RasterizeJob(job);
}

// The spin budget is turned into ticks with the multiplication first, to keep precision: at
// 10,000,000 ticks a second, 50,000 ns gives 500 ticks. The modulo below needs threads above 0,
// which Create ensures.
GSRasterizerList::GSRasterizerList(int threads, GSDrawScanline::Generators generators)
    : m_drawer(std::move(generators)), m_band_shift(GSRasterizerBandShift(GSConfig.extrathreads_height)),
      m_active_ticks(GetTickFrequency() * Threading::GetSpinBudgetNanoseconds() / 1'000'000'000u) {
    // With 16-row bands (shift 4) this is 128 + 16 = 144 entries; for 3 threads they run 0, 1, 2,
    // 0, 1 and so on.
    const int bands = (2048 >> m_band_shift) + 16;
    m_band_worker = std::make_unique<u8[]>(bands);
    for (int i = 0; i < bands; ++i) m_band_worker[i] = static_cast<u8>(i % threads);
}

GSRasterizerList::~GSRasterizerList() {
    PerformanceMetrics::ResetSWThreadSlots(0);
    // Joins the threads before the rasterizers go, because the job callbacks hold raw pointers to
    // them.
    m_workers.clear();
    m_rasterizers.clear();
}

std::unique_ptr<IRasterizer> GSRasterizerList::Create(int threads, Error* error, GSDrawScanline::Generators generators) {
    if (threads <= 0) return std::make_unique<GSSingleRasterizer>(std::move(generators));
    std::unique_ptr<GSRasterizerList> list(new GSRasterizerList(threads, std::move(generators)));
    // On failure the list's destructor joins the workers that did start.
    if (!list->Start(threads, error)) return nullptr;
    return list;
}

bool GSRasterizerList::Start(int threads, Error* error) {
    // Sized before the first thread starts, as a registration for a slot that does not exist is
    // dropped.
    PerformanceMetrics::ResetSWThreadSlots(static_cast<u32>(threads));
    const std::vector<u32> processors = GetSWThreadProcessors();
    bool pin = EmuConfig.EnableThreadPinning;
    // Pinning is all or nothing: 4 threads with 3 processors pins none. The test also keeps
    // processors[j] in range below.
    if (pin && processors.size() < static_cast<size_t>(threads)) {
        LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Not pinning SW threads, we need {} processors, but only have {}",
               threads, processors.size());
        pin = false;
    }
    for (int j = 0; j < threads; ++j) {
        const u64 mask = pin ? u64{1} << (processors[j] % 64) : 0;
        m_rasterizers.push_back(std::make_unique<GSRasterizer>(&m_drawer, j, threads, m_band_shift));
        GSRasterizer* r = m_rasterizers.back().get();
        m_workers.push_back(std::make_unique<GSRasterizerWorker>([j, mask] { PrepareRasterizerThread(j, mask); },
                                                                 [r](GSRasterizerData& job) { r->RasterizeJob(job); },
                                                                 [] {}));
        m_workers.back()->set_keep_spinning([this] { return ProducerActive(); });
        if (!m_workers.back()->Start(error)) return false;
    }
    return true;
}

void GSRasterizerList::Queue(const GSRingHeap::SharedPtr<GSRasterizerData>& job) {
    GSRasterizerData& d = *job;
    const GSVector4i r{std::max(d.bounds.left, d.clip_rect.left), std::max(d.bounds.top, d.clip_rect.top),
                       std::min(d.bounds.right, d.clip_rect.right), std::min(d.bounds.bottom, d.clip_rect.bottom)};
    if (!m_drawer.PrepareDrawFunctions(d)) {
        // Workers may still be running generated code for earlier jobs, so they have to finish
        // before it is thrown away.
        Sync();
        m_drawer.DiscardGeneratedCode();
        if (!m_drawer.PrepareDrawFunctions(d)) {
            LogError("GS: no draw functions for key %016llx, draw dropped",
                     static_cast<unsigned long long>(d.params.selector.key()));
            return;
        }
    }
    const int workers = static_cast<int>(m_workers.size());
    const int first = std::max(r.top, 0) >> m_band_shift;
    // Bands go round the workers in turn, so a run of as many bands as there are workers reaches
    // each worker once; a longer run would push the same job to one of them twice. With shift 4
    // and 4 workers, rows 20 to 100 touch bands 1 to 6, cut to 1 to 4, which are workers 1, 2, 3
    // and 0.
    const int end = std::min((std::max(r.bottom, 0) + (1 << m_band_shift) - 1) >> m_band_shift, first + workers);
    // Marked before each push: waking a worker that sleeps keeps the producer busy for a while, and the
    // workers already awake should not fall asleep meanwhile.
    for (int b = first; b < end; ++b) {
        MarkActive();
        m_workers[m_band_worker[b]]->Push(job);
    }
}

void GSRasterizerList::MarkActive() {
    // Stored only when it moved on by a sixteenth of the budget, to keep the line the workers read still.
    const u64 now = GetCurrentTicks();
    if (now - m_last_queue_ticks.load(std::memory_order_relaxed) > m_active_ticks / 16)
        m_last_queue_ticks.store(now, std::memory_order_relaxed);
}

bool GSRasterizerList::ProducerActive() const {
    return m_syncing.load(std::memory_order_relaxed) ||
           GetCurrentTicks() - m_last_queue_ticks.load(std::memory_order_relaxed) < m_active_ticks;
}

bool GSRasterizerList::IsSynced() const {
    return std::all_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w->IsEmpty(); });
}

void GSRasterizerList::Sync() {
    if (m_workers.empty() || IsSynced()) return;
    // Workers done early stay awake while the producer waits for the others: it hands out the next jobs
    // as soon as they are done.
    m_syncing.store(true, std::memory_order_relaxed);
    for (auto& w : m_workers) w->WaitUntilIdle();
    // Renewed before m_syncing drops, so that ProducerActive can go on holding through its tick
    // test.
    MarkActive();
    m_syncing.store(false, std::memory_order_relaxed);
    if (m_perf) m_perf->counters[7] += 1.0;
}

// Does not wait for the workers, so jobs not yet drawn are missing from the sum unless the caller
// syncs first.
u32 GSRasterizerList::GetPixels(bool reset) {
    u32 total = 0;
    for (auto& r : m_rasterizers) total += r->take_total_pixels(reset);
    return total;
}

void PrepareRasterizerThread(int index, u64 affinity_mask) {
    const std::string name = "GS-SW-" + std::to_string(index);
    Threading::SetCurrentThreadName(name.c_str());
    Threading::ThreadHandle handle = Threading::ThreadHandle::GetForCallingThread();
    if (affinity_mask) {
        LogFmt(LogLevel::Info, LogColour::White, "Pinning GS thread {} to CPU {} (0x{:x})", index,
               std::countr_zero(affinity_mask), affinity_mask);
        handle.SetAffinity(affinity_mask);
    }
    PerformanceMetrics::RegisterSWThread(static_cast<u32>(index), std::move(handle));
}
