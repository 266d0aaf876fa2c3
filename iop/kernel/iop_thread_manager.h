// The IOP kernel's threads, semaphores and event flags, answered at high level.
#pragma once

#include "../emulator/iop_context.h"
#include "../emulator/iop_memory.h"

#include <cstdint>
#include <map>

namespace kiro::iop {

constexpr uint64_t kIopClockHz = 36'864'000;

enum class IopThreadState : uint8_t {
    Dormant = 0,
    Ready = 1,
    Running = 2,
    Sleeping = 3,
    Delayed = 4,
    WaitingSemaphore = 5,
    WaitingEventFlag = 6,
    Suspended = 7,
    Deleted = 8,
};

struct IopThreadRecord {
    int32_t id = 0;
    IopThreadState state = IopThreadState::Dormant;
    IopContext context{};
    uint32_t entry = 0;
    uint32_t stack = 0;
    uint32_t stackSize = 0;
    uint32_t priority = 0;
    uint32_t initPriority = 0;
    uint32_t option = 0;
    uint32_t attr = 0;
    uint64_t wakeCycle = 0;
    int32_t waitId = 0;
    uint32_t waitBits = 0;
    uint32_t waitMode = 0;
    uint32_t waitResult = 0;
    int32_t wakeupCount = 0;
    uint64_t readyStamp = 0;
    uint32_t savedInterruptsEnabled = 1;
};

struct IopSemaphore {
    int32_t id = 0;
    uint32_t attr = 0;
    uint32_t option = 0;
    int32_t count = 0;
    int32_t maxCount = 0;
};

struct IopEventFlag {
    int32_t id = 0;
    uint32_t bits = 0;
    uint32_t attr = 0;
    uint32_t option = 0;
};

class IopThreadManager {
public:
    explicit IopThreadManager(IopMemory& memory) : memory_(memory) {}

    bool handleThreadExport(uint32_t number, IopContext& ctx, uint64_t now);
    bool handleSemaphoreExport(uint32_t number, IopContext& ctx);
    bool handleEventFlagExport(uint32_t number, IopContext& ctx);

    IopThreadRecord* pickThread(uint64_t now, uint32_t maxPriority);
    void releaseThread(IopThreadRecord* thread, uint32_t exitAddress);
    uint64_t nextWakeCycle(uint64_t bound) const;

    // A started thread for a module's entry, as the console's loader runs it; 0 when no stack is free.
    int32_t startEntryThread(uint32_t entry, uint32_t gp, uint32_t a0, uint32_t a1);
    IopThreadRecord* thread(int32_t id) { return find(id); }
    void removeThread(int32_t id);
    void sleepCurrent();
    void delayCurrentUntil(uint64_t cycle);
    int32_t createEventFlag(uint32_t attr, uint32_t option, uint32_t bits);
    bool setEventFlag(int32_t id, uint32_t bits);
    bool threadPriority(int32_t id, uint32_t& priority) const;
    void deleteThreadsInRange(uint32_t base, uint32_t size);
    void reapDeletedThreads();
    void reset();

    int32_t threadCount() const { return int32_t(threads_.size()); }
    // Whether some thread can still run without an outside event: ready, running or delayed.
    bool hasRunnableThreads() const;
    const IopThreadRecord* current() const { return current_; }
    const std::map<int32_t, IopThreadRecord>& threads() const { return threads_; }

private:
    IopThreadRecord* find(int32_t id);
    IopThreadRecord* findOrCurrent(int32_t id);
    void makeReady(IopThreadRecord& thread);
    void startThread(IopThreadRecord& thread, uint32_t a0, uint32_t a1, uint32_t gp);
    void deleteThread(IopThreadRecord& thread);
    void wakeSemaphoreWaiter(IopSemaphore& sema);
    void wakeEventFlagWaiters(IopEventFlag& flag);
    uint32_t eventFlagWaiters(int32_t id) const;
    void writeThreadStatus(const IopThreadRecord& thread, uint32_t address);

    IopMemory& memory_;
    std::map<int32_t, IopThreadRecord> threads_;
    std::map<int32_t, IopSemaphore> semaphores_;
    std::map<int32_t, IopEventFlag> eventFlags_;
    int32_t nextThreadId_ = 1;
    int32_t nextSemaphoreId_ = 1;
    int32_t nextEventFlagId_ = 1;
    IopThreadRecord* current_ = nullptr;
    int32_t preferredThreadId_ = 0;
    uint64_t readySequence_ = 0;
};

uint64_t iop_usec_to_cycles(uint64_t usec);

} // namespace kiro::iop
