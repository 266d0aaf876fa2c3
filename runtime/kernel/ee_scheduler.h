// The EE kernel at high level: guest threads, semaphores, event flags, alarms and interrupt handlers,
// run one at a time on the game thread, with guest time counted per dispatched guest function.
#pragma once

#include "runtime/kernel/ee_cycle_block.h"
#include "runtime/kernel/ee_host_clock.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_kernel_snapshot.h"
#include "runtime/kernel/ee_kernel_types.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ee_time {
inline constexpr uint64_t kCyclesPerSecond = 294'912'000;
inline constexpr uint64_t kCyclesPerDispatch = 8;
// The cycle and nanosecond values of each pair describe the same span: 16,667,000 ns at the rate
// above is just over 4,915,298 cycles, rounded up. Change them together, or guest time and host
// pacing drift apart.
inline constexpr uint64_t kVblankCycles = 4'915'299;
inline constexpr uint64_t kVblankNs = 16'667'000;
// 147,456 cycles, exactly 500,000 ns at the rate above.
inline constexpr uint64_t kVblankEndCycles = 0x24000;
inline constexpr uint64_t kVblankEndNs = 500'000;
// 64,000 ns come to 18,874.4 cycles, rounded up.
inline constexpr uint64_t kAlarmTickCycles = 18'875;
inline constexpr uint64_t kAlarmTickNs = 64'000;
// 65,536 cycles, or 8192 dispatches when nothing else charges time; about 222 microseconds.
inline constexpr uint64_t kSliceCycles = 0x10000;
// Eight dispatches: short enough to notice quickly that interrupts are on again, long enough to
// leave some fast dispatches between checks.
inline constexpr uint64_t kHeldRecheckCycles = 64;
// 256 dispatches' worth of cycles are gathered before the IOP runs.
inline constexpr uint64_t kDefaultIopBatch = 2048;
} // namespace ee_time

inline constexpr uint32_t kInvocationStackSize = 0x4000;

class EeScheduler {
public:
    // The first three are running counts, while deadline is the cycle at which the next checkpoint
    // falls due. checkpoints also counts calls made from guest code, so it need not equal
    // dispatches minus fastDispatches.
    struct Statistics {
        uint64_t dispatches, fastDispatches, checkpoints, deadline;
    };

    // Host and clock are kept as references, as is the host's cycle block, so both objects must
    // outlive the scheduler.
    explicit EeScheduler(EeKernelHost& host, EeHostClock& clock = steady_host_clock());
    ~EeScheduler();
    EeScheduler(const EeScheduler&) = delete;
    EeScheduler& operator=(const EeScheduler&) = delete;

    // Run loop and time.
    void reset(uint8_t* rdram, const R5900Context& mainContext);
    // Returns when a stop is requested. Throws when a thread with no nested call runs into missing
    // code, and passes on exceptions thrown by guest functions.
    void run();
    // The request stays set until reset(), so a later run() returns without dispatching anything.
    void requestStop();
    // Wakes every wait on the scheduler's condition variable so that it looks at its conditions again.
    void broadcastWaits();
    bool stopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    // A null rdram keeps the pointer already set, except on the very first call, which hands it to
    // reset().
    void ensureCurrentThread(R5900Context* caller, uint8_t* rdram);
    bool checkpoint();
    // For use inside a running guest function: on true the function should leave with its pc at
    // the place to re-enter.
    bool checkpointFromGuest();
    // Gives the IOP the cycles gathered so far without waiting for a full batch; does nothing when
    // there are none.
    void flushIopCycles();
    void advanceCycles(uint32_t n);
    void scheduleTimedEvent(uint64_t dueCycle, uint64_t hostDeadlineNs, EeEvent event);
    Statistics statistics() const;
    uint32_t currentThreadId() const { return currentId_; }
    uint64_t vblankCount() const { return vblankCount_; }
    // Host time spent in waits, both when idle and when holding the guest back to real time.
    uint64_t idleNanoseconds() const { return idleNs_.load(std::memory_order_relaxed); }
    uint64_t iopBatches() const { return iopBatches_; }
    uint64_t iopCyclesRun() const { return iopCycles_; }
    uint64_t cycles() const { return block_.cycles; }
    bool isReset() const { return isReset_; }

    // Threads.
    int32_t createThread(const EeThreadParams& params);
    int32_t deleteThread(uint32_t id, uint32_t& stackToFree);
    int32_t startThread(uint32_t id, uint32_t argument, const R5900Context& caller, bool fromInterrupt);
    [[noreturn]] void exitCurrentThread(bool deleteThread);
    int32_t terminateThread(uint32_t id, uint32_t& stackToFree);
    int32_t suspendThread(uint32_t id, bool fromInterrupt);
    int32_t resumeThread(uint32_t id, bool fromInterrupt);
    void sleepThread();
    int32_t wakeupThread(uint32_t id, bool fromInterrupt);
    int32_t cancelWakeup(uint32_t id);
    int32_t changePriority(uint32_t id, int32_t priority, bool fromInterrupt, int32_t& oldPriority);
    int32_t rotateReadyQueue(int32_t priority);
    int32_t releaseWaitThread(uint32_t id, bool fromInterrupt);
    void setupThread(uint32_t stack, uint32_t stackSize, uint32_t gp);
    // Null for an unknown id. The pointer stays good while other threads are created, but not
    // after this one is erased.
    GuestThread* findThread(uint32_t id);
    GuestThread* currentThread();
    // The context of the innermost nested call if there is one, not always the thread's own; null
    // when no thread is current.
    R5900Context* currentContext();
    [[noreturn]] void blockCurrentThread(EeWaitRecord wait, EeResumeCallable onRelease);
    void releaseWait(GuestThread& thread, int32_t result, bool fromInterrupt);
    void yieldIfRescheduled(bool noSwitch);
    // The current thread went through a call in which the console makes it wait (for the IOP's answer) and
    // the host answers at once: as after any wait, a suspension the thread put on itself is over.
    void passWaitPoint();

    // Semaphores and event flags.
    int32_t createSema(int32_t initial, int32_t maximum, uint32_t attributes, uint32_t option);
    int32_t deleteSema(uint32_t id, bool fromInterrupt);
    int32_t signalSema(uint32_t id, bool fromInterrupt);
    int32_t pollSema(uint32_t id);
    void waitSema(uint32_t id);
    EeSemaphore* findSema(uint32_t id);
    int32_t createEventFlag(uint32_t initialPattern, uint32_t attributes, uint32_t option);
    int32_t deleteEventFlag(uint32_t id, bool fromInterrupt);
    int32_t setEventFlag(uint32_t id, uint32_t bits, bool fromInterrupt);
    int32_t clearEventFlag(uint32_t id, uint32_t pattern);
    int32_t pollEventFlag(uint32_t id, uint32_t pattern, uint32_t mode, uint32_t& bitsOut);
    void waitEventFlag(uint32_t id, uint32_t pattern, uint32_t mode, uint32_t resultAddress);
    EeEventFlag* findEventFlag(uint32_t id);

    // Alarms, vblank and interrupt handlers.
    int32_t setAlarm(uint16_t ticks, uint32_t handler, uint32_t argument, uint32_t gp, uint32_t extra);
    int32_t releaseAlarm(uint32_t id);
    // `next`: 0 puts the handler at the head, the id of a handler of the same cause in front of that one,
    // anything else at the tail.
    int32_t addHandler(EeHandlerRow row, uint32_t cause, uint32_t handler, int32_t next, uint32_t argument,
                       uint32_t gp, uint32_t extra);
    int32_t removeHandler(EeHandlerRow row, uint32_t cause, uint32_t id);
    int32_t setHandlerEnabled(EeHandlerRow row, uint32_t id, bool enabled);
    int32_t setCauseMaskBit(EeHandlerRow row, uint32_t cause, bool set);
    uint32_t causeMask(EeHandlerRow row) const { return causeMask_[static_cast<int>(row)]; }
    void raiseInterrupt(EeHandlerRow row, uint32_t cause);
    void setVSyncFlag(uint32_t flagAddress, uint32_t counterAddress);
    uint32_t setVblankCallback(uint32_t handler, uint32_t gp);
    [[noreturn]] void blockOnHostEvent(uint64_t targetCount, int32_t result, EeResumeCallable onRelease);
    [[noreturn]] void blockOnHostObject(EeWaitKind kind, uint32_t key, uint64_t object,
                                        EeResumeCallable onRelease);
    void wakeVblankWaiters(uint64_t count);
    void wakeWaiters(uint32_t key, uint64_t object, int32_t result);

    // Continuations and guest callbacks.
    [[noreturn]] void suspendWithContinuation(EeContinuation continuation);
    [[noreturn]] void suspendWithContinuations(std::vector<EeContinuation> continuations);
    bool hasContinuation(uint8_t kind, uint64_t tag);
    void postGuestCallback(EeGuestCallback callback);
    uint32_t invocationStack();
    GuestThread& callbackThread();
    size_t queuedCallbacks() const { return callbacks_.size(); }
    // The context of the nested call that just returned, while its callable runs.
    const R5900Context* finishedContext() const { return finished_; }

    // Snapshot.
    void publishSnapshot();
    EeKernelSnapshot copySnapshot();

private:
    using Clock = EeHostClock;

    bool attention() { return ee_attention(block_); }
    // Lowering the flag does not drop work: serviceAttention() sets it again from the inbox, the
    // timed events and the stop flag.
    void setAttention(bool on) { ee_set_attention(block_, on); }
    GuestThread* cachedCurrent();
    // Threads must be erased through this, not directly in threads_, or cachedThread_ would be
    // left pointing at a destroyed thread.
    void eraseThread(uint32_t id);
    void makeCurrent(GuestThread& t);
    bool pickNextThread();
    void startQueuedCallbackOnCallbackThread();
    void copyMainContext();
    void applyReschedule();
    void serviceAttention();
    void processDueTimedEvents();
    void handleEvent(const EeEvent& e);
    void idleWait();
    void recomputeDeadline();
    // The caller must hold mutex_, since this walks timed_.
    void recomputeNextTimedLocked();
    void advanceTimers(uint64_t n);
    void runIopBatch();
    // Charges cycles without a checkpoint; timer bits that come up raise attention and are handled
    // when the loop next looks.
    void accountCycles(uint64_t n);
    bool nextTimedDue() const;
    // False when pc has no function; with no nested call to end, throws the fault that ended the thread.
    bool lookupOrEnd(GuestThread& t, uint32_t pc, GuestFunction& fn);

    void pushReady(GuestThread& t, bool front);
    void removeFromReadyQueue(GuestThread& t);
    void preemptionCheck(GuestThread& t, bool fromInterrupt);
    void makeDormant(GuestThread& t);
    void leaveWaitQueue(GuestThread& t);
    bool interruptContext(bool fromInterrupt) const { return fromInterrupt || inInterruptHandler_; }
    void releaseSatisfiedFlagWaiters(EeEventFlag& flag, bool fromInterrupt);
    void writeGuest32(uint32_t address, uint32_t value);
    void writeGuest64(uint32_t address, uint64_t value);
    void vblankStart();
    uint32_t stackFor(uint32_t threadId, uint32_t depth);
    void giveStack(EeContinuation& c, uint32_t threadId, uint32_t depth);
    void pushContinuation(GuestThread& t, EeContinuation c);
    void resetCounters();

    EeKernelHost& host_;
    Clock& clock_;
    uint8_t* rdram_ = nullptr;

    // One queue per priority, 0 being the most urgent. A thread is queued while Ready and taken
    // out before it becomes current.
    std::array<std::deque<uint32_t>, 128> ready_;
    // Pointers to threads are held across inserts, so this must stay a container whose elements do
    // not move.
    std::unordered_map<uint32_t, GuestThread> threads_;
    std::unordered_map<uint32_t, EeSemaphore> semas_;
    std::unordered_map<uint32_t, EeEventFlag> flags_;
    std::unordered_map<uint32_t, EeAlarm> alarms_;
    std::array<std::unordered_map<uint32_t, EeInterruptHandler>, 2> handlers_;

    uint32_t nextThreadId_ = 2;
    int32_t nextCallbackThreadId_ = -1;
    uint32_t nextSemaId_ = 1, nextFlagId_ = 1, nextAlarmId_ = 1;
    std::array<uint32_t, 2> nextHandlerId_{1, 1};
    std::array<int32_t, 2> headOrder_{0, 0};
    std::array<int32_t, 2> tailOrder_{1000, 1000};
    uint64_t interruptChain_ = 0; // tags the callbacks of one raised interrupt
    std::array<uint32_t, 2> causeMask_{0xFFFFFFFFu, 0xFFFFFFFFu};

    // 0 when no thread is current, which is why no thread may have id 0.
    uint32_t currentId_ = 0;
    bool rescheduleRequested_ = false;
    // Has meaning only together with rescheduleRequested_: true sends the thread to the back of
    // its queue, false to the front.
    bool requeueAtBack_ = false;
    bool inInterruptHandler_ = false;

    EeCycleBlock& block_;
    uint64_t iopBatches_ = 0, iopCycles_ = 0;
    // The cycle at which the current thread's turn ends; pushed back when no other thread of equal
    // or better priority is ready.
    uint64_t sliceEnd_ = ee_time::kSliceCycles;
    std::thread::id owner_{};
    bool isReset_ = false;
    bool runLoopActive_ = false, guestExecuting_ = false;
    std::atomic<bool> stopRequested_{false};
    // Set while a queued callback waits for the guest to enable interrupts; it keeps the deadline
    // within kHeldRecheckCycles.
    bool callbacksHeld_ = false;

    GuestThread* cachedThread_ = nullptr;
    uint32_t cachedId_ = 0;

    // Atomic so that it can be read without the mutex; relaxed order is enough for a plain total.
    std::atomic<uint64_t> idleNs_{0};
    uint64_t checkpoints_ = 0;
    // Consumed by checkpoint(), which publishes once however many times it was set before.
    std::atomic<bool> snapshotRequested_{false};

    // Guards inbox_ and timed_ and goes with cv_. It is not recursive, so it must be released
    // before handling events or calling scheduleTimedEvent().
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<EeEvent> inbox_;
    std::vector<EeTimedEvent> timed_;
    std::deque<EeGuestCallback> callbacks_;
    uint64_t timedSeq_ = 0, continuationSeq_ = 0;

    uint64_t vblankCount_ = 0;
    uint32_t vsyncFlagAddress_ = 0, vsyncCounterAddress_ = 0;
    uint32_t vblankHandler_ = 0, vblankGp_ = 0, vblankSp_ = 0;

    std::unordered_map<uint64_t, uint32_t> stackCache_;
    // The earliest due cycle in timed_, or 0 when that is empty. It lets deadlines be computed
    // without the mutex, so each change to timed_ must be followed by recomputeNextTimedLocked().
    std::atomic<uint64_t> nextTimedCycle_{0};

    std::mutex snapshotMutex_;
    EeKernelSnapshot snapshot_;
    EeKernelSnapshot spareSnapshot_;
    uint64_t snapshotSeq_ = 0;

    bool debugContext_ = false;
    bool history_ = false;
    // Points at a local of run() and is null except while a finished call's callable runs, so it
    // must not be kept.
    const R5900Context* finished_ = nullptr;
};
