// Nested guest calls on a thread, the guest-callback queue, callback threads and invocation stacks.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"

#include <stdexcept>

// Builds the cache key from the thread id in the upper 32 bits and the nesting depth in the lower:
// thread 3 at depth 1 gives 0x300000001. A later call by that thread at that depth gets the same
// stack back, so the allocator runs once per pair.
uint32_t EeScheduler::stackFor(uint32_t threadId, uint32_t depth) {
    const uint64_t key = (static_cast<uint64_t>(threadId) << 32) + depth;
    auto it = stackCache_.find(key);
    if (it != stackCache_.end()) return it->second;
    const uint32_t sp = host_.allocInvocationStack(kInvocationStackSize, 16);
    // Throwing before the emplace keeps a failed allocation out of the cache.
    if (sp == 0) throw std::runtime_error("EE invocation stack space exhausted");
    stackCache_.emplace(key, sp);
    return sp;
}

// The depth is the number of continuations already on the thread, the same number pushContinuation
// uses, so this is the stack the next continuation gets if it brings none.
uint32_t EeScheduler::invocationStack() {
    GuestThread* t = cachedCurrent();
    if (!t) throw std::logic_error("EE invocation stack requested without a current guest context");
    return stackFor(t->id, static_cast<uint32_t>(t->continuations.size()));
}

// An sp of 0 means the call brings no stack of its own; any other value is kept.
void EeScheduler::giveStack(EeContinuation& c, uint32_t threadId, uint32_t depth) {
    if (ee_ctx::gpr_u32(c.context, ee_ctx::kSp) == 0)
        ee_ctx::set_gpr_s32(c.context, ee_ctx::kSp, static_cast<int32_t>(stackFor(threadId, depth)));
}

void EeScheduler::pushContinuation(GuestThread& t, EeContinuation c) {
    // Must precede the push: the size before it is the new call's depth.
    giveStack(c, t.id, static_cast<uint32_t>(t.continuations.size()));
    c.sequence = ++continuationSeq_;
    t.continuations.push_back(std::move(c));
}

// Does not return to its caller: the throw unwinds the native frames once the continuation is on
// the thread.
void EeScheduler::suspendWithContinuation(EeContinuation continuation) {
    GuestThread* t = cachedCurrent();
    if (!t) throw std::logic_error("EE invocation stack requested without a current guest context");
    pushContinuation(*t, std::move(continuation));
    publishSnapshot();
    throw EeDispatcherTransfer{};
}

void EeScheduler::suspendWithContinuations(std::vector<EeContinuation> continuations) {
    GuestThread* t = cachedCurrent();
    if (!t) throw std::logic_error("EE invocation stack requested without a current guest context");
    // Pushed last to first, because activeContext takes the back: of {A, B}, B goes on first and A
    // runs first.
    for (auto it = continuations.rbegin(); it != continuations.rend(); ++it)
        pushContinuation(*t, std::move(*it));
    publishSnapshot();
    throw EeDispatcherTransfer{};
}

bool EeScheduler::hasContinuation(uint8_t kind, uint64_t tag) {
    GuestThread* t = cachedCurrent();
    if (!t) return false;
    for (const auto& c : t->continuations)
        if (c.kind == kind && c.tag == tag) return true;
    return false;
}

void EeScheduler::postGuestCallback(EeGuestCallback callback) {
    callback.sequence = ++continuationSeq_;
    callbacks_.push_back(std::move(callback));
    setAttention(true);
}

GuestThread& EeScheduler::callbackThread() {
    GuestThread* best = nullptr;
    for (auto& [id, t] : threads_) {
        if (id < 0x80000000u || t.state != EeThreadState::Dormant || !t.continuations.empty()) continue;
        if (!best || id > best->id) best = &t; // -1 before -2
    }
    if (best) return *best;
    const uint32_t id = static_cast<uint32_t>(nextCallbackThreadId_--);
    GuestThread& t = threads_[id];
    t.id = id;
    ee_ctx::reset_power_on(t.context);
    t.initialPriority = t.currentPriority = 0;
    t.state = EeThreadState::Dormant;
    return t;
}

// The queue must not be empty, as the front is taken unchecked.
void EeScheduler::startQueuedCallbackOnCallbackThread() {
    GuestThread& t = callbackThread();
    makeCurrent(t);
    EeGuestCallback cb = std::move(callbacks_.front());
    callbacks_.pop_front();
    giveStack(cb, t.id, static_cast<uint32_t>(t.continuations.size()));
    t.continuations.push_back(std::move(cb));
}
