// Publication of the kernel's state for readers on other threads.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"

#include <algorithm>

// The record is filled before snapshotMutex_ is taken, so readers wait only for the swap. The swap
// also makes the previously published record the next spare, which is why the lists are cleared
// first.
void EeScheduler::publishSnapshot() {
    // Built into the spare record, whose vectors keep their capacity between publications.
    EeKernelSnapshot& s = spareSnapshot_;
    s.threads.clear();
    s.semaphores.clear();
    s.eventFlags.clear();
    s.cycles = block_.cycles;
    s.sliceEnd = sliceEnd_;
    s.nextTimedCycle = nextTimedCycle_.load(std::memory_order_relaxed);
    s.currentThread = currentId_;
    for (auto& [id, t] : threads_) {
        // Ids from 0x80000000 up belong to callback threads, which are left out.
        if (id >= 0x80000000u) continue;
        // During a nested call these are the registers of the innermost continuation, not those of
        // the thread's own context.
        const R5900Context& c = t.activeContext();
        // Stays 0 for waits on anything but a semaphore or an event flag.
        uint32_t object = 0;
        if (t.wait.kind == EeWaitKind::Semaphore) object = std::get<uint32_t>(t.wait.data);
        if (t.wait.kind == EeWaitKind::EventFlag) object = std::get<EeWaitEventFlag>(t.wait.data).id;
        s.threads.push_back(EeKernelSnapshot::Thread{
            id, ee_ctx::pc(c), ee_ctx::gpr_u32(c, ee_ctx::kRa), ee_ctx::gpr_u32(c, ee_ctx::kSp),
            ee_ctx::gpr_u32(c, ee_ctx::kGp), t.entry, t.stack, t.stackSize, t.gp, t.initialPriority,
            t.currentPriority, static_cast<uint8_t>(t.state), static_cast<uint8_t>(t.wait.kind), object,
            t.suspendCount, t.wakeupCount, static_cast<uint32_t>(t.continuations.size())});
    }
    for (auto& [id, sema] : semas_)
        s.semaphores.push_back({id, static_cast<uint32_t>(sema.count), static_cast<uint32_t>(sema.maxCount),
                                static_cast<uint32_t>(sema.waiters.size())});
    for (auto& [id, f] : flags_)
        s.eventFlags.push_back(
            {id, f.bits, f.initialPattern, f.attributes, static_cast<uint32_t>(f.waiters.size())});
    auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::sort(s.threads.begin(), s.threads.end(), byId);
    std::sort(s.semaphores.begin(), s.semaphores.end(), byId);
    std::sort(s.eventFlags.begin(), s.eventFlags.end(), byId);

    std::lock_guard lk(snapshotMutex_);
    s.sequence = ++snapshotSeq_;
    std::swap(snapshot_, s);
}

// Asks for a new publication but does not wait for it: the copy returned is the latest one already
// published, and a later call picks up the newer state.
EeKernelSnapshot EeScheduler::copySnapshot() {
    snapshotRequested_.store(true);
    setAttention(true);
    std::lock_guard lk(snapshotMutex_);
    return snapshot_;
}
