/*
 * Keeps the six root counters and two internal ticks up to date from elapsed cycles, raises their
 * interrupts and works out when the next one is due. IopCounterSync brings a count up to
 * iopRegs.cycle; IopCountersUpdate then tests overflow and target, and IopCounterScheduleNext
 * turns the distance left into the shared iopCounterNextDelta, measured from iopCounterNextStart.
 * Blank edges open and close the gates of counters 0, 1 and 3. The gate routines must run before
 * the blank flag changes, because the sync inside them judges the time before the edge.
 */
#include "core/iop/counters/IopCounters.h"

#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <cstring>

IopCounter iopCounters[kIopCounters];
u64 iopCounterNextStart = 0;
s32 iopCounterNextDelta = 0;
bool iopHBlankActive = false, iopVBlankActive = false;
IopCounterNeighbours iopCounterNeighbours;

namespace {
constexpr u32 kInterrupts[6] = {0x10, 0x20, 0x40, 0x4000, 0x8000, 0x10000};
constexpr u32 kTargetReached = 0x800, kOverflowReached = 0x1000;
// Bit 0x400 works upside down: while it is set no request is standing, and fire needs it set to
// raise one. Bit 0x8000 is internal and cannot be set by a guest write.
constexpr u32 kModeNoRequest = 0x400, kModeStopped = 0x8000;

// The gate value in bits 1-2 matters when bit 0 is set. For counters 2, 4 and 5 an odd value runs
// and an even one holds, so mode 3 counts and mode 1 does not. For the others gate 0 pauses during
// the blank, gate 2 runs during it alone, and gates 1 and 3 run throughout.
bool counting(int i) {
    const IopCounter& c = iopCounters[i];
    if (c.mode & kModeStopped) return false;
    if (!(c.mode & 1)) return true;
    const u32 g = (c.mode >> 1) & 3;
    if (i == 2 || i == 4 || i == 5) return (g & 1) != 0;
    const bool blank = i == 0 ? iopHBlankActive : iopVBlankActive;
    return (g != 0 || !blank) && !(g == 2 && !blank);
}

u64 cap_of(int i) {
    return i < 3 ? 0xFFFF : 0xFFFFFFFF;
}

// cycle AND (-rate), as the console's emulator aligns a start cycle (exact for the power-of-two rates).
u64 align_down(u64 cycle, u32 rate) {
    return cycle & (0 - static_cast<u64>(rate));
}

// A one-shot counter interrupts if the reason's flag is still clear, so its second hit is silent
// until the flags are cleared. With repeat and toggle the request bit flips at each hit, which
// gives an interrupt at every second one. Plain repeat clears the bit, and IopCounterSync sets it
// again before the next hit.
void fire(int i, u32 reason) {
    IopCounter& c = iopCounters[i];
    bool r = c.repeat != 0;
    if (c.mode & kModeNoRequest) {
        if ((c.mode & reason) == 0 || r) {
            IopHwWrite32(kIopIStat, IopHwRead32(kIopIStat) | c.interrupt);
            IopTestInterrupt();
        }
        r = r || c.toggle;
    }
    if (r) {
        if (c.toggle)
            c.mode ^= kModeNoRequest;
        else
            c.mode &= ~kModeNoRequest;
    }
    c.mode |= reason;
}

// Steps 2a-2c of the update: overflow, then target.
void check_limits(int i) {
    IopCounter& c = iopCounters[i];
    const u64 cap = cap_of(i);
    // The count wraps by cap + 1, so a 16-bit count of 0x10002 goes on from 2. Masking the target
    // drops kIopCounterPassed and arms it again, and a count that has already wrapped past a low
    // target hits it in this same call.
    if (c.count > cap) {
        if (c.mode & 0x20)
            fire(i, kOverflowReached);
        else
            c.mode |= kOverflowReached;
        c.count -= cap + 1;
        c.target &= cap;
        if (c.count < c.target) return;
    } else if (c.count < c.target) {
        return;
    }
    if (c.mode & 0x10)
        fire(i, kTargetReached);
    else
        c.mode |= kTargetReached;
    // Mode bit 3 restarts the count at the target and keeps the excess: 103 against a target of
    // 100 goes on from 3. Without it the passed bit lifts the target out of reach until the next
    // wrap.
    if (c.mode & 8)
        c.count -= c.target;
    else
        c.target |= kIopCounterPassed;
}

// Gate 2 leaves its stopped state here and starts from zero. Gate 0 collects the counts earned up
// to the edge, while the sync still sees it running.
void gate_start(int i) {
    IopCounter& c = iopCounters[i];
    if (!(c.mode & 1)) return;
    const u32 g = (c.mode >> 1) & 3;
    if (g == 2) {
        IopCounterSync(i);
        c.mode &= ~kModeStopped;
        c.count = 0;
        c.target &= ~kIopCounterPassed;
    } else if (g == 0) {
        IopCounterSync(i);
        c.count &= cap_of(i);
        c.startCycle = align_down(iopRegs.cycle, c.rate);
    }
}

// Gate 0 restarts its clock here so that the blank's cycles are not counted. Gate 3 is released by
// its first blank end and then runs freely; gates 1 and 2 return to zero.
void gate_end(int i) {
    IopCounter& c = iopCounters[i];
    if (!(c.mode & 1)) return;
    const u32 g = (c.mode >> 1) & 3;
    if (g == 0) {
        c.startCycle = align_down(iopRegs.cycle, c.rate);
    } else if (g == 3) {
        if (c.mode & kModeStopped) {
            c.startCycle = align_down(iopRegs.cycle, c.rate);
            c.mode &= ~kModeStopped;
        }
    } else {
        IopCounterSync(i);
        c.count = 0;
        c.target &= ~kIopCounterPassed;
    }
}

void mode_common(int i, u32 v) {
    IopCounter& c = iopCounters[i];
    const u32 o = c.mode;
    const u8 new_repeat = (v >> 6) & 1, new_toggle = (v >> 7) & 1;
    c.mode = (v & 0x63FF) | (o & 0x1C00);
    // If the old mode has both a reached flag and an interrupt enable, the flags and the active
    // repeat and toggle stay until IopCounterModeRead adopts the new bits. Otherwise the flags are
    // cleared and the new settings apply at once.
    if (!((o & 0x1800) && (o & 0x30))) {
        c.mode = (v & 0x63FF) | kModeNoRequest;
        if (new_repeat != c.repeat || new_toggle != c.toggle)
            LogDevWarning("Write to psxCounter[%d] mode old repeat %d new %d old toggle %d new %d", i, c.repeat,
                          new_repeat, c.toggle, new_toggle);
        c.repeat = new_repeat;
        c.toggle = new_toggle;
    } else if (new_repeat != c.repeat || new_toggle != c.toggle) {
        LogDevWarning("Write to psxCounter[%d] mode old repeat %d new %d old toggle %d new %d", i, c.repeat,
                      new_repeat, c.toggle, new_toggle);
    }
}

// Holds gates 2 and 3 until their edge: gate_start releases 2 and gate_end releases 3. Those run
// for counters 0, 1 and 3, so another counter would stay held.
void stopped_rule(IopCounter& c) {
    if ((c.mode & 1) && (c.mode & 4)) c.mode |= kModeStopped;
}

u32 counters_next_start() {
    return static_cast<u32>(iopCounterNextStart);
}
s32 counters_next_delta() {
    return iopCounterNextDelta;
}
} // namespace

void IopCountersInit() {
    std::memset(iopCounters, 0, sizeof iopCounters);
    for (int i = 0; i < 6; ++i) {
        iopCounters[i].rate = 1;
        iopCounters[i].mode = kModeNoRequest;
        // Count and target are both 0, which would be a hit at once; the passed bit prevents it.
        iopCounters[i].target = kIopCounterPassed;
        iopCounters[i].interrupt = kInterrupts[i];
    }
    iopCounters[6].rate = 768;
    iopCounters[6].deltaCycles = 768;
    iopCounters[6].mode = 8;
    iopCounters[7].rate = iopClockHz / 1000;
    iopCounters[7].deltaCycles = static_cast<s32>(iopClockHz / 1000);
    iopCounters[7].mode = 8;
    for (IopCounter& c : iopCounters) c.startCycle = iopRegs.cycle;
    iopCounterNextDelta = 1;
    iopCounterNextStart = iopRegs.cycle;
    iopHBlankActive = iopVBlankActive = false;
    iopNeighbours.counters_next_start = counters_next_start;
    iopNeighbours.counters_next_delta = counters_next_delta;
    iopNeighbours.counters_update = IopCountersUpdate;
}

// Moves startCycle on by whole ticks, so a part tick carries over: 20 cycles at rate 8 add 2 and
// leave 4. Limits are not tested here, so a count can stand above its cap until the next update.
void IopCounterSync(int i) {
    IopCounter& c = iopCounters[i];
    if (c.repeat && !c.toggle) c.mode |= kModeNoRequest;
    if (counting(i) && c.rate != kIopCounterHBlankRate) {
        const u32 n = static_cast<u32>((iopRegs.cycle - c.startCycle) / c.rate);
        if (n > 0) {
            c.count += n;
            c.startCycle = align_down(c.startCycle + static_cast<u64>(c.rate) * n, c.rate);
        }
        return;
    }
    // Paused time must not be counted later, so the start follows the present cycle.
    if ((c.mode & 7) == 5) c.count = 0;
    c.startCycle = iopRegs.cycle;
}

void IopCountersUpdate() {
    iopCounterNextDelta = 0x7FFFFFFF;
    iopCounterNextStart = iopRegs.cycle;
    for (int i = 0; i < 6; ++i) {
        IopCounterSync(i);
        if (iopCounters[i].rate == kIopCounterHBlankRate || !counting(i)) continue;
        check_limits(i);
    }
    IopCounter& spu = iopCounters[6];
    const u32 s = iopCounterNeighbours.spu2_cycle ? iopCounterNeighbours.spu2_cycle() : static_cast<u32>(spu.startCycle);
    // Aligns the tick to the SPU2's position, read before it catches up. If the SPU2 is 1,000
    // cycles behind, the start lies 232 cycles back.
    spu.startCycle = iopRegs.cycle - (static_cast<u32>(static_cast<u32>(iopRegs.cycle) - s) % 768);
    spu.deltaCycles = static_cast<s32>(spu.rate);
    if (iopCounterNeighbours.spu2_catch_up) iopCounterNeighbours.spu2_catch_up();
    iopCounterNextDelta = spu.deltaCycles;
    if (iopCounterNeighbours.dev9_periodic) iopCounterNeighbours.dev9_periodic(1);
    IopCounter& ms = iopCounters[7];
    const s32 e = static_cast<s32>(iopRegs.cycle - ms.startCycle);
    s32 remaining;
    if (ms.deltaCycles - e > 0) {
        remaining = ms.deltaCycles - e;
    } else {
        if (iopCounterNeighbours.usb_periodic) iopCounterNeighbours.usb_periodic(e);
        // Adds whole periods and keeps the remainder, so the tick does not drift: at a rate of
        // 1,000 with 2,300 elapsed the start moves by 2,000, while USB is told all 2,300.
        ms.startCycle += static_cast<u64>(e - e % static_cast<s32>(ms.rate));
        remaining = ms.deltaCycles;
        ms.deltaCycles = static_cast<s32>(ms.rate);
    }
    if (remaining < iopCounterNextDelta) iopCounterNextDelta = remaining;
    for (int i = 0; i < 6; ++i) IopCounterScheduleNext(i);
}

void IopCounterScheduleNext(int i) {
    const IopCounter& c = iopCounters[i];
    if (c.rate == kIopCounterHBlankRate || !counting(i)) return;
    const u64 cap = i < 3 ? 0x10000 : 0x100000000;
    // A count beyond its limit would make the unsigned distances below wrap, so a short fixed
    // delta is used instead.
    if (c.count > cap || c.count > c.target) {
        iopCounterNextDelta = 4;
        return;
    }
    const u64 e = static_cast<u32>(static_cast<u32>(iopRegs.cycle) - static_cast<u32>(c.startCycle));
    const u64 base = iopRegs.cycle - iopCounterNextStart;
    auto fold = [&](u64 d) {
        if (d < static_cast<u64>(static_cast<s64>(iopCounterNextDelta))) {
            iopCounterNextDelta = static_cast<s32>(d);
            IopSetNextEvent(static_cast<u32>(iopCounterNextStart), static_cast<s32>(d));
        }
    };
    // Distances are turned into deltas from iopCounterNextStart. With that at 1000, the present
    // cycle 1203, a start of 1200, rate 8 and 10 counts to go, the result is 203 + 80 - 3 = 280,
    // which is cycle 1280.
    fold(base + (cap - c.count) * c.rate - e);
    if (c.target & kIopCounterPassed) return;
    fold(base + (c.target - c.count) * c.rate - e);
}

namespace {
void write_count(int i, u32 value, u64 width_mask) {
    IopCounter& c = iopCounters[i];
    IopCounterSync(i);
    c.count = value;
    c.target &= width_mask;
    // Equality is not a pass here, though it is in write_target: writing count 50 against target
    // 50 can still hit, but writing target 50 at count 50 waits for the overflow.
    if (c.target < c.count) c.target |= kIopCounterPassed;
    IopCounterScheduleNext(i);
}
void write_target(int i, u64 value) {
    IopCounter& c = iopCounters[i];
    c.target = value;
    IopCounterSync(i);
    if (c.count >= c.target) c.target |= kIopCounterPassed;
    IopCounterScheduleNext(i);
}
} // namespace

void IopCounterWriteCount16(int i, u32 value) {
    write_count(i, value & 0xFFFF, 0xFFFF);
}
void IopCounterWriteCount32(int i, u32 value) {
    write_count(i, value, 0xFFFFFFFF);
}
void IopCounterWriteTarget16(int i, u32 value) {
    write_target(i, value & 0xFFFF);
}
void IopCounterWriteTarget32(int i, u64 value) {
    write_target(i, value & 0xFFFFFFFF);
}

void IopCounterWriteMode16(int i, u32 value) {
    IopCounter& c = iopCounters[i];
    mode_common(i, value);
    if (i == 2) {
        c.rate = (c.mode & 0x200) ? 8 : 1;
    } else {
        c.rate = 1;
        if (c.mode & 0x100) {
            if (i == 0) {
                c.rate = 3;
                LogWarning("PSX Pixel clock set to time 0, sync may be incorrect");
            } else {
                c.rate = kIopCounterHBlankRate;
            }
        }
        stopped_rule(c);
    }
    c.count = 0;
    c.startCycle = align_down(iopRegs.cycle, c.rate);
    // Masking to the counter's width also removes the passed bit, so the target can hit again from
    // zero.
    c.target &= 0xFFFF;
    IopCounterScheduleNext(i);
}

void IopCounterWriteMode32(int i, u32 value) {
    IopCounter& c = iopCounters[i];
    mode_common(i, value);
    if (i == 3) {
        c.rate = (c.mode & 0x100) ? kIopCounterHBlankRate : 1;
        stopped_rule(c);
    } else {
        static constexpr u32 kPrescale[4] = {1, 8, 16, 256};
        c.rate = kPrescale[(c.mode >> 13) & 3];
    }
    c.count = 0;
    c.startCycle = align_down(iopRegs.cycle, c.rate);
    c.target &= 0xFFFFFFFF;
    IopCounterScheduleNext(i);
}

u16 IopCounterReadCount16(int i) {
    IopCounterSync(i);
    // The cast wraps a count whose overflow is still unprocessed: 0x10005 reads as 5.
    return static_cast<u16>(iopCounters[i].count);
}
u32 IopCounterReadCount32(int i) {
    IopCounterSync(i);
    return static_cast<u32>(iopCounters[i].count);
}

// Clears the reached flags and re-arms the request, so a caller must copy the mode first.
void IopCounterModeRead(int i) {
    IopCounter& c = iopCounters[i];
    c.mode = (c.mode & ~0x1C00u) | kModeNoRequest;
    c.repeat = (c.mode >> 6) & 1;
    c.toggle = (c.mode >> 7) & 1;
}

void IopCountersHBlankStart() {
    // Counted and tested here because both IopCounterSync and the update pass over counters with
    // this rate.
    for (int i : {1, 3}) {
        if (iopCounters[i].rate == kIopCounterHBlankRate && counting(i)) {
            iopCounters[i].count += 1;
            check_limits(i);
        }
    }
    gate_start(0);
    iopHBlankActive = true;
    IopCounterScheduleNext(0);
}

void IopCountersHBlankEnd() {
    gate_end(0);
    iopHBlankActive = false;
    IopCounterScheduleNext(0);
}

void IopCountersVBlankStart() {
    if (iopCounterNeighbours.cdvd_field) iopCounterNeighbours.cdvd_field();
    IopHwWrite32(kIopIStat, IopHwRead32(kIopIStat) | 1);
    IopTestInterrupt();
    gate_start(1);
    gate_start(3);
    iopVBlankActive = true;
    IopCounterScheduleNext(1);
    IopCounterScheduleNext(3);
}

void IopCountersVBlankEnd() {
    IopHwWrite32(kIopIStat, IopHwRead32(kIopIStat) | (1u << 11));
    IopTestInterrupt();
    gate_end(1);
    gate_end(3);
    iopVBlankActive = false;
    IopCounterScheduleNext(1);
    IopCounterScheduleNext(3);
}

void IopCountersFreeze(u8* out) {
    std::memcpy(out, iopCounters, sizeof iopCounters);
    out += sizeof iopCounters;
    std::memcpy(out, &iopCounterNextDelta, 4);
    std::memcpy(out + 4, &iopCounterNextStart, 8);
    out[12] = iopHBlankActive;
    out[13] = iopVBlankActive;
}

bool IopCountersDefrost(const u8* in, size_t size) {
    if (size != kIopCountersFreezeSize) return false;
    // A rate of 0 could never be the counters' state and would divide by zero.
    for (int i = 0; i < kIopCounters; ++i) {
        u32 rate;
        // Checked in the incoming block before the first copy, so a rejected block leaves the
        // running counters untouched.
        std::memcpy(&rate, in + i * sizeof(IopCounter) + offsetof(IopCounter, rate), 4);
        if (rate == 0) return false;
    }
    std::memcpy(iopCounters, in, sizeof iopCounters);
    in += sizeof iopCounters;
    std::memcpy(&iopCounterNextDelta, in, 4);
    std::memcpy(&iopCounterNextStart, in + 4, 8);
    iopHBlankActive = in[12] != 0;
    iopVBlankActive = in[13] != 0;
    // Recomputes the schedule from iopRegs.cycle, so that cycle must be restored before this call.
    IopCountersUpdate();
    return true;
}
