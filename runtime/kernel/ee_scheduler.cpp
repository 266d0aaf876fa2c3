/*
 * Runs guest threads one at a time from a loop that picks the current thread, charges guest
 * cycles, looks its pc up in the function table and calls the function found. Fast dispatches skip
 * the checkpoint until the attention flag is up or the cycle deadline passes; then timed events,
 * timer interrupts, the inbox and slice ends are dealt with. Nested guest calls sit on a thread's
 * continuation stack and end when their pc becomes 0. Host waits pace guest time against the
 * clock, and when nothing can run, guest time jumps to the next event. reset() must set up the
 * main thread before the loop can run anything.
 */
#include "runtime/kernel/ee_scheduler.h"

#include "runtime/kernel/ee_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

using namespace ee_time;

namespace {

// Base 0 lets the text be decimal or hex, so "0x400" gives 1024. Unset, unparsable or zero text
// falls back to the default, because a batch of 0 would put the deadline at the current cycle
// every time and send every dispatch through checkpoint().
uint64_t parse_iop_batch() {
    const char* text = std::getenv("QOR_IOP_BATCH_EE_CYCLES");
    if (!text) return kDefaultIopBatch;
    const unsigned long long v = std::strtoull(text, nullptr, 0);
    return v == 0 ? kDefaultIopBatch : static_cast<uint64_t>(v);
}

// Only the first character counts: "1" turns the option on, "0" leaves it off.
bool debug_context_switch() {
    const char* text = std::getenv("QOR_EE_DEBUG_CONTEXT");
    return text && text[0] != '\0' && text[0] != '0';
}

constexpr uint64_t kNoCountdown = std::numeric_limits<uint64_t>::max();

} // namespace

EeScheduler::EeScheduler(EeKernelHost& host, EeHostClock& clock)
    : host_(host), clock_(clock), block_(host.cycleBlock()) {
    block_.iopBatch = parse_iop_batch();
    debugContext_ = debug_context_switch();
    history_ = host.dispatchHistoryEnabled();
}

EeScheduler::~EeScheduler() {
    requestStop();
}

// Thread ids start at 2 because reset() gives id 1 to the main thread, and currentId_ 0 means that
// no thread is current.
void EeScheduler::resetCounters() {
    nextThreadId_ = 2;
    nextCallbackThreadId_ = -1;
    nextSemaId_ = nextFlagId_ = nextAlarmId_ = 1;
    nextHandlerId_ = {1, 1};
    headOrder_ = {0, 0};
    tailOrder_ = {1000, 1000};
    causeMask_ = {0xFFFFFFFFu, 0xFFFFFFFFu};
    currentId_ = 0;
    rescheduleRequested_ = requeueAtBack_ = inInterruptHandler_ = false;
    iopBatches_ = iopCycles_ = 0;
}

// Puts every table, queue and counter back to its start, then leaves the main thread ready at
// priority 0 without making it current; the loop or ensureCurrentThread() does that. The thread
// cache is dropped together with threads_, since it points into that map.
void EeScheduler::reset(uint8_t* rdram, const R5900Context& mainContext) {
    owner_ = std::this_thread::get_id();
    isReset_ = true;
    rdram_ = rdram;

    for (auto& q : ready_)
        q.clear();
    threads_.clear();
    semas_.clear();
    flags_.clear();
    alarms_.clear();
    for (auto& h : handlers_)
        h.clear();
    stackCache_.clear();
    cachedThread_ = nullptr;
    cachedId_ = 0;
    resetCounters();

    block_.cycles = 0;
    block_.timerPending = 0;
    block_.timerReported = 0;
    stopRequested_.store(false, std::memory_order_release);
    setAttention(false);
    sliceEnd_ = kSliceCycles;
    block_.deadline = sliceEnd_;
    block_.dispatches = 0;
    block_.fastDispatches = 0;
    checkpoints_ = 0;
    callbacksHeld_ = false;

    {
        // This lock has to end before scheduleTimedEvent() below, which takes the same
        // non-recursive mutex.
        std::lock_guard lk(mutex_);
        inbox_.clear();
        timed_.clear();
        callbacks_.clear();
        nextTimedCycle_.store(0, std::memory_order_relaxed);
    }
    timedSeq_ = continuationSeq_ = 0;
    vblankCount_ = 0;
    vsyncFlagAddress_ = vsyncCounterAddress_ = 0;
    vblankHandler_ = vblankGp_ = vblankSp_ = 0;
    host_.setVblankCounter(0);
    host_.resetTimers();

    GuestThread& main = threads_[1];
    main.id = 1;
    main.context = mainContext;
    main.entry = ee_ctx::pc(mainContext);
    main.gp = ee_ctx::gpr_u32(mainContext, ee_ctx::kGp);
    main.state = EeThreadState::Ready;
    ready_[0].push_back(1);

    // Starts the vblank chain: each start event schedules its own successor when it is processed,
    // so this is the only one that has to be seeded.
    scheduleTimedEvent(block_.cycles + kVblankCycles, clock_.nowNs() + kVblankNs,
                       EeEvent{ee_event_kind::kVblankStart, 0, 0});
    publishSnapshot();
}

void EeScheduler::broadcastWaits() {
    std::lock_guard lk(mutex_);
    cv_.notify_all();
}

void EeScheduler::requestStop() {
    // The flag is stored before the mutex is taken. A waiter tests it under that mutex, so it
    // either sees the flag or is already waiting when the notify arrives; without the lock, the
    // notify could fall between its test and its sleep.
    stopRequested_.store(true, std::memory_order_release);
    setAttention(true);
    std::lock_guard lk(mutex_);
    cv_.notify_all();
}

// Saves a map lookup on each pass of the loop. The pointer may be kept because unordered_map does
// not move its elements when it grows; only erasing a thread ends it, and eraseThread() clears the
// cache. An id that is not in the map gives null and is looked up again next time.
GuestThread* EeScheduler::cachedCurrent() {
    if (currentId_ == 0) return nullptr;
    if (cachedId_ != currentId_ || !cachedThread_) {
        auto it = threads_.find(currentId_);
        cachedThread_ = it == threads_.end() ? nullptr : &it->second;
        cachedId_ = currentId_;
    }
    return cachedThread_;
}

GuestThread* EeScheduler::currentThread() {
    return cachedCurrent();
}

R5900Context* EeScheduler::currentContext() {
    GuestThread* t = cachedCurrent();
    return t ? &t->activeContext() : nullptr;
}

GuestThread* EeScheduler::findThread(uint32_t id) {
    auto it = threads_.find(id);
    return it == threads_.end() ? nullptr : &it->second;
}

void EeScheduler::eraseThread(uint32_t id) {
    threads_.erase(id);
    cachedThread_ = nullptr;
    cachedId_ = 0;
}

// Leaves the ready queues alone, so the caller must already have taken the thread out of its queue
// or it would be picked a second time. The new slice end is set before the deadline is computed
// from it.
void EeScheduler::makeCurrent(GuestThread& t) {
    t.state = EeThreadState::Run;
    t.suspendedRunning = false;
    currentId_ = t.id;
    sliceEnd_ = block_.cycles + kSliceCycles;
    requeueAtBack_ = false;
    recomputeDeadline();
}

// Lets kernel calls work before the loop has started: the first use resets the scheduler with the
// caller's context as the main thread. Later calls only fill an empty current slot, again with
// thread 1.
void EeScheduler::ensureCurrentThread(R5900Context* caller, uint8_t* rdram) {
    if (!isReset_) {
        R5900Context start{};
        if (caller) start = *caller;
        reset(rdram, start);
        GuestThread& main = threads_.at(1);
        removeFromReadyQueue(main);
        makeCurrent(main);
        return;
    }
    if (rdram) rdram_ = rdram;
    if (currentId_ != 0) return;
    GuestThread* main = findThread(1);
    if (!main) return;
    if (main->state == EeThreadState::Ready) removeFromReadyQueue(*main);
    makeCurrent(*main);
}

// The lowest queue index wins, and within a queue the oldest entry. Queues hold ids, so an entry
// whose thread has since been erased is dropped here.
bool EeScheduler::pickNextThread() {
    for (auto& q : ready_) {
        while (!q.empty()) {
            const uint32_t id = q.front();
            q.pop_front();
            GuestThread* t = findThread(id);
            if (!t) continue;
            makeCurrent(*t);
            return true;
        }
    }
    return false;
}

void EeScheduler::copyMainContext() {
    if (GuestThread* main = findThread(1)) host_.mainContext() = main->context;
}

// Carries out a requested switch by putting the current thread back in its queue and leaving no
// thread current; the loop then picks the best one. The early return keeps the request set, so it
// is tried again once the handler's continuation has been popped.
void EeScheduler::applyReschedule() {
    if (!rescheduleRequested_) return;
    GuestThread* t = cachedCurrent();
    // A switch asked for inside an interrupt handler waits until the handler's code has returned.
    if (t && !t->continuations.empty() &&
        t->continuations.back().kind == ee_continuation_kind::kInterruptHandler)
        return;
    if (t) {
        t->state = EeThreadState::Ready;
        // A preempted thread goes to the front of its queue and keeps its turn; one that used up
        // its slice goes to the back so that its equals run first.
        pushReady(*t, !requeueAtBack_);
        currentId_ = 0;
    }
    rescheduleRequested_ = false;
    requeueAtBack_ = false;
}

namespace {

const char* exception_name(uint32_t code) {
    switch (code) {
    case 2:
        return "TLB miss on load";
    case 3:
        return "TLB miss on store";
    case 4:
        return "address error on load";
    case 5:
        return "address error on store";
    case 9:
        return "breakpoint";
    case 10:
        return "reserved instruction";
    case 12:
        return "overflow";
    case 13:
        return "trap";
    default:
        return "exception";
    }
}

// A raised exception lands on its vector, which holds no guest code here; any other pc is code that does not
// exist.
std::string escaped_fault_text(const R5900Context& c, uint32_t pc, const std::string& fault) {
    char text[160];
    // Bit 1 of the status register is the MIPS exception-level bit. Without it, a jump to one of
    // these addresses is reported as ordinary missing code.
    const bool vector =
        (c.cop0_status & 2) != 0 && (pc == 0x80000000u || pc == 0x80000080u || pc == 0xBFC00200u);
    if (vector) {
        // The exception code sits in bits 2 to 6 of the cause register: a cause of 0x10 gives 4,
        // an address error on load.
        const uint32_t code = (c.cop0_cause >> 2) & 0x1F;
        std::snprintf(text, sizeof text, "guest exception %u (%s) at pc 0x%08x", code, exception_name(code),
                      c.cop0_epc);
        return fault.empty() ? text : std::string(text) + ": " + fault;
    }
    std::snprintf(text, sizeof text, "the guest ran into code that does not exist at 0x%08x (ra 0x%08x)", pc,
                  ee_ctx::gpr_u32(c, ee_ctx::kRa));
    return text;
}

} // namespace

bool EeScheduler::lookupOrEnd(GuestThread& t, uint32_t pc, GuestFunction& fn) {
    // The table has one slot per 4-byte instruction word, so pc 0x1000 reads slot 0x400. The
    // alignment and range tests come first to keep the index inside the table.
    fn = ((pc & 3) == 0 && pc < kFunctionTableEnd) ? host_.functionTable()[pc >> 2] : nullptr;
    if (fn) return true;
    const std::string fault = host_.takeGuestFault();
    if (t.continuations.empty()) {
        const std::string why = escaped_fault_text(t.activeContext(), pc, fault);
        host_.reportMissingTarget(rdram_, t.activeContext(), pc, "EE scheduler");
        makeDormant(t);
        currentId_ = 0;
        // The final state is published and runLoopActive_ cleared here, because the throw leaves
        // run() without passing through its closing lines.
        copyMainContext();
        publishSnapshot();
        // No guest code handles it: a program that faults or runs into nothing has not ended well.
        runLoopActive_ = false;
        throw std::runtime_error(why);
    }
    // A nested call that ran into nothing is ended as if it had returned: pc 0 makes the next pass
    // of run() pop its continuation, and the code beneath carries on.
    ee_ctx::set_pc(t.activeContext(), 0);
    return false;
}

// Each pass settles one thing, then starts over: attention, choosing a thread, a pending resume, a
// finished call, a queued callback, or one guest function. The state is read afresh each time,
// since any of these can change the current thread.
void EeScheduler::run() {
    PS2Runtime* runtime = host_.runtime();
    while (!stopRequested()) {
        runLoopActive_ = true;
        if (attention()) {
            serviceAttention();
            if (stopRequested()) break;
        }

        if (currentId_ == 0 && !pickNextThread()) {
            if (!callbacks_.empty()) {
                startQueuedCallbackOnCallbackThread();
            } else {
                copyMainContext();
                publishSnapshot();
                idleWait();
                continue;
            }
        }

        GuestThread* t = cachedCurrent();
        // The current id no longer names a thread, so the slot is emptied and the next pass picks
        // another.
        if (!t) {
            currentId_ = 0;
            continue;
        }
        if (t->resumeCallable) {
            // Moved out and cleared before the call, so that a callable which blocks the thread
            // again can install a new one without it being wiped or the old one being run twice.
            EeResumeCallable resume = std::move(t->resumeCallable);
            t->resumeCallable = nullptr;
            try {
                resume(t->activeContext());
            } catch (const EeDispatcherTransfer&) {
            }
            if (currentId_ == 0) continue;
            t = cachedCurrent();
            if (!t) continue;
        }

        R5900Context* ctx = &t->activeContext();
        const uint32_t pc = ee_ctx::pc(*ctx);
        if (debugContext_)
            host_.setLastGuestRegisters(pc, ee_ctx::gpr_u32(*ctx, ee_ctx::kRa),
                                        ee_ctx::gpr_u32(*ctx, ee_ctx::kSp),
                                        ee_ctx::gpr_u32(*ctx, ee_ctx::kGp));

        // A pc of 0 means the active context has returned. With no continuation left the thread
        // itself has ended; otherwise only the innermost nested call has.
        if (pc == 0) {
            if (t->continuations.empty()) {
                makeDormant(*t);
                currentId_ = 0;
                copyMainContext();
                publishSnapshot();
            } else {
                // Popped before its callable runs, so activeContext() already means the code
                // beneath, where the callable can leave its results. finished_ points into this
                // local and is therefore cleared right after the call.
                EeContinuation done = std::move(t->continuations.back());
                t->continuations.pop_back();
                if (done.callable) {
                    finished_ = &done.context;
                    try {
                        done.callable(t->activeContext());
                    } catch (const EeDispatcherTransfer&) {
                    }
                    finished_ = nullptr;
                }
                // The popped call may have been the interrupt handler that was holding back a
                // switch, so the request is tried again.
                applyReschedule();
            }
            continue;
        }

        // Callbacks start only on a thread with no nested call, so queued ones run one after
        // another and not inside each other. Kinds up to kVblankCallback in enum order also need
        // the guest's interrupts enabled; later kinds start regardless.
        if (!callbacks_.empty() && t->continuations.empty()) {
            const EeGuestCallback& oldest = callbacks_.front();
            if (oldest.kind > ee_continuation_kind::kVblankCallback || ee_ctx::interrupts_enabled(*ctx)) {
                EeGuestCallback cb = std::move(callbacks_.front());
                callbacks_.pop_front();
                giveStack(cb, t->id, 0);
                t->continuations.push_back(std::move(cb));
                continue;
            }
            if (!callbacksHeld_) {
                callbacksHeld_ = true;
                // Nothing signals the moment the guest enables interrupts, so the deadline is
                // pulled in to look again soon: at cycle 1000 it becomes 1064 at the latest.
                block_.deadline = std::min(block_.deadline, block_.cycles + kHeldRecheckCycles);
            }
        }

        GuestFunction fn;
        if (!lookupOrEnd(*t, pc, fn)) continue;

        if (history_) host_.recordDispatch(pc);
        // Every dispatch costs a flat 8 cycles, whatever the function does. The charge comes
        // before the deadline test, so an event that falls due with it is handled before the
        // function runs.
        block_.cycles += kCyclesPerDispatch;
        advanceTimers(kCyclesPerDispatch);
        block_.iopPending += kCyclesPerDispatch;
        if (block_.iopPending >= block_.iopBatch) runIopBatch();
        if (block_.timerPending) setAttention(true);
        ++block_.dispatches;

        if (attention() || block_.cycles >= block_.deadline) {
            const bool switchNow = checkpoint();
            block_.switchPending = switchNow ? 1 : 0;
            // The function has not run and pc is unchanged, so the same address is dispatched when
            // this thread next gets its turn.
            if (switchNow) continue;
        } else {
            ++block_.fastDispatches;
        }

        // Read by interruptContext() while the function runs, so that kernel calls made from a
        // handler count as interrupt calls.
        inInterruptHandler_ = !t->continuations.empty() &&
                              t->continuations.back().kind == ee_continuation_kind::kInterruptHandler;
        // Cleared so that after the call a 1 can only come from checkpointFromGuest() during this
        // function.
        block_.switchPending = 0;
        guestExecuting_ = true;
        try {
            fn(rdram_, ctx, runtime);
            R5900Context& after = t->activeContext();
            // A replaced function may come back without moving pc, which is taken as a plain
            // return to ra. If a switch is pending, the unchanged pc means the function is to be
            // entered again. The context is fetched anew because the call may have changed which
            // one is active.
            if (ee_ctx::pc(after) == pc && block_.switchPending == 0 && host_.isFunctionReplaced(pc))
                ee_ctx::set_pc(after, ee_ctx::gpr_u32(after, ee_ctx::kRa));
        } catch (const EeDispatcherTransfer&) {
        } catch (...) {
            // Any other exception leaves the loop, so the flags are cleared and the last state is
            // published before it goes on to the caller.
            guestExecuting_ = false;
            runLoopActive_ = false;
            inInterruptHandler_ = false;
            publishSnapshot();
            throw;
        }
        guestExecuting_ = false;
        inInterruptHandler_ = false;

        if (attention()) serviceAttention();
        applyReschedule();
    }
    guestExecuting_ = false;
    runLoopActive_ = false;
    copyMainContext();
    publishSnapshot();
}

// ---- time ----

void EeScheduler::recomputeDeadline() {
    const uint64_t now = block_.cycles;
    uint64_t d = callbacksHeld_ ? std::min(sliceEnd_, now + kHeldRecheckCycles) : sliceEnd_;
    const uint64_t next = nextTimedCycle_.load(std::memory_order_relaxed);
    if (next != 0) d = std::min(d, next);
    if (block_.iopPending < block_.iopBatch)
        d = std::min(d, now + (block_.iopBatch - block_.iopPending));
    else
        d = now;
    block_.deadline = d;
}

void EeScheduler::recomputeNextTimedLocked() {
    uint64_t next = 0;
    // 0 is reserved for no event at all, so an event due at cycle 0 is stored as 1.
    for (const auto& e : timed_)
        if (next == 0 || e.dueCycle < next) next = std::max<uint64_t>(e.dueCycle, 1);
    nextTimedCycle_.store(next, std::memory_order_relaxed);
}

bool EeScheduler::nextTimedDue() const {
    const uint64_t next = nextTimedCycle_.load(std::memory_order_relaxed);
    return next != 0 && next <= block_.cycles;
}

// The host is asked only once the countdown is used up. With 20 cycles left and steps of 8 it goes
// to 12, then 4, and the third step calls the host. Reported bits pile up in timerPending until
// serviceAttention() turns them into interrupts.
void EeScheduler::advanceTimers(uint64_t n) {
    block_.timerCycles += n;
    if (n < block_.timerCountdown) {
        block_.timerCountdown -= n;
    } else {
        block_.timerCountdown = 0;
        block_.timerReported |= host_.advanceTimers();
    }
    block_.timerPending |= block_.timerReported;
    block_.timerReported = 0;
}

void EeScheduler::runIopBatch() {
    const uint64_t c = block_.iopPending;
    // Cleared before the IOP runs, so cycles charged during that call belong to the next batch and
    // are not run twice.
    block_.iopPending = 0;
    ++iopBatches_;
    iopCycles_ += c;
    host_.runIop(c);
    recomputeDeadline();
}

void EeScheduler::flushIopCycles() {
    if (block_.iopPending) runIopBatch();
}

// A request for 0 cycles counts as 1, so that guest time moves with every call.
void EeScheduler::advanceCycles(uint32_t n) {
    accountCycles(std::max<uint32_t>(n, 1));
}

void EeScheduler::accountCycles(uint64_t n) {
    block_.cycles += n;
    advanceTimers(n);
    block_.iopPending += n;
    if (block_.iopPending >= block_.iopBatch) runIopBatch();
    if (block_.timerPending) setAttention(true);
}

// The due cycle says when the event falls in guest time, the host deadline how long the guest is
// held back for it. The sequence number breaks ties between otherwise equal events. The caller
// must not hold mutex_.
void EeScheduler::scheduleTimedEvent(uint64_t dueCycle, uint64_t hostDeadlineNs, EeEvent event) {
    {
        std::lock_guard lk(mutex_);
        timed_.push_back(EeTimedEvent{dueCycle, hostDeadlineNs, event, ++timedSeq_});
        recomputeNextTimedLocked();
        cv_.notify_all();
    }
    recomputeDeadline();
    setAttention(true);
}

EeScheduler::Statistics EeScheduler::statistics() const {
    return Statistics{block_.dispatches, block_.fastDispatches, checkpoints_, block_.deadline};
}

// True tells the caller to go back to the run loop before running more guest code. The deadline is
// recomputed on every way out, as the old one may already have passed.
bool EeScheduler::checkpoint() {
    ++checkpoints_;
    if (snapshotRequested_.exchange(false)) {
        copyMainContext();
        publishSnapshot();
    }
    if (callbacksHeld_) {
        R5900Context* ctx = currentContext();
        if (!ctx || callbacks_.empty() || ee_ctx::interrupts_enabled(*ctx)) {
            callbacksHeld_ = false;
            // The hold ends when interrupts are back on or nothing is left to hold. Raising
            // attention makes the test below return true, so the loop gets to start the callback
            // at once.
            setAttention(true);
        }
    }
    if (attention() || stopRequested()) {
        recomputeDeadline();
        return true;
    }
    if (nextTimedDue()) {
        setAttention(true);
        recomputeDeadline();
        return true;
    }
    if (block_.cycles >= sliceEnd_) {
        GuestThread* t = cachedCurrent();
        if (!t) {
            sliceEnd_ = block_.cycles + kSliceCycles;
            requeueAtBack_ = false;
        } else if (ee_ctx::interrupts_enabled(t->activeContext())) {
            // Queues from 0 up to and including the thread's own priority are searched, so equals
            // take turns: at priority 40 a ready thread at 40 causes a switch, one at 41 does not.
            // The clamp keeps the index within the 128 queues.
            const int top = std::clamp(t->currentPriority, 0, 127);
            bool other = false;
            for (int p = 0; p <= top && !other; ++p)
                other = !ready_[p].empty();
            if (other) {
                rescheduleRequested_ = true;
                requeueAtBack_ = true;
                setAttention(true);
                recomputeDeadline();
                return true;
            }
            sliceEnd_ = block_.cycles + kSliceCycles;
        } else {
            // With interrupts disabled the thread may not be switched out, so the slice grows by
            // only 64 cycles and the switch follows soon after they are enabled.
            sliceEnd_ = block_.cycles + kHeldRecheckCycles;
        }
    }
    recomputeDeadline();
    return false;
}

bool EeScheduler::checkpointFromGuest() {
    const bool r = checkpoint();
    // Tells run() that a pc left unchanged by the function means a switch, not a return.
    block_.switchPending = r ? 1 : 0;
    return r;
}

void EeScheduler::serviceAttention() {
    processDueTimedEvents();

    const uint32_t bits = block_.timerPending;
    // Taken and cleared before any interrupt is raised, so bits set meanwhile are kept. Timer i
    // raises cause 9 + i: bit 2 gives cause 11.
    block_.timerPending = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (bits & (1u << i)) raiseInterrupt(EeHandlerRow::Intc, 9 + i);

    std::deque<EeEvent> events;
    {
        std::lock_guard lk(mutex_);
        // Swapped out so that the handlers run unlocked; requestStop(), for one, takes the mutex
        // itself. Events that arrive meanwhile land in the emptied inbox and keep attention up
        // below.
        events.swap(inbox_);
    }
    for (const EeEvent& e : events)
        handleEvent(e);

    {
        std::lock_guard lk(mutex_);
        setAttention(!inbox_.empty() || nextTimedDue() || stopRequested());
    }
    applyReschedule();
    recomputeDeadline();
}

// Holds the guest back when it is ahead of the host: events due by cycle count are delivered only
// once the earliest of their host deadlines has come.
void EeScheduler::processDueTimedEvents() {
    std::unique_lock lk(mutex_);
    uint64_t earliest = std::numeric_limits<uint64_t>::max();
    bool any = false;
    for (const auto& e : timed_) {
        if (e.dueCycle <= block_.cycles) {
            any = true;
            earliest = std::min(earliest, e.hostDeadlineNs);
        }
    }
    if (!any) {
        recomputeNextTimedLocked();
        return;
    }
    const uint64_t start = clock_.nowNs();
    if (start < earliest) {
        const bool early =
            clock_.waitUntil(lk, cv_, earliest, [this] { return !inbox_.empty() || stopRequested(); });
        const uint64_t end = clock_.nowNs();
        idleNs_.fetch_add(end > start ? end - start : 0, std::memory_order_relaxed);
        // An inbox event or a stop cut the wait short. The due events stay in timed_, and
        // serviceAttention() sees them as still due and keeps attention up.
        if (early) {
            recomputeNextTimedLocked();
            return;
        }
    }
    std::vector<EeTimedEvent> due;
    // Selected only now, since timed_ can have changed while the wait had released the mutex.
    auto split = std::stable_partition(timed_.begin(), timed_.end(),
                                       [this](const EeTimedEvent& e) { return e.dueCycle > block_.cycles; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(timed_.end()));
    timed_.erase(split, timed_.end());
    recomputeNextTimedLocked();
    lk.unlock();

    // Orders by due cycle, then kind, id and sequence, so the delivery order does not depend on
    // where the events stood in timed_.
    std::sort(due.begin(), due.end(), [](const EeTimedEvent& a, const EeTimedEvent& b) {
        if (a.dueCycle != b.dueCycle) return a.dueCycle < b.dueCycle;
        if (a.event.kind != b.event.kind) return a.event.kind < b.event.kind;
        if (a.event.id != b.event.id) return a.event.id < b.event.id;
        return a.sequence < b.sequence;
    });
    for (const EeTimedEvent& e : due) {
        if (e.event.kind == ee_event_kind::kVblankStart) {
            // Both follow-ups count from this event's own due time, not from the present, so
            // lateness does not add up: a start due at 4,915,299 puts its end at 5,062,755 and the
            // next start at 9,830,598, however late it is handled.
            scheduleTimedEvent(e.dueCycle + kVblankEndCycles, e.hostDeadlineNs + kVblankEndNs,
                               EeEvent{ee_event_kind::kVblankEnd, 0, vblankCount_ + 1});
            scheduleTimedEvent(e.dueCycle + kVblankCycles, e.hostDeadlineNs + kVblankNs,
                               EeEvent{ee_event_kind::kVblankStart, 0, 0});
        }
        handleEvent(e.event);
    }
}

void EeScheduler::handleEvent(const EeEvent& e) {
    switch (e.kind) {
    case ee_event_kind::kStop:
        requestStop();
        break;
    case ee_event_kind::kVblankStart:
        vblankStart();
        break;
    case ee_event_kind::kVblankEnd:
        raiseInterrupt(EeHandlerRow::Intc, 3);
        break;
    case ee_event_kind::kWakeHostWaiters:
        wakeWaiters(e.id, e.value, 0);
        break;
    case ee_event_kind::kAlarm: {
        // Alarms fire once. One that has left the map by now is passed over, and the entry is
        // copied because erasing it ends the reference.
        auto it = alarms_.find(e.id);
        if (it == alarms_.end()) break;
        const EeAlarm alarm = it->second;
        alarms_.erase(it);
        EeGuestCallback cb;
        cb.kind = ee_continuation_kind::kAlarm;
        // The context is reset first because the registers set below would otherwise be
        // overwritten. The handler gets the id, ticks and argument in a0 to a2.
        ee_ctx::reset_power_on(cb.context);
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kA0, static_cast<int32_t>(alarm.id));
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kA1, alarm.ticks);
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kA2, static_cast<int32_t>(alarm.argument));
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kGp, static_cast<int32_t>(alarm.gp));
        ee_ctx::set_pc(cb.context, alarm.handler);
        postGuestCallback(std::move(cb));
        break;
    }
    default:
        break;
    }
}

void EeScheduler::idleWait() {
    // Pending IOP cycles run before the mutex is taken, so the wake test that follows already sees
    // whatever is in the inbox by then.
    flushIopCycles();
    std::unique_lock lk(mutex_);
    auto wake = [this] { return !inbox_.empty() || stopRequested(); };
    if (wake()) return;

    const uint64_t distance = host_.cyclesUntilTimerEvent();
    const EeTimedEvent* earliest = nullptr;
    for (const auto& e : timed_)
        if (!earliest || e.dueCycle < earliest->dueCycle ||
            (e.dueCycle == earliest->dueCycle && e.sequence < earliest->sequence))
            earliest = &e;

    if (distance == kNoCountdown && !earliest) {
        const uint64_t start = clock_.nowNs();
        // No timer and no timed event can come due, so guest time stands still and only an inbox
        // event or a stop ends the wait.
        cv_.wait(lk, wake);
        const uint64_t end = clock_.nowNs();
        idleNs_.fetch_add(end > start ? end - start : 0, std::memory_order_relaxed);
        return;
    }

    uint64_t targetCycle = 0, targetNs = 0;
    const uint64_t now = clock_.nowNs();
    // The subtraction guards against overflow of the sum. The comparison is strict, so a tie goes
    // to the timed event: at cycle 1000 a distance of 500 loses to an event due at 1500.
    const bool timerFirst = distance != kNoCountdown &&
                            (!earliest || (distance <= std::numeric_limits<uint64_t>::max() - block_.cycles &&
                                           block_.cycles + distance < earliest->dueCycle));
    if (timerFirst) {
        targetCycle = block_.cycles + distance;
        // Rounded up so that the wait is never too short: 294,912 cycles are exactly 1,000,000 ns,
        // a single cycle becomes 4. The product needs 128 bits, and the cap below keeps the target
        // time from wrapping.
        const unsigned __int128 ns =
            (static_cast<unsigned __int128>(distance) * 1'000'000'000u + (kCyclesPerSecond - 1)) /
            kCyclesPerSecond;
        targetNs = now + static_cast<uint64_t>(
                             std::min<unsigned __int128>(ns, std::numeric_limits<uint64_t>::max() - now));
    } else {
        targetCycle = earliest->dueCycle;
        targetNs = earliest->hostDeadlineNs;
    }

    const bool early = clock_.waitUntil(lk, cv_, targetNs, wake);
    const uint64_t end = clock_.nowNs();
    idleNs_.fetch_add(end > now ? end - now : 0, std::memory_order_relaxed);
    // Woken by an event or a stop: guest time is not moved, and the loop comes back here if there
    // is still nothing to run.
    if (early) return;
    lk.unlock();
    // Guest time catches up with the wait through the normal accounting, so timers and the IOP
    // receive the skipped cycles too.
    while (block_.cycles < targetCycle) {
        const uint64_t step = std::min<uint64_t>(targetCycle - block_.cycles, 0xFFFFFFFFu);
        accountCycles(step);
    }
    flushIopCycles();
    // The target cycle has been reached, so the next pass must service what came due there.
    setAttention(true);
}
