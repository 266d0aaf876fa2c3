/*
 * Models the hardware counters without stepping them: a running timer stores a count and the cycle
 * it was taken at, and later values are computed from the cycles elapsed since. Guest calls arrive
 * through iop_timrman_export, which changes a timer and has recompute predict the cycles of its
 * next compare and overflow. iop_timers_next_event gives the earliest of these as a bound, and
 * iop_timers_fire_due calls the guest handlers that have come due. The state sits in the
 * IopTimerTable passed in, and a change to a running timer must refresh its predicted events or
 * they go stale.
 */
#include "iop/kernel/iop_timers.h"

#include "iop/kernel/iop_interrupts.h"
#include "iop/kernel/iop_thread_manager.h"

namespace kiro::iop {
namespace {

struct FixedTimer {
    uint32_t base;
    uint8_t sources;
    uint8_t width;
    uint16_t maxPrescale;
    uint8_t line;
};

// The position in this table is part of a timer's id, so reordering the rows changes the ids
// guests see. The second column is a bit mask of accepted clock sources: 0x0B accepts 1, 2 and 8.
constexpr FixedTimer kFixed[6] = {
    {0xBF801100, 0x0B, 16, 1, 4},  {0xBF801110, 0x0D, 16, 1, 5},    {0xBF801120, 0x01, 16, 8, 6},
    {0xBF801480, 0x05, 32, 1, 14}, {0xBF801490, 0x01, 32, 256, 15}, {0xBF8014A0, 0x01, 32, 256, 16},
};
// The timers that accept source 1 alone come first, which leaves those with further sources free
// for longer. A 16-bit request for source 1 tries index 2 before 0 and 1.
constexpr unsigned kAllocationOrder[6] = {2, 5, 4, 3, 0, 1};

constexpr int32_t kErrNoTimer = -150, kErrBadId = -151, kErrSource = -152, kErrPrescale = -153,
                  kErrBusy = -154, kErrNotSetUp = -155, kErrCounting = -156,
                  kErrMode = kernel_error::kIllegalMode;

// Compares the whole value, not single bits: whatever is neither 2 nor 4 counts at the IOP clock.
uint64_t rate_of(uint32_t source) {
    if (source == 2) return 13'500'000;
    if (source == 4) return 15'734;
    return kIopClockHz;
}

// The shift is done in 64 bits because a 32-bit timer needs 2^32, which a 32-bit value cannot
// hold.
uint64_t modulus(const IopHardTimer& t) {
    return uint64_t(1) << t.width;
}
uint32_t mask_value(const IopHardTimer& t, uint32_t value) {
    return t.width == 16 ? value & 0xFFFF : value;
}

// Rounds down, so a partly elapsed tick does not count yet. With source 2, prescale 1 and
// 73,728,100 cycles, the two whole seconds give 27,000,000 ticks and the remaining 100 cycles give
// 36. The prescale must not be zero; allocation and setup both see to that.
uint64_t ticks(const IopHardTimer& t, uint64_t from, uint64_t to) {
    if (to <= from) return 0;
    // rate * elapsed / (prescale * clock), split so that no product leaves 64 bits.
    const uint64_t elapsed = to - from, rate = rate_of(t.source),
                   divisor = uint64_t(t.prescale) * kIopClockHz;
    return elapsed / divisor * rate + elapsed % divisor * rate / divisor;
}

// The inverse of ticks, rounded up so that the count has really reached n at the predicted cycle.
// One tick of source 2 takes 2.73 cycles and yields 3; after 2 cycles ticks would still return 0.
uint64_t cycles_for(const IopHardTimer& t, uint64_t n) {
    const uint64_t rate = rate_of(t.source);
    if (rate == kIopClockHz) return n * t.prescale;
    const uint64_t scaled = n * t.prescale;
    return scaled / rate * kIopClockHz + (scaled % rate * kIopClockHz + rate - 1) / rate;
}

void reset_timer(IopHardTimer& t, const FixedTimer& fixed) {
    t = IopHardTimer{fixed.base, fixed.sources, fixed.width, fixed.maxPrescale, fixed.line};
}

// Brings the count up to now and predicts both events from there. Count and last_update move
// together, or elapsed ticks would be counted twice. An event without a handler stays at kNoEvent.
void recompute(IopHardTimer& t, uint64_t now) {
    t.compare_event = t.overflow_event = kNoEvent;
    if (!t.counting) return;
    t.count = iop_timer_current_count(t, now);
    t.last_update = now;
    if (t.compare_handler) {
        // The distance wraps with the timer's width: a 16-bit count of 0xFFF0 and a compare of
        // 0x0010 are 32 ticks apart. Equal values mean a full period, not an event right now.
        uint64_t n = (uint64_t(t.compare) - t.count) & (modulus(t) - 1);
        if (n == 0) n = modulus(t);
        const uint64_t c = cycles_for(t, n);
        t.compare_event = now + (c == 0 ? 1 : c);
    }
    if (t.overflow_handler) {
        const uint64_t c = cycles_for(t, modulus(t) - t.count);
        t.overflow_event = now + (c == 0 ? 1 : c);
    }
}

// The count is read before counting is cleared, since a stopped timer reports its stored count and
// the ticks since last_update would be lost. Mode 0 also keeps call 5 from sharing the timer.
void stop(IopHardTimer& t, uint64_t now) {
    t.count = iop_timer_current_count(t, now);
    t.last_update = now;
    t.counting = 0;
    t.mode = 0;
    t.compare_event = t.overflow_event = kNoEvent;
}

// Accepts an id only if the index, the base address and a current user all agree, so the id of a
// fully released timer fails until that timer is allocated again.
IopHardTimer* from_id(IopTimerTable& table, uint32_t id) {
    const uint32_t index = (id >> 28);
    if (index < 1 || index > 6) return nullptr;
    IopHardTimer& t = table.timers[index - 1];
    if ((id & 0x0FFFFFFF) != (t.base >> 4) || t.users == 0) return nullptr;
    return &t;
}

} // namespace

uint32_t iop_timer_id(unsigned index) {
    // Index 0 gives 0x1BF80110. The top digit is at most 6, so an id is positive as a signed
    // number and cannot be confused with an error code.
    return ((index + 1) << 28) | (kFixed[index].base >> 4);
}

uint32_t iop_timer_current_count(const IopHardTimer& t, uint64_t now) {
    if (!t.counting) return t.count;
    return uint32_t((t.count + ticks(t, t.last_update, now)) & (modulus(t) - 1));
}

void IopTimerTable::reset() {
    for (unsigned i = 0; i < 6; ++i)
        reset_timer(timers[i], kFixed[i]);
    modeFields = 0;
    firing = false;
}

// Returns false only for a call number it does not handle. A refused call still returns true, with
// the negative code in v0.
bool iop_timrman_export(IopTimerTable& table, uint32_t number, IopContext& ctx, uint64_t now,
                        detail::IopGuestExecutor& executor, bool inInterrupt) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2], a3 = ctx.gpr[reg::a3];
    auto result = [&](int64_t value) {
        ctx.gpr[reg::v0] = uint32_t(value);
        return true;
    };
    if (inInterrupt && number >= 4 && number <= 6) return result(kernel_error::kIllegalContext);
    switch (number) {
    case 4:
        for (unsigned index : kAllocationOrder) {
            IopHardTimer& t = table.timers[index];
            // The width must match exactly, while the source needs one shared bit and the prescale
            // only has to fit the timer's limit.
            if (t.users || !(t.sources & a0) || t.width != a1 || t.max_prescale < a2) continue;
            t.users = 1;
            t.source = a0;
            t.prescale = a2 ? a2 : 1;
            t.last_update = now;
            return result(iop_timer_id(index));
        }
        return result(kErrNoTimer);
    case 5:
        for (unsigned index = 0; index < 6; ++index) {
            IopHardTimer& t = table.timers[index];
            // Shares a timer that is already in use and has a nonzero mode, if the mode bits
            // selected by a3 equal a2. Each share adds a user, and call 6 resets the timer only
            // when the last one lets go.
            if (!t.users || t.mode == 0 || !(t.sources & a0) || t.width != a1 || (a3 & t.mode) != a2)
                continue;
            t.users += 1;
            return result(iop_timer_id(index));
        }
        return result(kErrNoTimer);
    case 13:
        // Eight 4-bit fields share one word, and the index wraps: a0 = 9 shifts by 36 % 32 = 4,
        // the same field as a0 = 1.
        table.modeFields = (table.modeFields & ~(0xFu << ((4 * a0) % 32))) | ((a1 & 0xF) << ((4 * a0) % 32));
        return result(0);
    case 14:
        return result((table.modeFields >> ((4 * a0) % 32)) & 0xF);
    case 3:
    case 15:
    case 18:
        return result(0);
    default:
        break;
    }
    // Unhandled numbers leave here, before the id lookup, so they are not answered with a bad-id
    // code.
    if (number < 6 || number > 24 || number == 19) return false;
    IopHardTimer* t = from_id(table, a0);
    if (!t) return result(kErrBadId);
    switch (number) {
    case 6:
        if (--t->users == 0) reset_timer(*t, kFixed[t - table.timers.data()]);
        return result(0);
    case 7:
        if (a1) {
            t->mode = a1;
            t->counting = 1;
            // Time spent stopped must not count, so the base moves to now first. Counting is
            // already set because recompute predicts nothing for a stopped timer.
            t->last_update = now;
            recompute(*t, now);
        } else {
            stop(*t, now);
        }
        return result(0);
    case 8:
    case 17:
        return result(t->mode);
    case 9:
        t->count = mask_value(*t, a1);
        // Without this, recompute would add the ticks since the old base to the count just
        // written. Call 11 leaves the base alone because there those ticks belong to the count.
        t->last_update = now;
        recompute(*t, now);
        return result(0);
    case 10:
        return result(iop_timer_current_count(*t, now));
    case 11:
        t->compare = mask_value(*t, a1);
        recompute(*t, now);
        return result(0);
    case 12:
        return result(t->compare);
    case 16:
        return result(t->line);
    case 20:
        if (t->counting) return result(kErrCounting);
        t->compare = mask_value(*t, a1);
        t->compare_handler = a2;
        t->compare_arg = a3;
        // The caller's gp is kept because the handler runs later, outside this call.
        t->compare_gp = ctx.gpr[reg::gp];
        return result(0);
    case 21:
        if (t->counting) return result(kErrCounting);
        t->overflow_handler = a1;
        t->overflow_arg = a2;
        t->overflow_gp = ctx.gpr[reg::gp];
        return result(0);
    case 22:
        if (t->counting) return result(kErrBusy);
        if (a2 != 0 && a2 != 1 && a2 != 3 && a2 != 5 && a2 != 7) return result(kErrMode);
        if (!(a1 & t->sources)) return result(kErrSource);
        if (a3 == 0 || a3 > t->max_prescale) return result(kErrPrescale);
        t->source = a1;
        t->setup_mode = a2;
        t->prescale = a3;
        t->set_up = 1;
        return result(0);
    case 23:
        if (t->counting) return result(kErrBusy);
        if (!t->set_up) return result(kErrNotSetUp);
        t->count = 0;
        t->last_update = now;
        // The top bit makes the mode nonzero even for setup mode 0, and call 5 relies on that to
        // find a running timer.
        t->mode = t->setup_mode | 0x80000000u;
        t->counting = 1;
        recompute(*t, now);
        return result(0);
    case 24:
        if (!t->counting) return result(kErrCounting);
        stop(*t, now);
        return result(0);
    default:
        return false;
    }
    (void)executor;
}

void iop_timers_fire_due(IopTimerTable& table, uint64_t now, detail::IopGuestExecutor& executor) {
    // A guest handler may lead back here while it runs; the flag stops a nested pass, and the
    // guard clears it on every way out.
    if (table.firing) return;
    table.firing = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{table.firing};
    for (IopHardTimer& t : table.timers) {
        if (!t.counting || (t.compare_event > now && t.overflow_event > now)) continue;
        // A timer gets one handler call per pass; if both events are due, compare wins.
        const bool compare = t.compare_event <= now;
        // Cleared before the call, so whatever the handler sets up through timer calls is not
        // overwritten afterwards.
        t.compare_event = t.overflow_event = kNoEvent;
        const uint32_t handler = compare ? t.compare_handler : t.overflow_handler;
        const uint32_t arg = compare ? t.compare_arg : t.overflow_arg;
        const uint32_t gp = compare ? t.compare_gp : t.overflow_gp;
        const uint32_t value = executor.callGuestWithBudget(handler, arg, 0, 0, 0, gp, kHandlerBudget);
        // The handler may have stopped or released its own timer, which must then stay stopped.
        if (!t.counting) continue;
        // A nonzero answer restarts the count from 0, and after a compare it is also the next
        // compare value: 1000 at source 1 and prescale 1 fires again 1000 cycles from now. Zero
        // stops the timer.
        if (value != 0) {
            if (compare) t.compare = mask_value(t, value);
            t.count = 0;
            t.last_update = now;
            recompute(t, now);
        } else {
            stop(t, now);
        }
    }
}

uint64_t iop_timers_next_event(const IopTimerTable& table, uint64_t limit) {
    // Idle events hold the largest 64-bit value, so they never undercut the limit, which comes
    // back unchanged when nothing is due sooner.
    uint64_t next = limit;
    for (const IopHardTimer& t : table.timers) {
        if (t.compare_event < next) next = t.compare_event;
        if (t.overflow_event < next) next = t.overflow_event;
    }
    return next;
}

} // namespace kiro::iop
