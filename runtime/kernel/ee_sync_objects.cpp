// Counting semaphores and event flags.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"

#include <cstring>

using namespace ee_result;

namespace {

// Ids run 1..0x7FFFFFFF, wrapping and skipping ids in use; 0 when the table is full.
template <typename Table>
uint32_t allocate_object_id(uint32_t& next, const Table& table) {
    // With fewer than 0x7FFFFFFF ids in use, at least one in the range is free, so the loop below
    // ends.
    if (table.size() >= 0x7FFFFFFFu) return 0;
    for (;;) {
        const uint32_t id = next;
        // The step from 0x7FFFFFFF goes to 1, which keeps out 0 and ids that would turn negative
        // when cast to int32_t.
        next = next >= 0x7FFFFFFFu ? 1 : next + 1;
        if (!table.count(id)) return id;
    }
}

// In OR mode one shared bit is enough; otherwise every pattern bit must be set. With pattern 6 and
// bits 2, OR holds and AND fails. A zero pattern never holds in OR mode and always holds in AND
// mode.
bool flag_condition(uint32_t pattern, uint32_t mode, uint32_t bits) {
    return (mode & ee_wait_mode::kOr) ? (pattern & bits) != 0 : (pattern & bits) == pattern;
}

// kClearAll wins when both clear modes are given. Clearing pattern 0x3 from bits 0xF leaves 0xC.
void apply_flag_clear(EeEventFlag& f, uint32_t pattern, uint32_t mode) {
    if (mode & ee_wait_mode::kClearAll)
        f.bits = 0;
    else if (mode & ee_wait_mode::kClearPattern)
        f.bits &= ~pattern;
}

} // namespace

void EeScheduler::writeGuest32(uint32_t address, uint32_t value) {
    // Dropping the top three bits maps the mirrors to one offset, so 0x80001000 becomes 0x1000.
    // The limit is the last offset where four bytes still fit in 32 MB. Address 0 means no store
    // is wanted.
    const uint32_t off = address & 0x1FFFFFFFu;
    if (address == 0 || !rdram_ || off > 0x1FFFFFCu) return;
    std::memcpy(rdram_ + off, &value, 4);
}

void EeScheduler::writeGuest64(uint32_t address, uint64_t value) {
    const uint32_t off = address & 0x1FFFFFFFu;
    if (address == 0 || !rdram_ || off > 0x1FFFFF8u) return;
    std::memcpy(rdram_ + off, &value, 8);
}

EeSemaphore* EeScheduler::findSema(uint32_t id) {
    auto it = semas_.find(id);
    return it == semas_.end() ? nullptr : &it->second;
}

EeEventFlag* EeScheduler::findEventFlag(uint32_t id) {
    auto it = flags_.find(id);
    return it == flags_.end() ? nullptr : &it->second;
}

int32_t EeScheduler::createSema(int32_t initial, int32_t maximum, uint32_t attributes, uint32_t option) {
    // Accepts 0 <= initial <= maximum with maximum at least 1: (0, 1) passes, (0, 0) and (2, 1)
    // fail.
    if (maximum < initial || initial < 0 || maximum <= 0) return kError;
    const uint32_t id = allocate_object_id(nextSemaId_, semas_);
    if (id == 0) return kError;
    EeSemaphore& s = semas_[id];
    s.id = id;
    s.count = s.initialCount = initial;
    s.maxCount = maximum;
    s.attributes = attributes;
    s.option = option;
    publishSnapshot();
    return static_cast<int32_t>(id);
}

int32_t EeScheduler::deleteSema(uint32_t id, bool fromInterrupt) {
    auto it = semas_.find(id);
    if (it == semas_.end()) return kUnknownSemaphore;
    // The waiter ids are moved out before the erase destroys their queue. By the time a waiter is
    // released, the id no longer resolves.
    std::deque<uint32_t> waiters = std::move(it->second.waiters);
    semas_.erase(it);
    for (uint32_t tid : waiters)
        if (GuestThread* t = findThread(tid); t && t->wait.kind == EeWaitKind::Semaphore)
            releaseWait(*t, kObjectDeleted, fromInterrupt);
    publishSnapshot();
    return static_cast<int32_t>(id);
}

// A signal goes straight to the longest waiting thread and leaves count alone; only without a live
// waiter does count rise, up to maxCount. Raising count as well would let a second thread through
// on one signal.
int32_t EeScheduler::signalSema(uint32_t id, bool fromInterrupt) {
    EeSemaphore* s = findSema(id);
    if (!s) return kUnknownSemaphore;
    while (!s->waiters.empty()) {
        GuestThread* t = findThread(s->waiters.front());
        // The id is popped before the check, so entries whose thread is gone or no longer waits on
        // a semaphore are dropped on the way.
        s->waiters.pop_front();
        if (t && t->wait.kind == EeWaitKind::Semaphore) {
            releaseWait(*t, static_cast<int32_t>(id), fromInterrupt);
            publishSnapshot();
            return static_cast<int32_t>(id);
        }
    }
    if (s->count >= s->maxCount) return kSemaphoreOverflow;
    ++s->count;
    publishSnapshot();
    return static_cast<int32_t>(id);
}

int32_t EeScheduler::pollSema(uint32_t id) {
    EeSemaphore* s = findSema(id);
    if (!s) return kUnknownSemaphore;
    if (s->count <= 0) return kSemaphoreZero;
    --s->count;
    publishSnapshot();
    return static_cast<int32_t>(id);
}

void EeScheduler::waitSema(uint32_t id) {
    GuestThread* t = cachedCurrent();
    if (!t) return;
    R5900Context& ctx = t->activeContext();
    EeSemaphore* s = findSema(id);
    if (!s) {
        ee_ctx::set_result(ctx, kUnknownSemaphore);
        return;
    }
    if (s->count > 0) {
        --s->count;
        ee_ctx::set_result(ctx, static_cast<int32_t>(id));
        publishSnapshot();
        return;
    }
    // Queue first: blockCurrentThread leaves by throwing, so nothing after it would run. The
    // result register is filled later by releaseWait, from signalSema or deleteSema.
    s->waiters.push_back(t->id);
    blockCurrentThread(EeWaitRecord{EeWaitKind::Semaphore, id}, nullptr);
}

int32_t EeScheduler::createEventFlag(uint32_t initialPattern, uint32_t attributes, uint32_t option) {
    const uint32_t id = allocate_object_id(nextFlagId_, flags_);
    if (id == 0) return kError;
    EeEventFlag& f = flags_[id];
    f.id = id;
    f.attributes = attributes;
    f.option = option;
    f.initialPattern = f.bits = initialPattern;
    publishSnapshot();
    return static_cast<int32_t>(id);
}

int32_t EeScheduler::deleteEventFlag(uint32_t id, bool fromInterrupt) {
    auto it = flags_.find(id);
    if (it == flags_.end()) return kUnknownEventFlag;
    std::deque<uint32_t> waiters = std::move(it->second.waiters);
    flags_.erase(it);
    for (uint32_t tid : waiters)
        if (GuestThread* t = findThread(tid); t && t->wait.kind == EeWaitKind::EventFlag)
            releaseWait(*t, kObjectDeleted, fromInterrupt);
    publishSnapshot();
    return 0;
}

// Waiters are tested in queue order against the bits as they stand, so a clear made for one
// affects those behind it. With bits 0x3, a first waiter clearing pattern 0x1 leaves 0x2, and a
// second waiter for 0x1 stays blocked.
void EeScheduler::releaseSatisfiedFlagWaiters(EeEventFlag& flag, bool fromInterrupt) {
    for (auto it = flag.waiters.begin(); it != flag.waiters.end();) {
        GuestThread* t = findThread(*it);
        if (!t || t->wait.kind != EeWaitKind::EventFlag) {
            it = flag.waiters.erase(it);
            continue;
        }
        const EeWaitEventFlag w = std::get<EeWaitEventFlag>(t->wait.data);
        if (!flag_condition(w.pattern, w.mode, flag.bits)) {
            ++it;
            continue;
        }
        // The guest gets the bits that met its condition, so the store comes before the clear.
        writeGuest32(w.resultAddress, flag.bits);
        apply_flag_clear(flag, w.pattern, w.mode);
        it = flag.waiters.erase(it);
        releaseWait(*t, 0, fromInterrupt);
    }
}

int32_t EeScheduler::setEventFlag(uint32_t id, uint32_t bits, bool fromInterrupt) {
    EeEventFlag* f = findEventFlag(id);
    if (!f) return kUnknownEventFlag;
    f->bits |= bits;
    releaseSatisfiedFlagWaiters(*f, fromInterrupt);
    publishSnapshot();
    return 0;
}

int32_t EeScheduler::clearEventFlag(uint32_t id, uint32_t pattern) {
    EeEventFlag* f = findEventFlag(id);
    if (!f) return kUnknownEventFlag;
    // The pattern names the bits to keep, not those to drop: bits 0xF with pattern 0x3 become 0x3.
    // Bits can only go off here, and waiters are not tested again.
    f->bits &= pattern;
    publishSnapshot();
    return 0;
}

int32_t EeScheduler::pollEventFlag(uint32_t id, uint32_t pattern, uint32_t mode, uint32_t& bitsOut) {
    EeEventFlag* f = findEventFlag(id);
    if (!f) return kUnknownEventFlag;
    if (!flag_condition(pattern, mode, f->bits)) return kEventFlagCondition;
    // bitsOut receives the value from before the clear and stays untouched on either error return.
    bitsOut = f->bits;
    apply_flag_clear(*f, pattern, mode);
    publishSnapshot();
    return 0;
}

void EeScheduler::waitEventFlag(uint32_t id, uint32_t pattern, uint32_t mode, uint32_t resultAddress) {
    GuestThread* t = cachedCurrent();
    if (!t) return;
    R5900Context& ctx = t->activeContext();
    EeEventFlag* f = findEventFlag(id);
    if (!f) {
        ee_ctx::set_result(ctx, kUnknownEventFlag);
        return;
    }
    if (flag_condition(pattern, mode, f->bits)) {
        writeGuest32(resultAddress, f->bits);
        apply_flag_clear(*f, pattern, mode);
        ee_ctx::set_result(ctx, 0);
        publishSnapshot();
        return;
    }
    f->waiters.push_back(t->id);
    // Pattern, mode and result address travel in the wait record, because
    // releaseSatisfiedFlagWaiters must later finish what the immediate path above does at once.
    blockCurrentThread(EeWaitRecord{EeWaitKind::EventFlag, EeWaitEventFlag{id, pattern, mode, resultAddress}},
                       nullptr);
}
