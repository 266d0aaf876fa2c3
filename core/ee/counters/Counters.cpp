/*
 * Runs the EE's four timers and the hsync and vsync phases from cpuRegs.cycle. Nothing ticks per
 * cycle: CountersUpdate closes sync phases that are over and adds the counts elapsed since a
 * timer's startCycle, then CountersScheduleNext finds how many cycles remain until the next event.
 * Phase ends raise interrupts, work the timers' gates and call the hooks in countersNeighbours.
 * Reading a count, or writing a count, mode or target, also brings that timer up to date between
 * updates. CountersReset must come first, as it sets nonzero rates and registers the update with
 * the event code.
 */
#include "core/ee/counters/Counters.h"

#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"

#include <cstring>

EeCounter counters[4];
SyncCounter hsyncCounter, vsyncCounter;
VSyncTimings vSyncInfo;
u32 frameCount = 0;
u64 nextCounterStart = 0;
s32 nextCounterDelta = 0;
u32 gsVideoMode = GsVideoUninitialized;
u8 gsInterlaced = 0;
CountersSettings countersSettings;
FmvActivity fmvActivity;
CountersNeighbours countersNeighbours;

namespace {
using namespace CounterMode;

constexpr u32 kTimerPage = 0x10000000, kTimerPagesMask = 0xFFFFE000;
constexpr u32 kRegCount = 0x00, kRegMode = 0x10, kRegComp = 0x20, kRegHold = 0x30;
constexpr u32 kSmode1 = 0x10, kCsr = 0x1000, kImr = 0x1010;
constexpr u32 kSmode1Sint = 1u << 17, kCsrHsint = 1u << 2, kCsrVsint = 1u << 3, kCsrField = 1u << 13;
constexpr u32 kImrHsMask = 1u << 10, kImrVsMask = 1u << 11;
constexpr u32 kIntcGs = 0, kIntcVblankStart = 2, kIntcVblankEnd = 3;
// About 0.2 s without decode activity ends an FMV.
constexpr u64 kFmvIdleCycles = 60'000'001;

bool g_fmv_seen = false;

// Compares the low 32 bits as a signed distance, which stays right across a wrap: 0x100000005
// against 0xFFFFFFFB gives 10. The two must lie less than 2^31 cycles apart.
s32 low_diff(u64 a, u64 b) {
    return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b));
}

u32 gs32(u32 offset) {
    u32 v;
    std::memcpy(&v, MemoryGsPrivileged() + offset, sizeof v);
    return v;
}
void set_gs32(u32 offset, u32 v) {
    std::memcpy(MemoryGsPrivileged() + offset, &v, sizeof v);
}
bool sync_interrupts_off() {
    return (gs32(kSmode1) & kSmode1Sint) != 0;
}
bool interlaced_by_registers() {
    u32 syncv;
    std::memcpy(&syncv, MemoryGsPrivileged() + 0x60, sizeof syncv);
    return (syncv & 1) && ((gs32(kSmode1) >> 13) & 3) != 0;
}

u32 clock_source(const EeCounter& c) {
    return c.mode & ClockSourceMask;
}
u32 gate_mode(const EeCounter& c) {
    return (c.mode >> GateModeShift) & 3;
}
bool clocked_by_hblank(const EeCounter& c) {
    return clock_source(c) == ClockHblank;
}
// For the power-of-two bus rates this rounds a cycle down to a count boundary: with rate 32, cycle
// 100 becomes 96.
u64 rate_mask(const EeCounter& c) {
    return 0 - static_cast<u64>(c.rate);
}

// Gate mode 0 holds the timer during the blank of its gate source. The other gate modes count
// throughout and merely reset at the edges.
bool may_count(const EeCounter& c) {
    if (!(c.mode & CountEnable)) return false;
    if (!(c.mode & GateEnable)) return true;
    if (c.mode & GateSource) return gate_mode(c) != 0 || vsyncCounter.mode == VRender;
    return gate_mode(c) != 0 || hsyncCounter.mode == HRender;
}
// For scheduling, a timer clocked by hblank under an hblank gate never counts.
bool may_count_scheduled(const EeCounter& c) {
    if (clocked_by_hblank(c) && (c.mode & GateEnable) && !(c.mode & GateSource)) return false;
    return may_count(c);
}

u64 ticks_since_start(const EeCounter& c) {
    return (cpuRegs.cycle - c.startCycle) / c.rate;
}

// Advances startCycle by the whole counts elapsed; counts them when counting is on.
void catch_up(EeCounter& c, bool count) {
    // Timers clocked by hblank gain their counts in hsync_phase_end, so here the start just
    // follows the clock.
    if (clocked_by_hblank(c)) {
        c.startCycle = cpuRegs.cycle;
        return;
    }
    // The remainder is kept for the next call: rate 32, start 96 and cycle 200 give 3 counts and a
    // new start of 192, with 8 cycles still to be counted.
    const u64 ticks = ticks_since_start(c);
    c.startCycle = (c.startCycle + c.rate * ticks) & rate_mask(c);
    // The start has moved on even if the timer may not count, so time spent stopped or gated is
    // not added later.
    if (count && may_count(c)) c.count += static_cast<u32>(ticks);
}

// Overflow is tested first because it takes the future mark off the target, which lets the target
// match again in the new round. A Reached flag that is already set holds back further interrupts
// until the game clears it through the mode register.
void test_overflow_and_target(EeCounter& c) {
    if (c.count > 0xFFFF) {
        if ((c.mode & OverflowInterrupt) && !(c.mode & OverflowReached)) {
            c.mode |= OverflowReached;
            IntcRaiseIrq(c.interrupt);
        }
        c.count -= 0x10000;
        c.target &= 0xFFFF;
    }
    if (c.count >= c.target) {
        if ((c.mode & TargetInterrupt) && !(c.mode & TargetReached)) {
            c.mode |= TargetReached;
            IntcRaiseIrq(c.interrupt);
        }
        // With ZeroReturn the excess is kept, so a count of 105 against a target of 100 goes on
        // from 5. Otherwise the target is marked as passed, so that it does not match again before
        // the overflow.
        if (c.mode & ZeroReturn)
            c.count -= c.target;
        else
            c.target |= kCounterFutureTarget;
    }
}

// Pulls the next event forward if this timer is due before it, and never pushes it back. Timers
// whose wrap or match has no effect ask for no event, and hblank timers are tested at the hsync
// phase instead.
void schedule_counter(const EeCounter& c) {
    if (!may_count_scheduled(c) || !(c.mode & (ZeroReturn | TargetInterrupt | OverflowInterrupt)) ||
        clocked_by_hblank(c))
        return;
    // The timer is already past its overflow or target, so an update is wanted almost at once.
    if (c.count > 0x10000 || c.count > c.target) {
        nextCounterDelta = 4;
        return;
    }
    // 32-bit arithmetic, as the scheduler compares.
    const u32 since = static_cast<u32>(c.startCycle - nextCounterStart);
    // Counts from nextCounterStart, like the delta it is compared with. A start 8 cycles earlier,
    // a count of 0xFFFE and rate 32 give -8 + 64 = 56 cycles.
    const s32 overflow = static_cast<s32>(since + (0x10000 - c.count) * c.rate);
    if (overflow < nextCounterDelta) {
        nextCounterDelta = overflow;
        EeSetNextEvent(nextCounterStart, nextCounterDelta);
    }
    // A marked target cannot match before the overflow, which is scheduled above.
    if (c.target & kCounterFutureTarget) return;
    const s32 target = static_cast<s32>(since + (c.target - c.count) * c.rate);
    if (target < nextCounterDelta) {
        nextCounterDelta = target;
        EeSetNextEvent(nextCounterStart, nextCounterDelta);
    }
}

// Starts from the cycle at which the phase really ended rather than the current one, so a late
// update costs the timer no counts.
void reset_on_gate(EeCounter& c, u64 sync_start) {
    c.count = 0;
    c.target &= 0xFFFF;
    c.startCycle = sync_start & rate_mask(c);
}

bool gated_by(const EeCounter& c, bool vblank) {
    if (!(c.mode & GateEnable)) return false;
    return ((c.mode & GateSource) != 0) == vblank;
}

// Gate modes 1 and 3 reset at the start of the blank, 2 and 3 at its end, and 0 holds the count in
// between.
void gate_start(bool vblank, u64 sync_start) {
    for (EeCounter& c : counters) {
        if (!gated_by(c, vblank)) continue;
        switch (gate_mode(c)) {
        case 1:
        case 3:
            reset_on_gate(c, sync_start);
            break;
        case 0:
            // The gate was open until now: count what elapsed, then hold.
            if (!clocked_by_hblank(c) && (c.mode & CountEnable)) c.count += static_cast<u32>(ticks_since_start(c));
            // Must follow the count above, which still needs the old start.
            c.startCycle = sync_start & rate_mask(c);
            break;
        default:
            break;
        }
    }
}

void gate_end(bool vblank, u64 sync_start) {
    for (EeCounter& c : counters) {
        if (!gated_by(c, vblank)) continue;
        switch (gate_mode(c)) {
        case 2:
        case 3:
            reset_on_gate(c, sync_start);
            break;
        case 0:
            // Restarting at the end of the blank leaves the held time out of the count.
            c.startCycle = sync_start & rate_mask(c);
            break;
        default:
            break;
        }
    }
}

void call(void (*f)()) {
    if (f) f();
}

// Acts on changes alone: the neighbours are told once when an FMV begins and once when it ends,
// not on each frame between.
void fmv_detect() {
    bool now = g_fmv_seen;
    if (fmvActivity.start_pending) {
        LogDev("FMV started");
        fmvActivity.start_pending = false;
        now = true;
    } else if (fmvActivity.active && cpuRegs.cycle - fmvActivity.last_decode_cycle >= kFmvIdleCycles) {
        LogDev("FMV ended");
        fmvActivity.active = false;
        now = false;
    }
    if (now == g_fmv_seen) return;
    g_fmv_seen = now;
    const CountersSettings& s = countersSettings;
    // A value outside 1 to 4 leaves the aspect ratio untouched.
    if (s.fmv_aspect_ratio_switch >= 1 && s.fmv_aspect_ratio_switch <= 4 && countersNeighbours.set_aspect_ratio)
        countersNeighbours.set_aspect_ratio(now ? s.fmv_aspect_ratio_switch : s.aspect_ratio);
    if (s.software_renderer_fmv_hack && s.renderer != 11 && s.renderer != 13) {
        LogDevWarning("FMV Switch");
        if (countersNeighbours.set_software_rendering)
            countersNeighbours.set_software_rendering(now, now ? 8 : s.deinterlace_mode);
    }
}

// Sets a CSR event bit once and raises the GS interrupt unless IMR masks it.
void gs_event(u32 csr_bit, u32 imr_mask) {
    const u32 csr = gs32(kCsr);
    // While the game has not cleared the bit, a further event raises no second interrupt. A masked
    // event still sets the bit, so it can be polled.
    if (csr & csr_bit) return;
    set_gs32(kCsr, csr | csr_bit);
    if (!(gs32(kImr) & imr_mask)) IntcRaiseIrq(kIntcGs);
}

bool needs_timing_refresh() {
    return countersNeighbours.needs_timing_refresh && countersNeighbours.needs_timing_refresh();
}

// Steps through VRender, GSBlank and VBlank, one phase per call. A set SINT bit suppresses the
// interrupts, gates and IOP hooks, but the phases and frameCount move on regardless.
void vsync_phase_end() {
    const bool sint_off = sync_interrupts_off();
    switch (vsyncCounter.mode) {
    case VRender:
        vsyncCounter.startCycle += vSyncInfo.render;
        // gsBlank and the later blank target are both measured from this start, as the GSBlank
        // step does not move startCycle. A frame therefore lasts render + blank cycles.
        vsyncCounter.cycleTarget = vSyncInfo.gsBlank;
        fmv_detect();
        call(countersNeighbours.vsync_frame);
        // When the timings are about to change, the frame is not paced by the old ones.
        if (!needs_timing_refresh()) call(countersNeighbours.limit_frame);
        call(countersNeighbours.gs_vsync);
        call(countersNeighbours.per_frame_host_hook);
        call(countersNeighbours.memory_card_ticks);
        if (!sint_off) {
            IntcRaiseIrq(kIntcVblankStart);
            // Runs while the mode is still VRender; once it changes, may_count reports timers with
            // a mode 0 vblank gate as held.
            gate_start(true, vsyncCounter.startCycle);
            call(countersNeighbours.iop_vblank_start);
        }
        if (needs_timing_refresh() && Cpu) Cpu->ExitExecution();
        vsyncCounter.mode = GSBlank;
        hsyncCounter.cycleTarget += vSyncInfo.hSyncError;
        break;
    case GSBlank:
        if (!sint_off) {
            const u32 csr = gs32(kCsr);
            // The field bit alternates from frame to frame in interlaced modes and is held at 1
            // otherwise.
            set_gs32(kCsr, interlaced_by_registers() ? csr ^ kCsrField : csr | kCsrField);
            gs_event(kCsrVsint, kImrVsMask);
        }
        vsyncCounter.mode = VBlank;
        vsyncCounter.cycleTarget = vSyncInfo.blank;
        break;
    default:
        vsyncCounter.startCycle += vSyncInfo.blank;
        frameCount++;
        vsyncCounter.cycleTarget = vSyncInfo.render;
        if (!sint_off) {
            IntcRaiseIrq(kIntcVblankEnd);
            call(countersNeighbours.iop_vblank_end);
            gate_end(true, vsyncCounter.startCycle);
        }
        vsyncCounter.mode = VRender;
        break;
    }
}

// The two halves of a scanline. The start advances by the phase length and not to the current
// cycle, so a late call does not make the lines drift.
void hsync_phase_end() {
    const bool sint_off = sync_interrupts_off();
    if (hsyncCounter.mode == HRender) {
        hsyncCounter.startCycle += vSyncInfo.hRender;
        hsyncCounter.cycleTarget = vSyncInfo.hBlank;
        if (!sint_off) {
            gs_event(kCsrHsint, kImrHsMask);
            // Hblank-clocked timers take one count per line here, at the start of the blank. A
            // timer that is also gated by hblank is passed over, and one gated by vblank counts if
            // may_count allows it.
            for (EeCounter& c : counters) {
                if (!clocked_by_hblank(c) || !(c.mode & CountEnable)) continue;
                if (c.mode & GateEnable) {
                    if (!(c.mode & GateSource) || !may_count(c)) continue;
                }
                c.count++;
                test_overflow_and_target(c);
            }
            gate_start(false, hsyncCounter.startCycle);
            call(countersNeighbours.iop_hblank_start);
        }
        hsyncCounter.mode = HBlank;
    } else {
        hsyncCounter.startCycle += vSyncInfo.hBlank;
        hsyncCounter.cycleTarget = vSyncInfo.hRender;
        if (!sint_off) {
            gate_end(false, hsyncCounter.startCycle);
            call(countersNeighbours.iop_hblank_end);
        }
        hsyncCounter.mode = HRender;
    }
}

bool phase_over(const SyncCounter& s) {
    return low_diff(cpuRegs.cycle, s.startCycle) >= static_cast<s32>(s.cycleTarget);
}

// Negative when the phase is overdue; CountersScheduleNext turns that into an immediate event.
s32 cycles_left(const SyncCounter& s) {
    return low_diff(s.startCycle + s.cycleTarget, cpuRegs.cycle);
}

// Covers 0x10000000 to 0x10001FFF, with the timers 0x800 apart: 0x10001010 is timer 2, register
// 0x10. Other addresses give -1.
int timer_at(u32 address) {
    if ((address & kTimerPagesMask) != kTimerPage) return -1;
    return static_cast<int>((address >> 11) & 3);
}

} // namespace

void CountersNoteVideoDecode() {
    FmvActivity& f = fmvActivity;
    // Starting from 0, six calls raise decode_count to 6 and the seventh marks the FMV active, so
    // a few isolated decodes do not count as one. fmv_detect picks up start_pending at the next
    // vsync.
    if (f.decode_count > 5) {
        if (!f.active) f.active = f.start_pending = true;
        f.decode_count = 0;
    } else {
        f.decode_count++;
    }
    f.last_decode_cycle = cpuRegs.cycle;
}

// Starts from the nearer sync phase end, then lets each timer shorten the delta. nextCounterStart
// must be set first, because schedule_counter measures from it.
void CountersScheduleNext() {
    nextCounterStart = cpuRegs.cycle;
    const s32 h = cycles_left(hsyncCounter), v = cycles_left(vsyncCounter);
    nextCounterDelta = h < v ? h : v;
    for (const EeCounter& c : counters) schedule_counter(c);
    if (nextCounterDelta < 0) nextCounterDelta = 0;
    EeSetNextEvent(nextCounterStart, nextCounterDelta);
}

void CountersReset() {
    frameCount = 0;
    std::memset(counters, 0, sizeof counters);
    // The sync counters below take their first targets from these timings, so this has to come
    // before them.
    vSyncInfo = VSyncTimings{};
    for (u32 i = 0; i < 4; i++) {
        // The memset left the rates at 0, and ticks_since_start divides by them.
        counters[i].rate = 2;
        counters[i].target = 0xFFFF;
        counters[i].interrupt = 9 + i;
        counters[i].startCycle = cpuRegs.cycle;
    }
    gsVideoMode = GsVideoUninitialized;
    gsInterlaced = countersNeighbours.fast_boot_in_progress && countersNeighbours.fast_boot_in_progress() ? 1 : 0;
    g_fmv_seen = false;
    hsyncCounter = SyncCounter{HRender, cpuRegs.cycle, vSyncInfo.hRender};
    vsyncCounter = SyncCounter{VRender, cpuRegs.cycle, vSyncInfo.render};
    // The event code gets pointers to these variables, so later changes to them are visible there
    // without another call.
    eeEventNeighbours.counters_next_start = &nextCounterStart;
    eeEventNeighbours.counters_next_delta = &nextCounterDelta;
    eeEventNeighbours.counters_update = CountersUpdate;
    CountersScheduleNext();
}

// Closes at most one phase of each kind per call. If more are overdue, the schedule comes out as 0
// and the next call goes on with them.
void CountersUpdate() {
    // Goes before hsync, so that an hblank-clocked timer gated by vblank sees the new vsync mode
    // when both phases end together.
    if (phase_over(vsyncCounter)) vsync_phase_end();
    if (phase_over(hsyncCounter)) hsync_phase_end();
    for (EeCounter& c : counters) {
        // Follows the phase ends, whose gate handling may have reset the count or moved the start.
        catch_up(c, true);
        if (may_count(c) && !clocked_by_hblank(c)) test_overflow_and_target(c);
    }
    CountersScheduleNext();
}

u16 CounterReadCount(u32 index) {
    EeCounter& c = counters[index & 3];
    catch_up(c, true);
    // The stored count can exceed 0xFFFF until the next update subtracts the overflow; the cast
    // returns the wrapped value without touching the flags.
    return static_cast<u16>(c.count);
}

u16 CountersRead16(u32 address) {
    const int i = timer_at(address);
    if (i >= 0) {
        const EeCounter& c = counters[i];
        switch (address & 0x7FF) {
        case kRegCount:
            return CounterReadCount(static_cast<u32>(i));
        case kRegMode:
            return static_cast<u16>(c.mode);
        case kRegComp:
            return static_cast<u16>(c.target);
        case kRegHold:
            if (i < 2) return static_cast<u16>(c.hold);
            break;
        default:
            break;
        }
    }
    // Addresses that no timer register answers, among them the hold registers of timers 2 and 3,
    // read the plain hardware memory.
    u16 v;
    std::memcpy(&v, eeHw + (address & 0xFFFE), sizeof v);
    return v;
}

// Returns false when a timer register took the value, and true when the address is none of them.
bool CountersWrite(u32 address, u32 value) {
    const int i = timer_at(address);
    if (i < 0) return true;
    EeCounter& c = counters[i];
    switch (address & 0x7FF) {
    case kRegCount:
        // Moves the start to the last count boundary without adding counts, since the written
        // value replaces the count anyway.
        catch_up(c, false);
        c.count = value & 0xFFFF;
        c.target &= 0xFFFF;
        // A target at or below the new count has been passed and waits for the overflow: count 500
        // with target 300 matches in the next round.
        if (c.count >= c.target) c.target |= kCounterFutureTarget;
        break;
    case kRegMode: {
        // The elapsed cycles belong to the old rate and mode, so they are counted before either
        // changes.
        catch_up(c, true);
        // Bits 10 and 11 are cleared by writing 1 to them: mode 0xC80 written with 0x483 becomes
        // 0x883.
        c.mode = (value & 0x3FF) | (c.mode & ~value & 0xC00);
        static constexpr u32 kRates[3] = {2, 32, 512};
        c.rate = clock_source(c) == ClockHblank ? vSyncInfo.hRender + vSyncInfo.hBlank : kRates[clock_source(c)];
        c.startCycle = cpuRegs.cycle & rate_mask(c);
        break;
    }
    case kRegComp:
        c.target = value & 0xFFFF;
        catch_up(c, true);
        if (c.count >= c.target) c.target |= kCounterFutureTarget;
        break;
    case kRegHold:
        if (i >= 2) return true;
        c.hold = value;
        break;
    default:
        return true;
    }
    // The write may have brought the overflow or the target nearer than the event now scheduled.
    schedule_counter(c);
    return false;
}

// Writes the raw structures, so CountersDefrost must read the same fields in the same order and
// sizes. The buffer has to hold everything put here, as no size is passed in.
void CountersFreeze(u8* out) {
    u8* p = out;
    auto put = [&p](const void* src, size_t n) {
        std::memcpy(p, src, n);
        p += n;
    };
    put(counters, sizeof counters);
    for (const SyncCounter* s : {&hsyncCounter, &vsyncCounter}) put(s, sizeof *s);
    put(&nextCounterDelta, 4);
    put(&nextCounterStart, 8);
    put(&vSyncInfo, sizeof vSyncInfo);
    put(&gsVideoMode, 4);
    put(&gsInterlaced, 1);
}

bool CountersDefrost(const u8* in, size_t size) {
    if (size < kCountersFreezeSize) return false;
    const u8* p = in;
    auto get = [&p](void* dst, size_t n) {
        std::memcpy(dst, p, n);
        p += n;
    };
    // Read into a copy first, so a refused state leaves the running timers as they were.
    EeCounter loaded[4];
    get(loaded, sizeof loaded);
    // The bus clocks divide by their rate; a zero one is no counter's state.
    for (const EeCounter& c : loaded)
        if (c.rate == 0 && !clocked_by_hblank(c)) return false;
    std::memcpy(counters, loaded, sizeof loaded);
    get(&hsyncCounter, sizeof hsyncCounter);
    get(&vsyncCounter, sizeof vsyncCounter);
    get(&nextCounterDelta, 4);
    get(&nextCounterStart, 8);
    get(&vSyncInfo, sizeof vSyncInfo);
    get(&gsVideoMode, 4);
    get(&gsInterlaced, 1);
    // Recomputes the delta and start just read, which are taken from the block mainly to keep the
    // position right. It uses cpuRegs.cycle, so the CPU state has to be restored before this call.
    CountersScheduleNext();
    return true;
}
