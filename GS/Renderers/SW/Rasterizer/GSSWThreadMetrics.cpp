/*
 * Keeps one process-wide table, under one lock, of worker thread handles by slot and of the
 * processors meant for them. The slots must be sized before the threads register.
 */
#include "GS/Renderers/SW/Rasterizer/GSSWThreadMetrics.h"

#include <mutex>

namespace {

struct Slots {
    std::mutex lock;
    std::vector<Threading::ThreadHandle> handles;
    std::vector<u32> processors;
};

Slots& slots() {
    static Slots s;
    return s;
}

} // namespace

void PerformanceMetrics::ResetSWThreadSlots(u32 count) {
    std::lock_guard<std::mutex> guard(slots().lock);
    // Cleared first because resize alone would keep the old handles in the slots that remain.
    slots().handles.clear();
    slots().handles.resize(count);
}

void PerformanceMetrics::RegisterSWThread(u32 slot, Threading::ThreadHandle handle) {
    std::lock_guard<std::mutex> guard(slots().lock);
    // A thread registering after the slots were reset to fewer finds no slot, and its handle is
    // dropped.
    if (slot < slots().handles.size()) slots().handles[slot] = std::move(handle);
}

std::vector<u64> PerformanceMetrics::GetSWThreadTimes() {
    std::lock_guard<std::mutex> guard(slots().lock);
    std::vector<u64> times;
    for (const auto& h : slots().handles) times.push_back(h ? h.GetCPUTime() : 0);
    return times;
}

std::vector<u32> GetSWThreadProcessors() {
    std::lock_guard<std::mutex> guard(slots().lock);
    return slots().processors;
}

void SetSWThreadProcessors(std::vector<u32> processors) {
    std::lock_guard<std::mutex> guard(slots().lock);
    slots().processors = std::move(processors);
}
