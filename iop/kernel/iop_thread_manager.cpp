/*
 * Runs the guest's threads, semaphores and event flags, and answers the exports through which
 * guest code uses them. pickThread makes a Ready thread the current one, and after its slice
 * releaseThread files it by the state it was left in. A blocking call does not wait: it records
 * the wait in the caller's record, requests a yield and answers 0, which the thread finds in v0
 * when it resumes unless a release writes another result there. Waiters are found by scanning
 * threads_ for a state and waitId. Deleting the running thread only marks it, and
 * reapDeletedThreads frees it later.
 */
#include "iop/kernel/iop_thread_manager.h"

#include <algorithm>
#include <initializer_list>

namespace kiro::iop {
namespace {

namespace ke = kernel_error;

constexpr uint32_t kThreadAttributes = 0x03000008; // TH_ASM, TH_C, TH_UMODE
// In bytes; a smaller stack is refused when a thread is created.
constexpr uint32_t kMinStackSize = 0x130;
// The console starts a module from its loading thread, at priority 8.
constexpr uint32_t kEntryThreadPriority = 8;
constexpr uint32_t kEntryThreadStack = 0x4000;
constexpr uint32_t kAttrC = 0x02000000;
// A larger number means a lower priority, and threads are created with 1 to 126.
constexpr uint32_t kLowestPriority = 126;
// Without this bit a wait needs all the bits of its pattern.
constexpr uint32_t kModeAnyBit = 0x01;
constexpr uint32_t kModeClear = 0x10;
// The wait modes the console's kernel knows: any bit, clear, and clear all (0x20, which clears all bits as
// 0x10 does here).
constexpr uint32_t kModeClearAll = 0x20, kWaitModes = kModeAnyBit | kModeClear | kModeClearAll;
// A flag attribute, not a wait mode: it lets a second thread wait on the flag.
constexpr uint32_t kEventFlagMultipleWaits = 0x02;

// The calls that only a thread may make, by export number (the i-forms, polls and clock conversions serve
// handlers too).
constexpr uint64_t bits_of(std::initializer_list<uint32_t> numbers) {
    // Numbers must stay below 64, one bit each. For {4, 5} the result is 0x30.
    uint64_t bits = 0;
    for (uint32_t n : numbers)
        bits |= 1ull << n;
    return bits;
}
constexpr uint64_t kThreadOnlyThreadCalls =
    bits_of({4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 16, 18, 20, 22, 24, 25, 27, 29, 31, 33, 35, 37});
constexpr uint64_t kThreadOnlySemaphoreCalls = bits_of({4, 5, 6, 8, 11});
constexpr uint64_t kThreadOnlyEventFlagCalls = bits_of({4, 5, 6, 8, 10, 13});

bool listed(uint64_t calls, uint32_t number) {
    // The range test comes first because a shift by 64 or more is undefined.
    return number < 64 && (calls >> number & 1) != 0;
}

bool is_waiting(IopThreadState state) {
    // Compares by enum order, so the wait states must stay together in IopThreadState, with
    // Sleeping first and WaitingEventFlag last.
    return state >= IopThreadState::Sleeping && state <= IopThreadState::WaitingEventFlag;
}

void set_v0(IopContext& ctx, int32_t value) {
    ctx.gpr[reg::v0] = uint32_t(value);
}

// An empty pattern never holds. Pattern 0x6 against bits 0x2 holds in any-bit mode (0x2 is not 0)
// and fails otherwise (0x2 is not 0x6).
bool condition_holds(uint32_t pattern, uint32_t mode, uint32_t bits) {
    if (pattern == 0) return false;
    return (mode & kModeAnyBit) ? (pattern & bits) != 0 : (pattern & bits) == pattern;
}

// The four kinds of wait share code 4; wait_type tells them apart.
uint32_t status_code(IopThreadState state) {
    switch (state) {
    case IopThreadState::Ready:
        return 2;
    case IopThreadState::Running:
        return 1;
    case IopThreadState::Sleeping:
    case IopThreadState::Delayed:
    case IopThreadState::WaitingSemaphore:
    case IopThreadState::WaitingEventFlag:
        return 4;
    case IopThreadState::Suspended:
        return 8;
    default:
        return 16;
    }
}

uint32_t wait_type(IopThreadState state) {
    switch (state) {
    case IopThreadState::Sleeping:
        return 1;
    case IopThreadState::Delayed:
        return 2;
    case IopThreadState::WaitingSemaphore:
        return 3;
    case IopThreadState::WaitingEventFlag:
        return 4;
    default:
        return 0;
    }
}

} // namespace

uint64_t iop_usec_to_cycles(uint64_t usec) {
    // Rounds up, so that a delay is not shorter than asked: at 36.864 MHz, 1 microsecond is 36.864
    // cycles and gives 37.
    return (usec * kIopClockHz + 999'999) / 1'000'000;
}

// A thread marked for removal is already gone for every call.
IopThreadRecord* IopThreadManager::find(int32_t id) {
    auto it = threads_.find(id);
    return it == threads_.end() || it->second.state == IopThreadState::Deleted ? nullptr : &it->second;
}

// The thread that makes the call: none inside an interrupt handler.
IopThreadRecord* IopThreadManager::caller() const {
    return interruptDepth_ ? nullptr : current_;
}

// TH_SELF (0) names the calling thread for the calls that take it; elsewhere, and with no caller, it is -406.
int32_t IopThreadManager::lookUp(int32_t id, bool selfAllowed, IopThreadRecord*& thread) {
    // Id 0 reaches caller() only when selfAllowed is set; any other id must be a thread that is
    // not marked as deleted.
    thread = id != 0 ? find(id) : selfAllowed ? caller() : nullptr;
    if (thread) return 0;
    return id == 0 ? ke::kIllegalThreadId : ke::kUnknownThreadId;
}

// Ends the wait of every thread on one object, for when that object goes away. The result replaces
// the 0 that was put in v0 when the wait began.
void IopThreadManager::releaseWaiters(IopThreadState state, int32_t id, int32_t result) {
    for (auto& [tid, t] : threads_) {
        if (t.state != state || t.waitId != id) continue;
        t.waitId = 0;
        t.waitBits = t.waitMode = t.waitResult = 0;
        t.context.gpr[reg::v0] = uint32_t(result);
        makeReady(t);
    }
}

void IopThreadManager::makeReady(IopThreadRecord& thread) {
    thread.state = IopThreadState::Ready;
    // The stamp orders threads of equal priority: the one that became ready first runs first.
    thread.readyStamp = ++readySequence_;
}

void IopThreadManager::startThread(IopThreadRecord& thread, uint32_t a0, uint32_t a1, uint32_t gp) {
    // A restarted thread keeps nothing from its earlier run in its registers.
    thread.context = IopContext{};
    thread.context.pc = thread.entry;
    thread.context.gpr[reg::a0] = a0;
    thread.context.gpr[reg::a1] = a1;
    thread.context.gpr[reg::gp] = gp;
    // The end of the stack is rounded up to 16, then 16 bytes are left above sp for the argument
    // words a MIPS callee may store there. Stack 0x10000 with size 0x1005 gives 0x11010 - 16 =
    // 0x11000. The rounding stays inside the block because 64 spare bytes are allocated beyond
    // stackSize.
    thread.context.gpr[reg::sp] = ((thread.stack + thread.stackSize + 15) & ~15u) - 16;
    // A plain return from the entry function jumps to this address instead of into guest code.
    thread.context.gpr[reg::ra] = kThreadExitSentinel;
    // Drops a priority that was changed during an earlier run.
    thread.priority = thread.initPriority;
    makeReady(thread);
}

int32_t IopThreadManager::startEntryThread(uint32_t entry, uint32_t gp, uint32_t a0, uint32_t a1) {
    IopThreadRecord t;
    t.stack = memory_.allocate(kEntryThreadStack + 64, 16);
    // 0 is free to mean failure, since ids count up from 1 after a reset.
    if (t.stack == 0) return 0;
    t.id = nextThreadId_++;
    t.attr = kAttrC;
    t.entry = entry;
    t.stackSize = kEntryThreadStack;
    t.initPriority = kEntryThreadPriority;
    // startThread must work on the record in the map, not on the local copy. References into a
    // std::map stay valid when others are added.
    IopThreadRecord& stored = threads_[t.id] = t;
    startThread(stored, a0, a1, gp);
    return t.id;
}

void IopThreadManager::removeThread(int32_t id) {
    if (IopThreadRecord* t = find(id)) deleteThread(*t);
}

// The running thread's record stays until its slice ends: it is only marked, and releaseThread removes it.
void IopThreadManager::deleteThread(IopThreadRecord& thread) {
    if (&thread == current_) {
        thread.state = IopThreadState::Deleted;
        // With stopped set, releaseThread takes its exit path, which leaves the Deleted state in
        // place for the reaping that follows.
        thread.context.stopped = 1;
        thread.context.yield_requested = 1;
        return;
    }
    if (thread.stack) memory_.free(thread.stack);
    threads_.erase(thread.id);
}

// Writes 12 words, 48 bytes, so the guest's buffer must be at least that large. gp is taken from
// the saved context, not from a field of its own.
void IopThreadManager::writeThreadStatus(const IopThreadRecord& t, uint32_t address) {
    const uint32_t words[12] = {
        t.attr,     t.option,           status_code(t.state),   t.entry,
        t.stack,    t.stackSize,        t.context.gpr[reg::gp], t.initPriority,
        t.priority, wait_type(t.state), uint32_t(t.waitId),     uint32_t(t.wakeupCount)};
    for (uint32_t i = 0; i < 12; ++i)
        memory_.write32(address + 4 * i, words[i]);
}

bool IopThreadManager::handleThreadExport(uint32_t number, IopContext& ctx, uint64_t now) {
    // False means that the number is not one of these exports; v0 is then untouched.
    if (number < 4 || number > 41) return false;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2];
    const int32_t id = int32_t(a0);
    auto answer = [&ctx](int32_t value) {
        set_v0(ctx, value);
        return true;
    };
    // Tested before any argument is read, so a refused call changes nothing but v0.
    if (inInterrupt() && listed(kThreadOnlyThreadCalls, number)) return answer(ke::kIllegalContext);
    IopThreadRecord* const self = caller();
    IopThreadRecord* t = nullptr;
    switch (number) {
    case 4: {
        const int32_t newId = nextThreadId_++;
        IopThreadRecord created;
        created.id = newId;
        // a0 points to five words: attributes, option, entry, stack size and priority.
        created.attr = memory_.read32(a0);
        created.option = memory_.read32(a0 + 4);
        created.entry = memory_.read32(a0 + 8);
        created.stackSize = memory_.read32(a0 + 12);
        created.initPriority = memory_.read32(a0 + 16);
        // The checks of the console's kernel: a thread it would refuse is not created here either.
        const int32_t refused = (created.attr & ~kThreadAttributes) ? ke::kIllegalAttribute
                                : (created.entry & 3)               ? ke::kIllegalEntry
                                : (created.initPriority < 1 || created.initPriority > kLowestPriority)
                                    ? ke::kIllegalPriority
                                : (created.stackSize < kMinStackSize) ? ke::kIllegalStackSize
                                                                      : 0;
        if (refused) return answer(refused);
        created.priority = 0; // a thread has no current priority until it is started
        // Added in 64 bits to catch a wrap: size 0xFFFFFFF0 plus 64 would become 0x30 in 32 bits
        // and pass as a tiny block. Here it answers kNoMemory.
        const uint64_t blockSize = uint64_t(created.stackSize) + 64;
        created.stack = blockSize > 0xFFFFFFFFu ? 0 : memory_.allocate(uint32_t(blockSize), 16);
        if (created.stack == 0) return answer(ke::kNoMemory);
        threads_[newId] = created;
        return answer(newId);
    }
    case 5:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t->state != IopThreadState::Dormant) return answer(ke::kNotDormant); // the caller runs
        deleteThread(*t);
        return answer(0);
    case 6:
    case 7:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t->state != IopThreadState::Dormant) return answer(ke::kNotDormant);
        // Export 6 gives the thread one argument, from a1; export 7 gives it two, from a1 and a2.
        // Both hand on the caller's gp.
        if (number == 6)
            startThread(*t, a1, 0, ctx.gpr[reg::gp]);
        else
            startThread(*t, a1, a2, ctx.gpr[reg::gp]);
        // A thread that outranks the caller runs at once, as the console's scheduler does.
        if (self && &ctx == &self->context && t->priority < self->priority) ctx.yield_requested = 1;
        return answer(0);
    case 8:
    case 9:
        if (self) {
            // Export 8 leaves the record Dormant, so the thread can be started again; export 9
            // marks it for removal when the slice is released.
            self->state = number == 8 ? IopThreadState::Dormant : IopThreadState::Deleted;
            ctx.stopped = 1;
            ctx.yield_requested = 1;
        }
        return answer(0);
    case 10:
    case 11:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t == self) return answer(ke::kIllegalThreadId);
        if (t->state == IopThreadState::Dormant) return answer(ke::kDormant);
        // The record and its stack stay, so exports 6 and 7 can start the thread afresh from its
        // entry.
        t->state = IopThreadState::Dormant;
        t->waitId = 0;
        return answer(0);
    case 12:
    case 13:
        return answer(0);
    case 14:
    case 15:
        // The priority is checked before the id, so a bad priority is reported even for an unknown
        // thread.
        if (a1 < 1 || a1 > kLowestPriority) return answer(ke::kIllegalPriority);
        if (const int32_t e = lookUp(id, true, t)) return answer(e);
        t->priority = a1;
        return answer(0);
    case 16:
    case 17:
        if (a0 > kLowestPriority) return answer(ke::kIllegalPriority);
        // The rotation comes from the yield: releaseThread gives a running thread that yielded a
        // new stamp, which puts it behind the ready threads of its own priority.
        ctx.yield_requested = 1;
        return answer(0);
    case 18:
    case 19:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t == self) return answer(ke::kIllegalThreadId);
        if (!is_waiting(t->state)) return answer(ke::kNotWaiting);
        t->waitId = 0;
        t->waitBits = t->waitMode = t->waitResult = 0;
        // Tells the released thread that its wait did not end in the normal way; without this it
        // would read the 0 answered when it blocked.
        t->context.gpr[reg::v0] = uint32_t(ke::kWaitReleased);
        makeReady(*t);
        return answer(0);
    case 20:
        return answer(current_ ? current_->id : 0);
    case 21:
        return answer(4096);
    case 22:
    case 23:
        if (const int32_t e = lookUp(id, true, t)) return answer(e);
        // The id is looked up first, so an unknown thread is reported before a null buffer.
        if (a1 == 0) return answer(-1);
        writeThreadStatus(*t, a1);
        return answer(0);
    case 24:
        if (self) {
            // Wakeups that came early are used up before the thread sleeps: after two of them, two
            // calls return at once and the third blocks.
            if (self->wakeupCount < 1) {
                self->state = IopThreadState::Sleeping;
                ctx.yield_requested = 1;
            } else {
                self->wakeupCount -= 1;
            }
        }
        return answer(0);
    case 25:
    case 26:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t == self) return answer(ke::kIllegalThreadId);
        if (t->state == IopThreadState::Dormant) return answer(ke::kDormant);
        // A thread that is not sleeping has the wakeup counted for its next export 24.
        if (t->state == IopThreadState::Sleeping)
            makeReady(*t);
        else
            t->wakeupCount += 1;
        return answer(0);
    case 27:
    case 28: {
        if (const int32_t e = lookUp(id, true, t)) return answer(e);
        // Answers how many wakeups were pending and discards them; id 0 means the caller.
        const int32_t count = t->wakeupCount;
        t->wakeupCount = 0;
        return answer(count);
    }
    case 29:
    case 30:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t == self) return answer(ke::kIllegalThreadId);
        if (t->state == IopThreadState::Dormant) return answer(ke::kDormant);
        t->state = IopThreadState::Suspended;
        t->waitId = 0;
        return answer(0);
    case 31:
    case 32:
        if (const int32_t e = lookUp(id, false, t)) return answer(e);
        if (t == self) return answer(ke::kIllegalThreadId);
        if (t->state != IopThreadState::Suspended) return answer(ke::kNotSuspended);
        makeReady(*t);
        return answer(0);
    case 33:
        if (self) {
            const uint64_t cycles = iop_usec_to_cycles(a0);
            // A delay of 0 still lasts one cycle, so the wake cycle lies after now.
            self->wakeCycle = now + (cycles == 0 ? 1 : cycles);
            self->state = IopThreadState::Delayed;
            ctx.yield_requested = 1;
        }
        return answer(0);
    case 34:
        // 64-bit clock values lie in guest memory with the low word first.
        memory_.write32(a0, uint32_t(now));
        memory_.write32(a0 + 4, uint32_t(now >> 32));
        return answer(0);
    case 39: {
        // Rounds down, unlike iop_usec_to_cycles: 1 microsecond at 36.864 MHz gives 36 cycles
        // here, not 37.
        const uint64_t clock = uint64_t(a0) * kIopClockHz / 1'000'000;
        memory_.write32(a1, uint32_t(clock));
        memory_.write32(a1 + 4, uint32_t(clock >> 32));
        return answer(0);
    }
    case 40: {
        const uint64_t clock = uint64_t(memory_.read32(a0)) | uint64_t(memory_.read32(a0 + 4)) << 32;
        // Scaled by a million so that one product serves both results. At 36.864 MHz, 55,296,000
        // cycles give 1 second and 500,000 microseconds. The divisor below is the clock rate times
        // a million.
        const uint64_t u = clock * 1'000'000;
        if (a1) memory_.write32(a1, uint32_t(u / 36'864'000'000'000ull));
        if (a2) memory_.write32(a2, uint32_t((u / kIopClockHz) % 1'000'000));
        return answer(0);
    }
    case 35:
    case 36: {
        const uint64_t clock = uint64_t(memory_.read32(a0)) | uint64_t(memory_.read32(a0 + 4)) << 32;
        // The handler and its argument together identify the alarm, and exports 37 and 38 cancel
        // it by the same pair. The caller's gp is kept for the handler.
        return answer(alarms_.set(now, clock, a1, a2, ctx.gpr[reg::gp]));
    }
    case 37:
    case 38:
        return answer(alarms_.cancel(a0, a1));
    default: // 41
        return answer(0);
    }
}

// A signal goes to the waiter with the smallest priority number (the smallest id among equals); with no
// waiter it counts, up to the maximum.
int32_t IopThreadManager::signalSemaphore(IopSemaphore& sema) {
    IopThreadRecord* best = nullptr;
    for (auto& [id, t] : threads_) {
        if (t.state != IopThreadState::WaitingSemaphore || t.waitId != sema.id) continue;
        if (!best || t.priority < best->priority) best = &t;
    }
    // The signal passes straight to the waiter and the count stays as it is, so the woken thread
    // has nothing left to take. Its v0 already holds 0 from when it blocked.
    if (best) {
        best->waitId = 0;
        makeReady(*best);
        return 0;
    }
    if (sema.count >= sema.maxCount) return ke::kSemaphoreOverflow;
    sema.count += 1;
    return 0;
}

bool IopThreadManager::handleSemaphoreExport(uint32_t number, IopContext& ctx) {
    if (number < 4 || number > 12 || number == 10) return false;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1];
    const int32_t id = int32_t(a0);
    auto answer = [&ctx](int32_t value) {
        set_v0(ctx, value);
        return true;
    };
    if (inInterrupt() && listed(kThreadOnlySemaphoreCalls, number)) return answer(ke::kIllegalContext);
    if (number == 4) {
        IopSemaphore s;
        s.id = nextSemaphoreId_++;
        s.attr = memory_.read32(a0);
        s.option = memory_.read32(a0 + 4);
        s.count = int32_t(memory_.read32(a0 + 8));
        // The maximum is at least 1, so a guest value of 0 or less becomes 1.
        s.maxCount = std::max<int32_t>(int32_t(memory_.read32(a0 + 12)), 1);
        semaphores_[s.id] = s;
        return answer(s.id);
    }
    auto it = semaphores_.find(id);
    if (it == semaphores_.end()) return answer(ke::kUnknownSemaphoreId);
    IopSemaphore& sema = it->second;
    IopThreadRecord* const self = caller();
    switch (number) {
    case 5:
        // Must come before the erase: threads left waiting on an id that no longer exists could
        // not be signalled.
        releaseWaiters(IopThreadState::WaitingSemaphore, id, ke::kDeletedWhileWaiting);
        semaphores_.erase(it);
        return answer(0);
    case 6:
    case 7:
        return answer(signalSemaphore(sema));
    case 8:
        // A wait that can be met takes one count and goes on without a yield.
        if (sema.count > 0) {
            sema.count -= 1;
            return answer(0);
        }
        if (self) {
            self->state = IopThreadState::WaitingSemaphore;
            // signalSemaphore and releaseWaiters find the thread by this id together with its
            // state.
            self->waitId = id;
            ctx.yield_requested = 1;
            return answer(0);
        }
        return true;
    case 9:
        if (sema.count == 0) return answer(ke::kSemaphoreZero);
        sema.count -= 1;
        return answer(0);
    default: { // 11, 12
        if (a1) {
            // The semaphore keeps no list of its waiters, so they are counted from the thread
            // table.
            uint32_t waiting = 0;
            for (const auto& [tid, t] : threads_)
                if (t.state == IopThreadState::WaitingSemaphore && t.waitId == id) ++waiting;
            const uint32_t words[6] = {
                sema.attr, sema.option, 0, uint32_t(sema.maxCount), uint32_t(sema.count), waiting};
            for (uint32_t i = 0; i < 6; ++i)
                memory_.write32(a1 + 4 * i, words[i]);
        }
        return answer(0);
    }
    }
}

// Goes through the waiters in id order, and one that clears the flag can leave later ones waiting.
// With bits 0x3, thread 2 waiting for 0x1 with clear and thread 5 for 0x2, thread 2 wakes, the
// bits become 0 and thread 5 stays blocked.
void IopThreadManager::wakeEventFlagWaiters(IopEventFlag& flag) {
    for (auto& [id, t] : threads_) {
        // No condition can hold on zero bits, so the rest need not be looked at.
        if (flag.bits == 0) break;
        if (t.state != IopThreadState::WaitingEventFlag || t.waitId != flag.id) continue;
        if (!condition_holds(t.waitBits, t.waitMode, flag.bits)) continue;
        // Stored before the clear below, so that the waiter sees the bits that met its condition.
        if (t.waitResult) memory_.write32(t.waitResult, flag.bits);
        t.context.gpr[reg::v0] = 0;
        // Clears the whole flag, not just the bits of the pattern.
        if (t.waitMode & (kModeClear | kModeClearAll)) flag.bits = 0;
        makeReady(t);
        t.waitId = 0;
        t.waitBits = t.waitMode = t.waitResult = 0;
    }
}

bool IopThreadManager::handleEventFlagExport(uint32_t number, IopContext& ctx) {
    if (number < 4 || number > 14 || number == 12) return false;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2], a3 = ctx.gpr[reg::a3];
    const int32_t id = int32_t(a0);
    auto answer = [&ctx](int32_t value) {
        set_v0(ctx, value);
        return true;
    };
    if (inInterrupt() && listed(kThreadOnlyEventFlagCalls, number)) return answer(ke::kIllegalContext);
    // Handled before the lookup, because here a0 is the address of the parameters and not an id.
    if (number == 4)
        return answer(createEventFlag(memory_.read32(a0), memory_.read32(a0 + 4), memory_.read32(a0 + 8)));
    auto it = eventFlags_.find(id);
    if (it == eventFlags_.end()) return answer(ke::kUnknownEventFlagId);
    IopEventFlag& flag = it->second;
    IopThreadRecord* const self = caller();
    switch (number) {
    case 5:
        releaseWaiters(IopThreadState::WaitingEventFlag, id, ke::kDeletedWhileWaiting);
        eventFlags_.erase(it);
        return answer(0);
    case 6:
    case 7:
        // Setting bits can satisfy waiters, so they are checked at once.
        flag.bits |= a1;
        wakeEventFlagWaiters(flag);
        return answer(0);
    case 8:
    case 9:
        // a1 is the mask of bits to keep: bits 0x7 with mask 0xFFFFFFFD leave 0x5. Removing bits
        // cannot complete a wait, so no waiter is checked.
        flag.bits &= a1;
        return answer(0);
    case 10:
    case 11: {
        // The console refuses a poll while a thread waits on the flag, whatever its attributes, and a second
        // waiter unless the flag allows several.
        const bool waited = eventFlagWaiters(id) != 0;
        if (a2 & ~kWaitModes) return answer(ke::kIllegalMode);
        if (a1 == 0) return answer(ke::kIllegalPattern);
        if (waited && (number == 11 || !(flag.attr & kEventFlagMultipleWaits)))
            return answer(ke::kEventFlagMultipleWaiters);
        // The same steps as in wakeEventFlagWaiters, for a condition that already holds: store the
        // bits, then clear them.
        if (condition_holds(a1, a2, flag.bits)) {
            if (a3) memory_.write32(a3, flag.bits);
            if (a2 & (kModeClear | kModeClearAll)) flag.bits = 0;
            return answer(0);
        }
        // A poll ends here; only export 10 goes on to block.
        if (number == 11) return answer(ke::kEventFlagCondition);
        if (!self) return answer(ke::kWaitReleased);
        // wakeEventFlagWaiters finishes the wait from these fields, after this call has returned.
        self->state = IopThreadState::WaitingEventFlag;
        self->waitId = id;
        self->waitBits = a1;
        self->waitMode = a2;
        self->waitResult = a3;
        ctx.yield_requested = 1;
        return answer(0);
    }
    default: { // 13, 14
        if (a1) {
            const uint32_t waiting = eventFlagWaiters(id);
            const uint32_t words[5] = {flag.attr, flag.option, flag.bits, flag.bits, waiting};
            for (uint32_t i = 0; i < 5; ++i)
                memory_.write32(a1 + 4 * i, words[i]);
        }
        return answer(0);
    }
    }
}

uint32_t IopThreadManager::eventFlagWaiters(int32_t id) const {
    uint32_t waiting = 0;
    for (const auto& [tid, t] : threads_)
        if (t.state == IopThreadState::WaitingEventFlag && t.waitId == id) ++waiting;
    return waiting;
}

IopThreadRecord* IopThreadManager::pickThread(uint64_t now, uint32_t maxPriority) {
    // Delays that have run out are ended first, so that those threads compete in this same choice.
    for (auto& [id, t] : threads_)
        if (t.state == IopThreadState::Delayed && t.wakeCycle <= now) makeReady(t);
    IopThreadRecord* chosen = nullptr;
    // A thread whose slice ended with interrupts disabled and without a yield resumes ahead of the
    // others, whatever its priority or maxPriority. This keeps its critical section from being
    // split by another thread.
    if (preferredThreadId_) {
        IopThreadRecord* t = find(preferredThreadId_);
        if (t && t->state == IopThreadState::Ready && t->savedInterruptsEnabled == 0) chosen = t;
    }
    if (!chosen) {
        for (auto& [id, t] : threads_) {
            if (t.state != IopThreadState::Ready || t.priority > maxPriority) continue;
            // The smaller priority number wins, and among equals the older stamp.
            if (!chosen || t.priority < chosen->priority ||
                (t.priority == chosen->priority && t.readyStamp < chosen->readyStamp))
                chosen = &t;
        }
    }
    if (!chosen) return nullptr;
    current_ = chosen;
    // Puts back the interrupt state that releaseThread saved for this thread.
    memory_.setICtrl(chosen->savedInterruptsEnabled & 1);
    chosen->state = IopThreadState::Running;
    // Flags left from an earlier slice must go, or releaseThread would take a stale stopped for an
    // exit.
    chosen->context.stopped = 0;
    chosen->context.yield_requested = 0;
    return chosen;
}

void IopThreadManager::releaseThread(IopThreadRecord* thread, uint32_t exitAddress) {
    if (!thread) return;
    // Saved before the branches below may turn interrupts back on.
    thread->savedInterruptsEnabled = memory_.iCtrl();
    preferredThreadId_ = 0;
    // The thread has ended, either by reaching the exit address or by a call that set stopped. A
    // thread marked Deleted keeps that mark.
    if (thread->context.pc == exitAddress || thread->context.stopped) {
        if (thread->state != IopThreadState::Deleted) thread->state = IopThreadState::Dormant;
        memory_.setICtrl(1);
    } else {
        // Still Running means that nothing blocked it. After a yield it gets a new stamp and goes
        // behind its equals; otherwise it keeps the old stamp and its place.
        if (thread->state == IopThreadState::Running) {
            thread->state = IopThreadState::Ready;
            if (thread->context.yield_requested)
                makeReady(*thread);
            else if (thread->savedInterruptsEnabled == 0)
                preferredThreadId_ = thread->id;
        }
        // A blocked thread does not leave interrupts disabled for the rest of the system; its own
        // setting returns when it is picked again.
        if (thread->state != IopThreadState::Ready) memory_.setICtrl(1);
    }
    // Must precede the reaping, which skips the current thread and would leave this one behind if
    // it was deleted.
    current_ = nullptr;
    reapDeletedThreads();
}

// The earliest end of a delay, or bound when none comes sooner. Alarms are not included.
uint64_t IopThreadManager::nextWakeCycle(uint64_t bound) const {
    uint64_t next = bound;
    for (const auto& [id, t] : threads_)
        if (t.state == IopThreadState::Delayed) next = std::min(next, t.wakeCycle);
    return next;
}

// A delayed thread counts, since time alone will wake it; sleeping and waiting threads need
// someone else to act.
bool IopThreadManager::hasRunnableThreads() const {
    for (const auto& [id, t] : threads_)
        if (t.state == IopThreadState::Ready || t.state == IopThreadState::Running ||
            t.state == IopThreadState::Delayed)
            return true;
    return false;
}

void IopThreadManager::sleepCurrent() {
    if (!current_) return;
    // Sleeps without looking at wakeupCount, so pending wakeups stay for a later export 24.
    current_->state = IopThreadState::Sleeping;
    current_->context.yield_requested = 1;
}

bool IopThreadManager::wakeThread(int32_t id) {
    IopThreadRecord* t = find(id);
    // False for a thread that is unknown, marked as deleted or dormant; otherwise the wakeup takes
    // effect or is counted, as in export 25.
    if (!t || t->state == IopThreadState::Dormant) return false;
    if (t->state == IopThreadState::Sleeping)
        makeReady(*t);
    else
        t->wakeupCount += 1;
    return true;
}

// Takes an absolute cycle, not a span.
void IopThreadManager::delayCurrentUntil(uint64_t cycle) {
    if (!current_) return;
    current_->wakeCycle = cycle;
    current_->state = IopThreadState::Delayed;
    current_->context.yield_requested = 1;
}

int32_t IopThreadManager::createEventFlag(uint32_t attr, uint32_t option, uint32_t bits) {
    IopEventFlag flag;
    // Ids count up and are not reused until reset, so a stale id does not name a newer flag.
    flag.id = nextEventFlagId_++;
    flag.attr = attr;
    flag.option = option;
    flag.bits = bits;
    eventFlags_[flag.id] = flag;
    return flag.id;
}

bool IopThreadManager::setEventFlag(int32_t id, uint32_t bits) {
    auto it = eventFlags_.find(id);
    if (it == eventFlags_.end()) return false;
    it->second.bits |= bits;
    wakeEventFlagWaiters(it->second);
    return true;
}

bool IopThreadManager::threadPriority(int32_t id, uint32_t& priority) const {
    auto it = threads_.find(id);
    if (it == threads_.end() || it->second.state == IopThreadState::Deleted) return false;
    priority = it->second.priority;
    return true;
}

// Goes by the saved pc, reduced to a physical address, so base must be physical too. The threads
// are only marked here; reapDeletedThreads frees their stacks and records.
void IopThreadManager::deleteThreadsInRange(uint32_t base, uint32_t size) {
    const uint64_t end = uint64_t(base) + size;
    for (auto& [id, t] : threads_) {
        const uint32_t pc = t.context.pc & kPhysicalMask;
        if (pc >= base && pc < end) t.state = IopThreadState::Deleted;
    }
}

void IopThreadManager::reapDeletedThreads() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        IopThreadRecord& t = it->second;
        // The current thread's record is still in use, so it stays until releaseThread has cleared
        // current_.
        if (t.state != IopThreadState::Deleted || &t == current_) {
            ++it;
            continue;
        }
        if (t.stack) memory_.free(t.stack);
        it = threads_.erase(it);
    }
}

void IopThreadManager::reset() {
    threads_.clear();
    semaphores_.clear();
    eventFlags_.clear();
    alarms_.clear();
    // Numbering starts over, so an id kept from before the reset may name a different object
    // afterwards.
    nextThreadId_ = nextSemaphoreId_ = nextEventFlagId_ = 1;
    current_ = nullptr;
    preferredThreadId_ = 0;
    readySequence_ = 0;
    interruptDepth_ = 0;
}

} // namespace kiro::iop
