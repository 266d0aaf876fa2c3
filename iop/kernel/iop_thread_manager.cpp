#include "iop_thread_manager.h"

#include <algorithm>

namespace kiro::iop {
namespace {

constexpr int32_t kErrNoMemory = -400;
constexpr int32_t kErrIllegalAttr = -401;
constexpr int32_t kErrIllegalEntry = -402;
constexpr int32_t kErrIllegalPriority = -403;
constexpr int32_t kErrIllegalStackSize = -404;
constexpr uint32_t kThreadAttributes = 0x03000008; // TH_ASM, TH_C, TH_UMODE
constexpr uint32_t kMinStackSize = 0x130;
// The console starts a module from its loading thread, at priority 8.
constexpr uint32_t kEntryThreadPriority = 8;
constexpr uint32_t kEntryThreadStack = 0x4000;
constexpr uint32_t kAttrC = 0x02000000;
constexpr int32_t kErrSemaZero = -419;
// The console's ReferThreadStatus answer for an unknown thread (hardware test thread/stat).
constexpr int32_t kErrUnknownThread = -407;
constexpr int32_t kErrEventCondition = -418;
// The console's PollEventFlag answers (hardware test eventflag/poll).
constexpr int32_t kErrUnknownEventFlag = -409;
constexpr int32_t kErrPollCondition = -421;
constexpr int32_t kErrEventFlagBusy = -422;
constexpr int32_t kErrPollPattern = -423;
constexpr int32_t kBadId = -1;
constexpr uint32_t kModeAnyBit = 0x01;
constexpr uint32_t kModeClear = 0x10;

void set_v0(IopContext& ctx, int32_t value) {
    ctx.gpr[reg::v0] = uint32_t(value);
}

bool condition_holds(uint32_t pattern, uint32_t mode, uint32_t bits) {
    if (pattern == 0) return false;
    return (mode & kModeAnyBit) ? (pattern & bits) != 0 : (pattern & bits) == pattern;
}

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

uint32_t clamp_priority(uint32_t priority) {
    return priority == 0 ? 1 : std::min<uint32_t>(priority, 126);
}

} // namespace

uint64_t iop_usec_to_cycles(uint64_t usec) {
    return (usec * kIopClockHz + 999'999) / 1'000'000;
}

IopThreadRecord* IopThreadManager::find(int32_t id) {
    auto it = threads_.find(id);
    return it == threads_.end() ? nullptr : &it->second;
}

IopThreadRecord* IopThreadManager::findOrCurrent(int32_t id) {
    return id == 0 ? current_ : find(id);
}

void IopThreadManager::makeReady(IopThreadRecord& thread) {
    thread.state = IopThreadState::Ready;
    thread.readyStamp = ++readySequence_;
}

void IopThreadManager::startThread(IopThreadRecord& thread, uint32_t a0, uint32_t a1, uint32_t gp) {
    thread.context = IopContext{};
    thread.context.pc = thread.entry;
    thread.context.gpr[reg::a0] = a0;
    thread.context.gpr[reg::a1] = a1;
    thread.context.gpr[reg::gp] = gp;
    thread.context.gpr[reg::sp] = ((thread.stack + thread.stackSize + 15) & ~15u) - 16;
    thread.context.gpr[reg::ra] = kThreadExitSentinel;
    thread.priority = thread.initPriority;
    makeReady(thread);
}

int32_t IopThreadManager::startEntryThread(uint32_t entry, uint32_t gp, uint32_t a0, uint32_t a1) {
    IopThreadRecord t;
    t.stack = memory_.allocate(kEntryThreadStack + 64, 16);
    if (t.stack == 0) return 0;
    t.id = nextThreadId_++;
    t.attr = kAttrC;
    t.entry = entry;
    t.stackSize = kEntryThreadStack;
    t.initPriority = kEntryThreadPriority;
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
        thread.context.stopped = 1;
        thread.context.yield_requested = 1;
        return;
    }
    if (thread.stack) memory_.free(thread.stack);
    threads_.erase(thread.id);
}

void IopThreadManager::writeThreadStatus(const IopThreadRecord& t, uint32_t address) {
    const uint32_t words[12] = {
        t.attr,     t.option,           status_code(t.state),   t.entry,
        t.stack,    t.stackSize,        t.context.gpr[reg::gp], t.initPriority,
        t.priority, wait_type(t.state), uint32_t(t.waitId),     uint32_t(t.wakeupCount)};
    for (uint32_t i = 0; i < 12; ++i)
        memory_.write32(address + 4 * i, words[i]);
}

bool IopThreadManager::handleThreadExport(uint32_t number, IopContext& ctx, uint64_t now) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2];
    const int32_t id = int32_t(a0);
    switch (number) {
    case 4: {
        const int32_t newId = nextThreadId_++;
        IopThreadRecord t;
        t.id = newId;
        t.attr = memory_.read32(a0);
        t.option = memory_.read32(a0 + 4);
        t.entry = memory_.read32(a0 + 8);
        t.stackSize = memory_.read32(a0 + 12);
        t.initPriority = memory_.read32(a0 + 16);
        // The checks of the console's kernel: a thread it would refuse is not created here either.
        const int32_t refused = (t.attr & ~kThreadAttributes)                  ? kErrIllegalAttr
                                : (t.entry & 3)                                ? kErrIllegalEntry
                                : (t.initPriority < 1 || t.initPriority > 126) ? kErrIllegalPriority
                                : (t.stackSize < kMinStackSize)                ? kErrIllegalStackSize
                                                                               : 0;
        if (refused) {
            set_v0(ctx, refused);
            return true;
        }
        t.priority = 0; // a thread has no current priority until it is started
        const uint64_t blockSize = uint64_t(t.stackSize) + 64;
        t.stack = blockSize > 0xFFFFFFFFu ? 0 : memory_.allocate(uint32_t(blockSize), 16);
        if (t.stack == 0) {
            set_v0(ctx, kErrNoMemory);
            return true;
        }
        threads_[newId] = t;
        set_v0(ctx, newId);
        return true;
    }
    case 5: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        deleteThread(*t);
        set_v0(ctx, 0);
        return true;
    }
    case 6:
    case 7: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        if (number == 6)
            startThread(*t, a1, 0, ctx.gpr[reg::gp]);
        else
            startThread(*t, a1, a2, ctx.gpr[reg::gp]);
        // A thread that outranks the caller runs at once, as the console's scheduler does.
        if (current_ && &ctx == &current_->context && t->priority < current_->priority)
            ctx.yield_requested = 1;
        set_v0(ctx, 0);
        return true;
    }
    case 8:
    case 9:
        if (current_) {
            current_->state = number == 8 ? IopThreadState::Dormant : IopThreadState::Deleted;
            ctx.stopped = 1;
            ctx.yield_requested = 1;
        }
        set_v0(ctx, 0);
        return true;
    case 10:
    case 11: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        t->state = IopThreadState::Dormant;
        if (t == current_) ctx.yield_requested = 1;
        set_v0(ctx, 0);
        return true;
    }
    case 12:
    case 13:
        set_v0(ctx, 0);
        return true;
    case 14:
    case 15: {
        IopThreadRecord* t = findOrCurrent(id);
        if (!t) return set_v0(ctx, kBadId), true;
        t->priority = clamp_priority(a1);
        set_v0(ctx, 0);
        return true;
    }
    case 16:
    case 17:
        ctx.yield_requested = 1;
        set_v0(ctx, 0);
        return true;
    case 18:
    case 19: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        if (t->state >= IopThreadState::Sleeping && t->state <= IopThreadState::WaitingEventFlag)
            makeReady(*t);
        set_v0(ctx, 0);
        return true;
    }
    case 20:
        set_v0(ctx, current_ ? current_->id : 0);
        return true;
    case 21:
        set_v0(ctx, 4096);
        return true;
    case 22:
    case 23: {
        IopThreadRecord* t = findOrCurrent(id);
        if (!t) return set_v0(ctx, kErrUnknownThread), true;
        if (a1 == 0) return set_v0(ctx, kBadId), true;
        writeThreadStatus(*t, a1);
        set_v0(ctx, 0);
        return true;
    }
    case 24:
        if (current_) {
            if (current_->wakeupCount < 1) {
                current_->state = IopThreadState::Sleeping;
                ctx.yield_requested = 1;
            } else {
                current_->wakeupCount -= 1;
            }
        }
        set_v0(ctx, 0);
        return true;
    case 25:
    case 26: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        if (t->state == IopThreadState::Sleeping)
            makeReady(*t);
        else
            t->wakeupCount += 1;
        set_v0(ctx, 0);
        return true;
    }
    case 27:
    case 28: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        set_v0(ctx, t->wakeupCount);
        t->wakeupCount = 0;
        return true;
    }
    case 29:
    case 30: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        t->state = IopThreadState::Suspended;
        t->waitId = 0;
        if (t == current_) ctx.yield_requested = 1;
        set_v0(ctx, 0);
        return true;
    }
    case 31:
    case 32: {
        IopThreadRecord* t = find(id);
        if (!t) return set_v0(ctx, kBadId), true;
        if (t->state == IopThreadState::Suspended) makeReady(*t);
        set_v0(ctx, 0);
        return true;
    }
    case 33:
        if (current_) {
            const uint64_t cycles = iop_usec_to_cycles(a0);
            current_->wakeCycle = now + (cycles == 0 ? 1 : cycles);
            current_->state = IopThreadState::Delayed;
            ctx.yield_requested = 1;
        }
        set_v0(ctx, 0);
        return true;
    case 34:
        memory_.write32(a0, uint32_t(now));
        memory_.write32(a0 + 4, uint32_t(now >> 32));
        set_v0(ctx, 0);
        return true;
    case 35:
    case 36:
    case 37:
    case 38:
    case 41:
        set_v0(ctx, 0);
        return true;
    case 39: {
        const uint64_t clock = uint64_t(a0) * kIopClockHz / 1'000'000;
        memory_.write32(a1, uint32_t(clock));
        memory_.write32(a1 + 4, uint32_t(clock >> 32));
        set_v0(ctx, 0);
        return true;
    }
    case 40: {
        const uint64_t clock = uint64_t(memory_.read32(a0)) | uint64_t(memory_.read32(a0 + 4)) << 32;
        const uint64_t u = clock * 1'000'000;
        if (a1) memory_.write32(a1, uint32_t(u / 36'864'000'000'000ull));
        if (a2) memory_.write32(a2, uint32_t((u / kIopClockHz) % 1'000'000));
        set_v0(ctx, 0);
        return true;
    }
    default:
        return false;
    }
}

void IopThreadManager::wakeSemaphoreWaiter(IopSemaphore& sema) {
    IopThreadRecord* best = nullptr;
    for (auto& [id, t] : threads_) {
        if (t.state != IopThreadState::WaitingSemaphore || t.waitId != sema.id) continue;
        if (!best || t.priority < best->priority) best = &t;
    }
    if (best && sema.count > 0) {
        sema.count -= 1;
        makeReady(*best);
        best->waitId = 0;
    }
}

bool IopThreadManager::handleSemaphoreExport(uint32_t number, IopContext& ctx) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1];
    const int32_t id = int32_t(a0);
    auto it = semaphores_.find(id);
    IopSemaphore* sema = it == semaphores_.end() ? nullptr : &it->second;
    switch (number) {
    case 4: {
        IopSemaphore s;
        s.id = nextSemaphoreId_++;
        s.attr = memory_.read32(a0);
        s.option = memory_.read32(a0 + 4);
        s.count = int32_t(memory_.read32(a0 + 8));
        s.maxCount = std::max<int32_t>(int32_t(memory_.read32(a0 + 12)), 1);
        semaphores_[s.id] = s;
        set_v0(ctx, s.id);
        return true;
    }
    case 5:
        if (!sema) return set_v0(ctx, kBadId), true;
        // Waiters must not wait for a semaphore that no longer exists: they resume with an error.
        for (auto& [tid, t] : threads_) {
            if (t.state != IopThreadState::WaitingSemaphore || t.waitId != id) continue;
            t.waitId = 0;
            t.context.gpr[reg::v0] = uint32_t(kBadId);
            makeReady(t);
        }
        semaphores_.erase(it);
        set_v0(ctx, 0);
        return true;
    case 6:
    case 7:
        if (!sema) return set_v0(ctx, kBadId), true;
        if (sema->count < sema->maxCount) sema->count += 1;
        wakeSemaphoreWaiter(*sema);
        set_v0(ctx, 0);
        return true;
    case 8:
        if (!sema) return set_v0(ctx, kBadId), true;
        if (sema->count > 0) {
            sema->count -= 1;
            set_v0(ctx, 0);
        } else if (current_) {
            current_->state = IopThreadState::WaitingSemaphore;
            current_->waitId = id;
            ctx.yield_requested = 1;
            set_v0(ctx, 0);
        }
        return true;
    case 9:
        if (!sema) return set_v0(ctx, kBadId), true;
        if (sema->count > 0) {
            sema->count -= 1;
            set_v0(ctx, 0);
        } else {
            set_v0(ctx, kErrSemaZero);
        }
        return true;
    case 11:
    case 12: {
        if (!sema) return set_v0(ctx, kBadId), true;
        if (a1) {
            uint32_t waiting = 0;
            for (const auto& [tid, t] : threads_)
                if (t.state == IopThreadState::WaitingSemaphore && t.waitId == id) ++waiting;
            const uint32_t words[6] = {
                sema->attr, sema->option, 0, uint32_t(sema->maxCount), uint32_t(sema->count), waiting};
            for (uint32_t i = 0; i < 6; ++i)
                memory_.write32(a1 + 4 * i, words[i]);
        }
        set_v0(ctx, 0);
        return true;
    }
    default:
        return false;
    }
}

void IopThreadManager::wakeEventFlagWaiters(IopEventFlag& flag) {
    for (auto& [id, t] : threads_) {
        if (flag.bits == 0) break;
        if (t.state != IopThreadState::WaitingEventFlag || t.waitId != flag.id) continue;
        if (!condition_holds(t.waitBits, t.waitMode, flag.bits)) continue;
        if (t.waitResult) memory_.write32(t.waitResult, flag.bits);
        t.context.gpr[reg::v0] = 0;
        if (t.waitMode & kModeClear) flag.bits = 0;
        makeReady(t);
        t.waitId = 0;
        t.waitBits = t.waitMode = t.waitResult = 0;
    }
}

bool IopThreadManager::handleEventFlagExport(uint32_t number, IopContext& ctx) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2], a3 = ctx.gpr[reg::a3];
    const int32_t id = int32_t(a0);
    auto it = eventFlags_.find(id);
    IopEventFlag* flag = it == eventFlags_.end() ? nullptr : &it->second;
    switch (number) {
    case 4:
        set_v0(ctx, createEventFlag(memory_.read32(a0), memory_.read32(a0 + 4), memory_.read32(a0 + 8)));
        return true;
    case 5:
        if (!flag) return set_v0(ctx, kBadId), true;
        for (auto& [tid, t] : threads_) {
            if (t.state != IopThreadState::WaitingEventFlag || t.waitId != id) continue;
            makeReady(t);
            t.waitId = 0;
            t.context.gpr[reg::v0] = uint32_t(kBadId);
        }
        eventFlags_.erase(it);
        set_v0(ctx, 0);
        return true;
    case 6:
    case 7:
        if (!flag) return set_v0(ctx, kBadId), true;
        flag->bits |= a1;
        wakeEventFlagWaiters(*flag);
        set_v0(ctx, 0);
        return true;
    case 8:
    case 9:
        if (!flag) return set_v0(ctx, kBadId), true;
        flag->bits &= a1;
        set_v0(ctx, 0);
        return true;
    case 10:
    case 11:
        if (!flag) return set_v0(ctx, kErrUnknownEventFlag), true;
        if (number == 11) {
            // The console refuses a poll while a thread waits on the flag, whatever its attributes.
            const int32_t refused = a1 == 0                     ? kErrPollPattern
                                    : eventFlagWaiters(id) != 0 ? kErrEventFlagBusy
                                                                : 0;
            if (refused) return set_v0(ctx, refused), true;
        }
        if (condition_holds(a1, a2, flag->bits)) {
            if (a3) memory_.write32(a3, flag->bits);
            if (a2 & kModeClear) flag->bits = 0;
            set_v0(ctx, 0);
        } else if (number == 10 && current_) {
            current_->state = IopThreadState::WaitingEventFlag;
            current_->waitId = id;
            current_->waitBits = a1;
            current_->waitMode = a2;
            current_->waitResult = a3;
            ctx.yield_requested = 1;
            set_v0(ctx, 0);
        } else {
            set_v0(ctx, number == 11 ? kErrPollCondition : kErrEventCondition);
        }
        return true;
    case 13:
    case 14: {
        if (!flag) return set_v0(ctx, kBadId), true;
        if (a1) {
            const uint32_t waiting = eventFlagWaiters(id);
            const uint32_t words[5] = {flag->attr, flag->option, flag->bits, flag->bits, waiting};
            for (uint32_t i = 0; i < 5; ++i)
                memory_.write32(a1 + 4 * i, words[i]);
        }
        set_v0(ctx, 0);
        return true;
    }
    default:
        return false;
    }
}

uint32_t IopThreadManager::eventFlagWaiters(int32_t id) const {
    uint32_t waiting = 0;
    for (const auto& [tid, t] : threads_)
        if (t.state == IopThreadState::WaitingEventFlag && t.waitId == id) ++waiting;
    return waiting;
}

IopThreadRecord* IopThreadManager::pickThread(uint64_t now, uint32_t maxPriority) {
    for (auto& [id, t] : threads_)
        if (t.state == IopThreadState::Delayed && t.wakeCycle <= now) makeReady(t);
    IopThreadRecord* chosen = nullptr;
    if (preferredThreadId_) {
        IopThreadRecord* t = find(preferredThreadId_);
        if (t && t->state == IopThreadState::Ready && t->savedInterruptsEnabled == 0) chosen = t;
    }
    if (!chosen) {
        for (auto& [id, t] : threads_) {
            if (t.state != IopThreadState::Ready || t.priority > maxPriority) continue;
            if (!chosen || t.priority < chosen->priority ||
                (t.priority == chosen->priority && t.readyStamp < chosen->readyStamp))
                chosen = &t;
        }
    }
    if (!chosen) return nullptr;
    current_ = chosen;
    memory_.setICtrl(chosen->savedInterruptsEnabled & 1);
    chosen->state = IopThreadState::Running;
    chosen->context.stopped = 0;
    chosen->context.yield_requested = 0;
    return chosen;
}

void IopThreadManager::releaseThread(IopThreadRecord* thread, uint32_t exitAddress) {
    if (!thread) return;
    thread->savedInterruptsEnabled = memory_.iCtrl();
    preferredThreadId_ = 0;
    if (thread->context.pc == exitAddress || thread->context.stopped) {
        if (thread->state != IopThreadState::Deleted) thread->state = IopThreadState::Dormant;
        memory_.setICtrl(1);
    } else {
        if (thread->state == IopThreadState::Running) {
            thread->state = IopThreadState::Ready;
            if (thread->context.yield_requested)
                makeReady(*thread);
            else if (thread->savedInterruptsEnabled == 0)
                preferredThreadId_ = thread->id;
        }
        if (thread->state != IopThreadState::Ready) memory_.setICtrl(1);
    }
    current_ = nullptr;
    reapDeletedThreads();
}

uint64_t IopThreadManager::nextWakeCycle(uint64_t bound) const {
    uint64_t next = bound;
    for (const auto& [id, t] : threads_)
        if (t.state == IopThreadState::Delayed) next = std::min(next, t.wakeCycle);
    return next;
}

bool IopThreadManager::hasRunnableThreads() const {
    for (const auto& [id, t] : threads_)
        if (t.state == IopThreadState::Ready || t.state == IopThreadState::Running ||
            t.state == IopThreadState::Delayed)
            return true;
    return false;
}

void IopThreadManager::sleepCurrent() {
    if (!current_) return;
    current_->state = IopThreadState::Sleeping;
    current_->context.yield_requested = 1;
}

void IopThreadManager::delayCurrentUntil(uint64_t cycle) {
    if (!current_) return;
    current_->wakeCycle = cycle;
    current_->state = IopThreadState::Delayed;
    current_->context.yield_requested = 1;
}

int32_t IopThreadManager::createEventFlag(uint32_t attr, uint32_t option, uint32_t bits) {
    IopEventFlag flag;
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
    nextThreadId_ = nextSemaphoreId_ = nextEventFlagId_ = 1;
    current_ = nullptr;
    preferredThreadId_ = 0;
    readySequence_ = 0;
}

} // namespace kiro::iop
