/*
 * Turns guest accesses to the timer addresses into operations on the four EeTimers. An access that
 * decodes to a timer register first runs advance(), so it sees counts that include the cycles
 * handed over so far, and the resulting interrupt bits are merged into the shared pending word. A
 * write then recomputes the shared countdown, because a new COUNT, MODE or COMP can move the next
 * event.
 */
#include "runtime/hw/ee_timer_registers.h"

#include "runtime/hw/gif_registers.h"

namespace {

constexpr uint32_t kTimerBase = 0x10000000;

enum TimerRegister { kCount, kMode, kComp, kHold };

// Timer index and register of an address, or false for the words between them.
bool decode_timer(uint32_t a, unsigned& timer, TimerRegister& reg) {
    // Each timer spans 0x800 bytes: 0x10000810 gives timer 1 and offset 0x10, its MODE.
    timer = (a - kTimerBase) >> 11;
    switch (a & 0x7FF) {
    case 0x00:
        reg = kCount;
        return true;
    case 0x10:
        reg = kMode;
        return true;
    case 0x20:
        reg = kComp;
        return true;
    case 0x30:
        reg = kHold;
        return timer < 2; // timers 2 and 3 have no HOLD
    default:
        return false;
    }
}

} // namespace

uint32_t EeTimerRegisters::read(uint32_t a) {
    unsigned index;
    TimerRegister reg;
    if (!decode_timer(a, index, reg)) return a >= 0x10000200 && a <= 0x100002FF ? 0 : store_.get(a);
    *timing_.pending_bits |= advance();
    const EeTimer& t = timers_.timers[index];
    switch (reg) {
    case kCount:
        return t.count & 0xFFFF;
    case kMode:
        return t.mode & 0xFFF;
    case kComp:
        return t.comp & 0xFFFF;
    case kHold:
        return t.hold & 0xFFFF;
    }
    return 0;
}

void EeTimerRegisters::write(uint32_t a, uint32_t v) {
    unsigned index;
    TimerRegister reg;
    if (!decode_timer(a, index, reg)) return store_.set(a, v);
    *timing_.pending_bits |= advance();
    EeTimer& t = timers_.timers[index];
    switch (reg) {
    case kCount:
        t.count = v & 0xFFFF;
        t.fraction = 0;
        break;
    case kMode: {
        // Writing 1 to EQUF or OVFF clears the flag; writing 0 keeps it.
        const uint32_t next = (v & 0x3FF) | (t.mode & 0xC00 & ~v);
        // A partial tick belongs to the clock that accumulated it, so changing the clock or CUE
        // drops it; rewriting the same values keeps it.
        if ((next ^ t.mode) & (kTimerModeClock | kTimerModeCue)) t.fraction = 0;
        t.mode = next;
        break;
    }
    case kComp:
        t.comp = v & 0xFFFF;
        break;
    case kHold:
        t.hold = v & 0xFFFF;
        break;
    }
    *timing_.countdown = timers_.cyclesUntilEvent();
}

uint32_t EeTimerRegisters::advance() {
    const uint64_t n = *timing_.cycles_to_apply;
    *timing_.cycles_to_apply = 0;
    *timing_.countdown = kNoTimerEvent;
    uint32_t bits = 0;
    // With no cycles to apply, the FIFO count in GIF_STAT stays visible.
    if (n > 0) {
        gif_.drainFifo();
        bits = timers_.advance(n);
    }
    *timing_.countdown = timers_.cyclesUntilEvent();
    return bits;
}

void EeTimerRegisters::reset() {
    timers_.reset();
    *timing_.pending_bits = 0;
    *timing_.cycles_to_apply = 0;
    *timing_.countdown = kNoTimerEvent;
}
