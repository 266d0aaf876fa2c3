// Guest threads: ids, states, ready queues, blocking and release.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"

#include <algorithm>

using namespace ee_result;

namespace {

// A thread suspended during a wait still counts as waiting, so it can be woken or released.
bool is_waiting(const GuestThread& t) {
    return t.state == EeThreadState::Wait || t.state == EeThreadState::WaitSuspend;
}

size_t queue_index(int32_t priority) {
    return static_cast<size_t>(std::clamp(priority, 0, 127));
}

} // namespace

// The queue is picked by currentPriority, so that field must not change while the thread is
// queued, or removeFromReadyQueue would search the wrong queue. The caller sets the state to
// Ready.
void EeScheduler::pushReady(GuestThread& t, bool front) {
    auto& q = ready_[queue_index(t.currentPriority)];
    if (front)
        q.push_front(t.id);
    else
        q.push_back(t.id);
}

void EeScheduler::removeFromReadyQueue(GuestThread& t) {
    auto& q = ready_[queue_index(t.currentPriority)];
    auto it = std::find(q.begin(), q.end(), t.id);
    if (it != q.end()) q.erase(it);
}

// A lower number is more urgent: a ready thread at 10 displaces a current one at 20, while an
// equal priority does not. This only records the request; the switch itself comes later, for
// instance in yieldIfRescheduled.
void EeScheduler::preemptionCheck(GuestThread& t, bool fromInterrupt) {
    GuestThread* cur = cachedCurrent();
    if (!cur || t.currentPriority >= cur->currentPriority) return;
    rescheduleRequested_ = true;
    requeueAtBack_ = false;
    if (interruptContext(fromInterrupt)) setAttention(true);
}

// Reads the wait record to find the queue, so it must run before t.wait is reset. A sleeping
// thread is in no object's queue, and a deleted object is simply not found.
void EeScheduler::leaveWaitQueue(GuestThread& t) {
    std::deque<uint32_t>* waiters = nullptr;
    if (t.wait.kind == EeWaitKind::Semaphore) {
        if (EeSemaphore* s = findSema(std::get<uint32_t>(t.wait.data))) waiters = &s->waiters;
    } else if (t.wait.kind == EeWaitKind::EventFlag) {
        if (EeEventFlag* f = findEventFlag(std::get<EeWaitEventFlag>(t.wait.data).id)) waiters = &f->waiters;
    }
    if (!waiters) return;
    auto it = std::find(waiters->begin(), waiters->end(), t.id);
    if (it != waiters->end()) waiters->erase(it);
}

void EeScheduler::makeDormant(GuestThread& t) {
    // Both removals come first: one needs the current priority and the other the wait record, and
    // both are overwritten below.
    if (t.state == EeThreadState::Ready) removeFromReadyQueue(t);
    if (is_waiting(t)) leaveWaitQueue(t);
    t.state = EeThreadState::Dormant;
    // An ended thread is back at the priority it was created with, as on the console.
    t.currentPriority = t.initialPriority;
    t.suspendedRunning = false;
    t.wait = EeWaitRecord{};
    t.waitCallable = nullptr;
    t.resumeCallable = nullptr;
    t.suspendCount = 0;
    t.wakeupCount = 0;
    t.continuations.clear();
}

int32_t EeScheduler::createThread(const EeThreadParams& p) {
    if (p.initialPriority < 1 || p.initialPriority > 127) return kIllegalPriority;
    uint32_t id = 0;
    // Candidates run from 2 to 255, so 254 tries cover each once before giving up. Id 1 is not
    // handed out here; deleteThread refuses it and exitCurrentThread keeps its record.
    for (int tries = 0; tries < 254 && id == 0; ++tries) {
        const uint32_t candidate = nextThreadId_;
        nextThreadId_ = nextThreadId_ >= 255 ? 2 : nextThreadId_ + 1;
        if (!threads_.count(candidate)) id = candidate;
    }
    if (id == 0) return kError;
    GuestThread& t = threads_[id];
    t.id = id;
    ee_ctx::reset_power_on(t.context);
    t.entry = p.entry;
    t.stack = p.stack;
    t.stackSize = p.stackSize;
    t.gp = p.gp;
    t.attributes = p.attributes;
    t.option = p.option;
    t.initialPriority = t.currentPriority = p.initialPriority;
    t.state = EeThreadState::Dormant;
    publishSnapshot();
    return static_cast<int32_t>(id);
}

// Callback threads have negative ids and are invisible to the guest.
static bool guest_visible(uint32_t id) {
    return id < 0x80000000u;
}

// Freeing the stack is left to the caller through stackToFree, which is 0 when the thread does not
// own one. It is read before eraseThread removes the record.
int32_t EeScheduler::deleteThread(uint32_t id, uint32_t& stackToFree) {
    stackToFree = 0;
    if (id < 2) return kIllegalThreadId;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    if (t->state != EeThreadState::Dormant) return kNotDormant;
    if (t->ownsStack) stackToFree = t->stack;
    eraseThread(id);
    publishSnapshot();
    return 0;
}

// Builds a fresh register context, then queues the thread as Ready; it does not run here. A gp or
// stack of 0 in the thread's record means the register is taken over from the caller.
int32_t EeScheduler::startThread(uint32_t id, uint32_t argument, const R5900Context& caller,
                                 bool fromInterrupt) {
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    if (t->state != EeThreadState::Dormant) return kNotDormant;
    R5900Context& c = t->context;
    ee_ctx::reset_power_on(c);
    ee_ctx::set_pc(c, t->entry);
    t->argument = argument;
    ee_ctx::set_gpr_s32(c, ee_ctx::kA0, static_cast<int32_t>(argument));
    t->suspendCount = 0;
    t->wait = EeWaitRecord{};
    t->waitCallable = nullptr;
    if (t->gp != 0)
        ee_ctx::set_gpr_s32(c, ee_ctx::kGp, static_cast<int32_t>(t->gp));
    else
        ee_ctx::copy_gpr(c, caller, ee_ctx::kGp);
    if (t->stack != 0)
        ee_ctx::set_gpr_s32(c, ee_ctx::kSp, static_cast<int32_t>((t->stack + t->stackSize) & ~15u));
    else
        ee_ctx::copy_gpr(c, caller, ee_ctx::kSp);
    ee_ctx::set_gpr_u64(c, ee_ctx::kRa, 0);
    t->state = EeThreadState::Ready;
    pushReady(*t, false);
    preemptionCheck(*t, fromInterrupt);
    publishSnapshot();
    return 0;
}

// Does not return: control goes back to the dispatcher by exception, even when there is no current
// thread.
void EeScheduler::exitCurrentThread(bool deleteThread) {
    GuestThread* t = cachedCurrent();
    if (t) {
        // Id and stack are copied now because eraseThread removes the record they come from.
        const uint32_t id = t->id;
        const uint32_t stack = deleteThread && t->ownsStack ? t->stack : 0;
        makeDormant(*t);
        currentId_ = 0;
        if (deleteThread && id != 1) eraseThread(id);
        if (stack) host_.guestFree(stack);
        publishSnapshot();
    }
    throw EeDispatcherTransfer{};
}

int32_t EeScheduler::terminateThread(uint32_t id, uint32_t& stackToFree) {
    stackToFree = 0;
    if (id == 0 || id == currentId_) return kIllegalThreadId;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    if (t->state == EeThreadState::Dormant) return kDormant;
    if (t->ownsStack) {
        stackToFree = t->stack;
        // Ownership passes to the caller with stackToFree, so a later deleteThread does not hand
        // out the same stack again.
        t->ownsStack = false;
    }
    makeDormant(*t);
    publishSnapshot();
    return 0;
}

// Three cases: a thread naming itself only gets the suspendedRunning mark, a Ready or Wait thread
// changes state and leaves its ready queue if it was in one, and the running thread, reachable
// from an interrupt handler, loses the processor.
int32_t EeScheduler::suspendThread(uint32_t id, bool fromInterrupt) {
    // Outside an interrupt handler 0 names no thread; inside one it is the thread the handler interrupted.
    if (!inInterruptHandler_ && id == 0) return kIllegalThreadId;
    if (id == 0) id = currentId_;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    // The console suspends its caller only in name: the thread reads as SUSPEND and runs on, until its next
    // wait or switch ends the suspension.
    if (!inInterruptHandler_ && id == currentId_) {
        if (t->suspendedRunning) return kError;
        t->suspendedRunning = true;
        publishSnapshot();
        return 0;
    }
    switch (t->state) {
    case EeThreadState::Dormant:
        return kDormant;
    case EeThreadState::WaitSuspend:
    case EeThreadState::Suspend:
        return kError; // the console does not suspend a suspended thread again
    case EeThreadState::Wait:
        ++t->suspendCount;
        // The thread stays in its object's wait queue, so the wait can still be met during the
        // suspension; releaseWait then moves it to Suspend instead of Ready.
        t->state = EeThreadState::WaitSuspend;
        break;
    case EeThreadState::Ready:
        ++t->suspendCount;
        removeFromReadyQueue(*t);
        t->state = EeThreadState::Suspend;
        break;
    case EeThreadState::Run:
        ++t->suspendCount;
        t->state = EeThreadState::Suspend;
        t->suspendedRunning = false;
        // With no current thread left, the suspended one is not put back in a ready queue, and the
        // request below asks for another to be picked.
        if (t->id == currentId_) currentId_ = 0;
        rescheduleRequested_ = true;
        break;
    }
    if (fromInterrupt && inInterruptHandler_) rescheduleRequested_ = true;
    publishSnapshot();
    return 0;
}

int32_t EeScheduler::resumeThread(uint32_t id, bool fromInterrupt) {
    if (id == 0) return kIllegalThreadId;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    // A self-suspension never raised suspendCount, so it must be handled before the count test,
    // which would answer kNotSuspended.
    if (t->suspendedRunning) {
        t->suspendedRunning = false;
        publishSnapshot();
        return static_cast<int32_t>(id);
    }
    if (t->suspendCount == 0) return kNotSuspended;
    if (--t->suspendCount == 0) {
        if (t->state == EeThreadState::Suspend) {
            t->state = EeThreadState::Ready;
            pushReady(*t, false);
            preemptionCheck(*t, fromInterrupt);
        } else if (t->state == EeThreadState::WaitSuspend) {
            // The suspension is over but the wait is not, so the thread is not queued as ready.
            t->state = EeThreadState::Wait;
        }
    }
    publishSnapshot();
    return static_cast<int32_t>(id);
}

void EeScheduler::sleepThread() {
    GuestThread* t = cachedCurrent();
    if (!t) return;
    // When no wakeup is stored this call throws, so the decrement below only runs with a count of
    // at least 1. A thread that did block gets its result from wakeupThread through releaseWait.
    if (t->wakeupCount == 0) blockCurrentThread(EeWaitRecord{EeWaitKind::Sleep, {}}, nullptr);
    --t->wakeupCount;
    ee_ctx::set_result(t->activeContext(), static_cast<int32_t>(t->id));
    publishSnapshot();
}

int32_t EeScheduler::wakeupThread(uint32_t id, bool fromInterrupt) {
    if (id == 0 || id == currentId_) return kIllegalThreadId;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    if (is_waiting(*t) && t->wait.kind == EeWaitKind::Sleep) {
        releaseWait(*t, static_cast<int32_t>(t->id), fromInterrupt); // SleepThread answers the id
    } else if (t->state == EeThreadState::Dormant) {
        return kDormant;
    } else {
        // A wakeup for a thread that is not asleep is stored, also when it waits on a semaphore or
        // flag. Two such wakeups let the next two sleepThread calls return at once.
        ++t->wakeupCount;
    }
    publishSnapshot();
    return static_cast<int32_t>(id);
}

// Returns how many stored wakeups were dropped; id 0 means the current thread.
int32_t EeScheduler::cancelWakeup(uint32_t id) {
    if (id == 0) id = currentId_;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    const int32_t count = static_cast<int32_t>(t->wakeupCount);
    t->wakeupCount = 0;
    publishSnapshot();
    return count;
}

int32_t EeScheduler::changePriority(uint32_t id, int32_t priority, bool fromInterrupt, int32_t& oldPriority) {
    if (priority < 1 || priority > 127) return kIllegalPriority;
    if (id == 0) id = currentId_;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    oldPriority = t->currentPriority;
    if (t->state == EeThreadState::Ready) {
        // The thread must leave the old queue before the priority changes, because the priority is
        // the queue's index. It joins the back of the new one.
        removeFromReadyQueue(*t);
        t->currentPriority = priority;
        pushReady(*t, false);
        preemptionCheck(*t, fromInterrupt);
    } else if (t->state == EeThreadState::Run) {
        t->currentPriority = priority;
        // Looks only at queues more urgent than the new priority: a change to 40 checks 0 to 39,
        // so a ready thread at 40 does not force a switch.
        for (int p = 0; p < priority; ++p)
            if (!ready_[p].empty()) {
                rescheduleRequested_ = true;
                requeueAtBack_ = false;
                break;
            }
    } else {
        t->currentPriority = priority;
    }
    publishSnapshot();
    return 0;
}

int32_t EeScheduler::rotateReadyQueue(int32_t priority) {
    if (priority < 0 || priority > 127) return kIllegalPriority;
    GuestThread* cur = cachedCurrent();
    // Priority 0 stands for the current thread's own level.
    if (priority == 0 && cur) priority = cur->currentPriority;
    if (cur && cur->currentPriority == priority) {
        // The running thread is not in a ready queue, so rotating its level means putting it at
        // the back and giving up the processor.
        cur->state = EeThreadState::Ready;
        cur->suspendedRunning = false;
        ready_[queue_index(priority)].push_back(cur->id);
        currentId_ = 0;
        rescheduleRequested_ = true;
    } else {
        auto& q = ready_[queue_index(priority)];
        // Rotation moves the head to the back: 5, 6, 7 becomes 6, 7, 5. Shorter queues would not
        // change.
        if (q.size() >= 2) {
            q.push_back(q.front());
            q.pop_front();
        }
    }
    publishSnapshot();
    return 0;
}

int32_t EeScheduler::releaseWaitThread(uint32_t id, bool fromInterrupt) {
    if (id == 0) return kIllegalThreadId;
    GuestThread* t = guest_visible(id) ? findThread(id) : nullptr;
    if (!t) return kUnknownThread;
    if (!is_waiting(*t)) return kNotWaiting;
    // Must come before releaseWait, which clears the record that names the queue. A leftover id
    // could otherwise match a later wait of the same thread.
    leaveWaitQueue(*t);
    releaseWait(*t, kWaitReleased, fromInterrupt);
    publishSnapshot();
    return 0;
}

// Changes the thread's record only; the registers of the running context keep their values.
void EeScheduler::setupThread(uint32_t stack, uint32_t stackSize, uint32_t gp) {
    GuestThread* t = cachedCurrent();
    if (!t) return;
    t->stack = stack;
    t->stackSize = stackSize;
    t->gp = gp;
    publishSnapshot();
}

// Parks the current thread and always throws to the dispatcher. Callers must have queued the
// thread on its object beforehand, and any work for the time of release belongs in onRelease or
// the wait record.
void EeScheduler::blockCurrentThread(EeWaitRecord wait, EeResumeCallable onRelease) {
    GuestThread* t = cachedCurrent();
    if (t) {
        t->wait = std::move(wait);
        t->waitCallable = std::move(onRelease);
        t->state = t->suspendCount ? EeThreadState::WaitSuspend : EeThreadState::Wait;
        t->suspendedRunning = false; // the wait takes the place of a suspension the thread put on itself
        currentId_ = 0;
        publishSnapshot();
    }
    throw EeDispatcherTransfer{};
}

// Ends a wait from outside: stores the result in the thread's registers and hands its callable
// over as resumeCallable. It does not touch the object's wait queue, so callers remove the id
// there themselves.
void EeScheduler::releaseWait(GuestThread& t, int32_t result, bool fromInterrupt) {
    t.resumeCallable = std::move(t.waitCallable);
    t.waitCallable = nullptr;
    t.wait = EeWaitRecord{};
    ee_ctx::set_result(t.activeContext(), result);
    if (t.suspendCount) {
        // A thread still suspended is not queued; resumeThread does that once the count reaches 0.
        t.state = EeThreadState::Suspend;
    } else {
        t.state = EeThreadState::Ready;
        pushReady(t, false);
        preemptionCheck(t, fromInterrupt);
    }
}

// Ends a suspension the running thread put on itself, without blocking or switching.
void EeScheduler::passWaitPoint() {
    GuestThread* t = cachedCurrent();
    if (!t || !t->suspendedRunning) return;
    t->suspendedRunning = false;
    publishSnapshot();
}

// Acts on a pending reschedule request by giving up the current thread. Returns normally when
// there is none, when noSwitch is set or inside an interrupt handler, where the request stays
// pending.
void EeScheduler::yieldIfRescheduled(bool noSwitch) {
    if (noSwitch || inInterruptHandler_ || !rescheduleRequested_) return;
    if (GuestThread* t = cachedCurrent()) {
        t->state = EeThreadState::Ready;
        t->suspendedRunning = false;
        // A displaced thread goes to the front, so it runs again before others of equal priority.
        pushReady(*t, true);
    }
    currentId_ = 0;
    // The request is cleared before the throw; left set, it would force another switch at the next
    // call.
    rescheduleRequested_ = false;
    requeueAtBack_ = false;
    publishSnapshot();
    throw EeDispatcherTransfer{};
}
