// The IOP kernel's threads, semaphores and event flags, answered at high level.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"
#include "iop/kernel/iop_alarms.h"

#include <cstdint>
#include <map>

namespace kiro::iop {

// At this rate one microsecond is 36.864 cycles, so most microsecond counts give no whole number
// of cycles; 125 microseconds is exactly 4608. The timers also take it as the rate of their
// default clock source.
constexpr uint64_t kIopClockHz = 36'864'000;

// A thread has one state at a time. The two waiting states stay apart because semaphores and event
// flags are numbered separately, both from 1, so an id such as 1 names an object only together
// with the state.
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

// One thread with its whole CPU context held by value, so it can be set aside and resumed without
// the guest's help. A fresh record is Dormant, has no entry or stack, and starts with interrupts
// marked as enabled.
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
    // Keeps a reference, so the memory must outlive the manager.
    explicit IopThreadManager(IopMemory& memory) : memory_(memory) {}

    // This is the one export handler of the three that receives the current cycle; semaphore and
    // event flag calls get no time to work from.
    bool handleThreadExport(uint32_t number, IopContext& ctx, uint64_t now);
    bool handleSemaphoreExport(uint32_t number, IopContext& ctx);
    bool handleEventFlagExport(uint32_t number, IopContext& ctx);

    IopThreadRecord* pickThread(uint64_t now, uint32_t maxPriority);
    void releaseThread(IopThreadRecord* thread, uint32_t exitAddress);
    uint64_t nextWakeCycle(uint64_t bound) const;

    // A started thread for a module's entry, as the console's loader runs it; 0 when no stack is free.
    int32_t startEntryThread(uint32_t entry, uint32_t gp, uint32_t a0, uint32_t a1);
    // Gives a pointer into threads_. It survives the insertion or removal of other threads,
    // because std::map does not move its nodes, but dangles once its own entry is erased.
    IopThreadRecord* thread(int32_t id) { return find(id); }
    void removeThread(int32_t id);
    void sleepCurrent();
    // WakeupThread from outside the IOP's threads: a sleeping thread becomes ready, another counts a wake-up.
    bool wakeThread(int32_t id);
    void delayCurrentUntil(uint64_t cycle);
    int32_t createEventFlag(uint32_t attr, uint32_t option, uint32_t bits);
    bool setEventFlag(int32_t id, uint32_t bits);
    // The priority comes back through the reference, so the return value can tell failure apart
    // without reserving a priority number for it.
    bool threadPriority(int32_t id, uint32_t& priority) const;
    void deleteThreadsInRange(uint32_t base, uint32_t size);
    void reapDeletedThreads();
    void reset();

    // Interrupt and timer handlers run outside any thread: the calls a handler may not make refuse there.
    void enterInterrupt() { ++interruptDepth_; }
    // Must pair with enterInterrupt. Handlers may nest: after two enters and one leave the depth
    // is 1 and inInterrupt still holds. The depth is unsigned, so a leave without an enter would
    // wrap it to a huge value.
    void leaveInterrupt() { --interruptDepth_; }
    bool inInterrupt() const { return interruptDepth_ != 0; }

    // Counts the records in the map whatever their state, including a Deleted one that has not
    // been erased yet.
    int32_t threadCount() const { return int32_t(threads_.size()); }
    // Whether some thread can still run without an outside event: ready, running or delayed.
    bool hasRunnableThreads() const;
    const IopThreadRecord* current() const { return current_; }
    const std::map<int32_t, IopThreadRecord>& threads() const { return threads_; }
    // The alarms that SetAlarm sets; the emulator calls their handlers as it calls the timers'.
    IopAlarmTable& alarms() { return alarms_; }
    const IopAlarmTable& alarms() const { return alarms_; }

private:
    IopThreadRecord* find(int32_t id);
    IopThreadRecord* caller() const;
    int32_t lookUp(int32_t id, bool selfAllowed, IopThreadRecord*& thread);
    void makeReady(IopThreadRecord& thread);
    void startThread(IopThreadRecord& thread, uint32_t a0, uint32_t a1, uint32_t gp);
    void deleteThread(IopThreadRecord& thread);
    int32_t signalSemaphore(IopSemaphore& sema);
    void wakeEventFlagWaiters(IopEventFlag& flag);
    uint32_t eventFlagWaiters(int32_t id) const;
    void writeThreadStatus(const IopThreadRecord& thread, uint32_t address);
    void releaseWaiters(IopThreadState state, int32_t id, int32_t result);

    IopMemory& memory_;
    std::map<int32_t, IopThreadRecord> threads_;
    std::map<int32_t, IopSemaphore> semaphores_;
    std::map<int32_t, IopEventFlag> eventFlags_;
    IopAlarmTable alarms_;
    // Numbering starts at 1, which keeps 0 free as the answer of startEntryThread when there is no
    // stack.
    int32_t nextThreadId_ = 1;
    int32_t nextSemaphoreId_ = 1;
    int32_t nextEventFlagId_ = 1;
    // Null until a thread is current. It is a bare pointer with no ownership, so it must not
    // outlast the record it names.
    IopThreadRecord* current_ = nullptr;
    int32_t preferredThreadId_ = 0;
    uint64_t readySequence_ = 0;
    uint32_t interruptDepth_ = 0;
};

// The console kernel's result codes.
namespace kernel_error {
// Codes are negative and reach the guest as two's complement in a 32-bit register: -100 is read
// there as 0xFFFFFF9C.
constexpr int32_t kIllegalContext = -100;
constexpr int32_t kIllegalInterrupt = -101;
constexpr int32_t kHandlerPresent = -104;
constexpr int32_t kNoHandler = -105;
constexpr int32_t kNoMemory = -400;
constexpr int32_t kIllegalAttribute = -401;
constexpr int32_t kIllegalEntry = -402;
constexpr int32_t kIllegalPriority = -403;
constexpr int32_t kIllegalStackSize = -404;
constexpr int32_t kIllegalMode = -405;
constexpr int32_t kIllegalThreadId = -406;
constexpr int32_t kUnknownThreadId = -407;
constexpr int32_t kUnknownSemaphoreId = -408;
constexpr int32_t kUnknownEventFlagId = -409;
constexpr int32_t kDormant = -413;
constexpr int32_t kNotDormant = -414;
constexpr int32_t kNotSuspended = -415;
constexpr int32_t kNotWaiting = -416;
constexpr int32_t kWaitReleased = -418;
constexpr int32_t kSemaphoreZero = -419;
constexpr int32_t kSemaphoreOverflow = -420;
constexpr int32_t kEventFlagCondition = -421;
constexpr int32_t kEventFlagMultipleWaiters = -422;
constexpr int32_t kIllegalPattern = -423;
constexpr int32_t kDeletedWhileWaiting = -425;
} // namespace kernel_error

uint64_t iop_usec_to_cycles(uint64_t usec);

} // namespace kiro::iop
