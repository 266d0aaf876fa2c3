// Alarms, the vblank, INTC/DMAC handler tables and the host waits.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"

#include <algorithm>

using namespace ee_result;

namespace {

// Hands out ids from 1 to 0x7FFFFFFF, wrapping to 1 and skipping those still in use. They stay
// positive as int32_t, so they cannot be confused with an error result; 0 means the table is full,
// and the size test keeps the loop from running forever.
uint32_t allocate_handler_id(uint32_t& next, const std::unordered_map<uint32_t, EeInterruptHandler>& table) {
    if (table.size() >= 0x7FFFFFFFu) return 0;
    for (;;) {
        const uint32_t id = next;
        next = next >= 0x7FFFFFFFu ? 1 : next + 1;
        if (!table.count(id)) return id;
    }
}

} // namespace

int32_t EeScheduler::setAlarm(uint16_t ticks, uint32_t handler, uint32_t argument, uint32_t gp,
                              uint32_t extra) {
    if (handler == 0 || !host_.functionExists(handler)) return kError;
    if (alarms_.size() >= 0x7FFFFFFFu) return kError;
    uint32_t id;
    do {
        id = nextAlarmId_;
        nextAlarmId_ = nextAlarmId_ >= 0x7FFFFFFFu ? 1 : nextAlarmId_ + 1;
    } while (alarms_.count(id));
    alarms_[id] = EeAlarm{id, ticks, handler, argument, gp, extra};
    // An alarm of 0 ticks counts as one tick, so it is still due in the future.
    const uint64_t n = std::max<uint16_t>(ticks, 1);
    // The same tick count gives both deadlines, one in guest cycles and one in host time. The
    // event carries only the alarm's id, which leads back to the record in alarms_.
    scheduleTimedEvent(block_.cycles + n * ee_time::kAlarmTickCycles,
                       clock_.nowNs() + n * ee_time::kAlarmTickNs, EeEvent{ee_event_kind::kAlarm, id, 0});
    return static_cast<int32_t>(id);
}

// Drops both the record and its queued event. The next due cycle is recomputed while mutex_ is
// held, the checkpoint deadline after it is released.
int32_t EeScheduler::releaseAlarm(uint32_t id) {
    if (!alarms_.erase(id)) return kError;
    {
        std::lock_guard lk(mutex_);
        timed_.erase(std::remove_if(timed_.begin(), timed_.end(),
                                    [id](const EeTimedEvent& e) {
                                        return e.event.kind == ee_event_kind::kAlarm && e.event.id == id;
                                    }),
                     timed_.end());
        recomputeNextTimedLocked();
    }
    recomputeDeadline();
    return 0;
}

// `next` chooses the place: 0 puts the handler first, the id of a handler with the same cause puts
// it just before that one, and everything else, such as a negative or unknown id, puts it last.
// Order numbers are shared by all causes of a row.
int32_t EeScheduler::addHandler(EeHandlerRow row, uint32_t cause, uint32_t handler, int32_t next,
                                uint32_t argument, uint32_t gp, uint32_t extra) {
    const int r = static_cast<int>(row);
    auto& table = handlers_[r];
    const uint32_t id = allocate_handler_id(nextHandlerId_[r], table);
    if (id == 0) return kError;
    EeInterruptHandler h{id, cause, handler, argument, gp, extra, true, 0};
    const auto before = next > 0 ? table.find(static_cast<uint32_t>(next)) : table.end();
    if (next == 0) {
        h.order = --headOrder_[r];
    } else if (before != table.end() && before->second.cause == cause) {
        // Make room at the place of `next`: it and everything after it move back by one.
        h.order = before->second.order;
        // With orders 1, 2, 3 and `next` at 2, the new handler takes 2 and the old 2 and 3 become
        // 3 and 4. Entries of other causes move too, which leaves their relative order as it was.
        for (auto& [other, entry] : table)
            if (entry.order >= h.order) ++entry.order;
        // The tail moves along with the entries; otherwise the next append would reuse the order
        // of the last handler.
        if (tailOrder_[r] >= h.order) ++tailOrder_[r];
    } else {
        h.order = ++tailOrder_[r];
    }
    table[id] = h;
    return static_cast<int32_t>(id);
}

// Removes the handler only when id and cause both match; the result is 0 either way.
int32_t EeScheduler::removeHandler(EeHandlerRow row, uint32_t cause, uint32_t id) {
    auto& table = handlers_[static_cast<int>(row)];
    auto it = table.find(id);
    if (it != table.end() && it->second.cause == cause) table.erase(it);
    return 0;
}

int32_t EeScheduler::setHandlerEnabled(EeHandlerRow row, uint32_t id, bool enabled) {
    auto& table = handlers_[static_cast<int>(row)];
    auto it = table.find(id);
    if (it != table.end()) it->second.enabled = enabled;
    return 0;
}

int32_t EeScheduler::setCauseMaskBit(EeHandlerRow row, uint32_t cause, bool set) {
    // A shift by 32 or more is undefined, and causes above 31 have no mask bit.
    if (cause > 31) return 0;
    uint32_t& mask = causeMask_[static_cast<int>(row)];
    if (set)
        mask |= 1u << cause;
    else
        mask &= ~(1u << cause);
    return 0;
}

// Queues one guest callback per enabled handler of the cause; none of them runs inside this call.
// Causes above 31 cannot be masked and go straight to the handler search.
void EeScheduler::raiseInterrupt(EeHandlerRow row, uint32_t cause) {
    const int r = static_cast<int>(row);
    if (cause <= 31 && !(causeMask_[r] & (1u << cause))) return;
    std::vector<const EeInterruptHandler*> chosen;
    for (const auto& [id, h] : handlers_[r])
        if (h.enabled && h.cause == cause && host_.functionExists(h.handler)) chosen.push_back(&h);
    // The table is unordered, so the call order comes from this sort alone.
    std::sort(chosen.begin(), chosen.end(), [](auto* a, auto* b) { return a->order < b->order; });
    // A handler that returns a negative value ends the chain: the handlers after it are not called.
    const uint64_t chain = ++interruptChain_;
    // Runs after this function has returned, so it captures the chain number by value and none of
    // the local pointers. The number is new for each interrupt, so a negative v0 drops the rest of
    // this chain but not handlers queued by another raise of the same cause.
    auto stopOnNegative = [this, chain](R5900Context&) {
        if (!finished_ || static_cast<int32_t>(ee_ctx::gpr_u32(*finished_, ee_ctx::kV0)) >= 0) return;
        std::erase_if(callbacks_, [chain](const EeGuestCallback& c) {
            return c.kind == ee_continuation_kind::kInterruptHandler && c.tag == chain;
        });
    };
    for (const EeInterruptHandler* h : chosen) {
        EeGuestCallback cb;
        cb.kind = ee_continuation_kind::kInterruptHandler;
        cb.tag = chain;
        if (h != chosen.back()) cb.callable = stopOnNegative;
        // The reset leaves sp at 0, which makes giveStack supply an invocation stack when the
        // callback starts.
        ee_ctx::reset_power_on(cb.context);
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kA0, static_cast<int32_t>(cause));
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kA1, static_cast<int32_t>(h->argument));
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kGp, static_cast<int32_t>(h->gp));
        ee_ctx::set_pc(cb.context, h->handler);
        postGuestCallback(std::move(cb));
    }
}

void EeScheduler::setVSyncFlag(uint32_t flagAddress, uint32_t counterAddress) {
    vsyncFlagAddress_ = flagAddress;
    vsyncCounterAddress_ = counterAddress;
    writeGuest32(flagAddress, 0);
    writeGuest64(counterAddress, 0);
}

// Returns the handler it replaces. The sp of 0 lets the callback run on an invocation stack.
uint32_t EeScheduler::setVblankCallback(uint32_t handler, uint32_t gp) {
    const uint32_t previous = vblankHandler_;
    vblankHandler_ = handler;
    vblankGp_ = gp;
    vblankSp_ = 0;
    return previous;
}

// Counts the vblank first, so the host, the guest counter, the waiters and the callback argument
// all see the same new number.
void EeScheduler::vblankStart() {
    flushIopCycles();
    ++vblankCount_;
    host_.setVblankCounter(vblankCount_);
    host_.setCsrField((vblankCount_ & 1) != 0);
    host_.publishVsync();
    if (vsyncFlagAddress_) writeGuest32(vsyncFlagAddress_, 1);
    if (vsyncCounterAddress_) writeGuest64(vsyncCounterAddress_, vblankCount_);
    // The flag is written for one vblank per setVSyncFlag call, while the counter address stays
    // set and is updated at each vblank.
    vsyncFlagAddress_ = 0;
    wakeVblankWaiters(vblankCount_);
    if (vblankHandler_ && host_.functionExists(vblankHandler_)) {
        EeGuestCallback cb;
        cb.kind = ee_continuation_kind::kVblankCallback;
        ee_ctx::reset_power_on(cb.context);
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kA0,
                            static_cast<int32_t>(static_cast<uint32_t>(vblankCount_)));
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kGp, static_cast<int32_t>(vblankGp_));
        ee_ctx::set_gpr_s32(cb.context, ee_ctx::kSp, static_cast<int32_t>(vblankSp_));
        ee_ctx::set_pc(cb.context, vblankHandler_);
        postGuestCallback(std::move(cb));
    }
    // Raised last, so the vblank callback stands ahead of the INTC handlers in the queue.
    raiseInterrupt(EeHandlerRow::Intc, 2);
}

// The thread wakes at the first vblank whose count is above targetCount: a target of 10 is
// released at 11.
void EeScheduler::blockOnHostEvent(uint64_t targetCount, int32_t result, EeResumeCallable onRelease) {
    blockCurrentThread(EeWaitRecord{EeWaitKind::Vblank, EeWaitVblank{targetCount, result}},
                       std::move(onRelease));
}

void EeScheduler::blockOnHostObject(EeWaitKind kind, uint32_t key, uint64_t object,
                                    EeResumeCallable onRelease) {
    blockCurrentThread(EeWaitRecord{kind, EeWaitHostObject{key, object}}, std::move(onRelease));
}

namespace {
// Sorting makes threads wake in id order rather than in the map's unspecified order. Returning ids
// lets the caller release threads after the walk over the map is over.
template <typename Pred>
std::vector<uint32_t> waiting_ids(std::unordered_map<uint32_t, GuestThread>& threads, Pred pred) {
    std::vector<uint32_t> ids;
    for (auto& [id, t] : threads)
        if ((t.state == EeThreadState::Wait || t.state == EeThreadState::WaitSuspend) && pred(t))
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

void EeScheduler::wakeVblankWaiters(uint64_t count) {
    const auto ids = waiting_ids(threads_, [count](const GuestThread& t) {
        return t.wait.kind == EeWaitKind::Vblank && std::get<EeWaitVblank>(t.wait.data).target < count;
    });
    for (uint32_t id : ids) {
        GuestThread& t = threads_.at(id);
        const int32_t stored = std::get<EeWaitVblank>(t.wait.data).result;
        // A stored result of 0 or more is passed on as it is; a negative one asks for the field
        // parity instead, 1 at count 8 and 0 at count 9.
        releaseWait(t, stored >= 0 ? stored : ((count & 1) == 0 ? 1 : 0), false);
    }
    publishSnapshot();
}

// Releases every thread waiting on this key and object, under either host object kind, with the
// same result.
void EeScheduler::wakeWaiters(uint32_t key, uint64_t object, int32_t result) {
    const auto ids = waiting_ids(threads_, [key, object](const GuestThread& t) {
        if (t.wait.kind != EeWaitKind::HostObject && t.wait.kind != EeWaitKind::HostObjectAlt) return false;
        const auto& w = std::get<EeWaitHostObject>(t.wait.data);
        return w.key == key && w.object == object;
    });
    for (uint32_t id : ids)
        releaseWait(threads_.at(id), result, false);
    publishSnapshot();
}
