/*
 * Keeps the IOP's registers, hardware page and clock in shared globals, and decides when device
 * events and interrupts reach the processor. IopScheduleEvent records a start cycle and a delay in
 * a device's slot and pulls nextEventCycle closer. IopTestEvents pushes that cycle out again, lets
 * the counters and the pending slots pull it back or run, and last enters the exception vector
 * when an interrupt is due, so an interrupt raised by a handler is taken in the same test.
 */
#include "core/iop/state/IopState.h"

#include "core/ee/state/EeEvents.h"

#include <cstring>

IopRegisters iopRegs;
u8 iopHw[0x10000];
u32 iopClockHz = kIopClockHz;
bool iopEventAction = false;
bool iopEventTestActive = false;
IopNeighbours iopNeighbours;
IopCoreConfig iopCoreConfig;
IopDebugRecord iopDebugRecord;
const IopCpuProvider* iopCpu = nullptr;

namespace {
// The longest the IOP runs between two event tests.
constexpr s32 kIopMaxEventGap = 384;
constexpr float kEeClockHz = 294'912'000.0f;
constexpr int kFirstSlots[] = {2, 3, 0, 6, 10, 9};
constexpr int kSecondSlots[] = {1, 4, 5, 7, 8, 11, 12};
// One bit for each entry of kSecondSlots, so the two must change together: slots 1, 4, 5, 7, 8, 11
// and 12 give 0x19B2.
constexpr u32 kSecondGroup = 0x19B2;

// Compares the low halves as a signed distance, so the order survives a wrap of the low 32 bits
// while the two lie less than 2^31 cycles apart: 0x100000005 against 0xFFFFFFFE gives 7.
s32 low_diff(u64 a, u64 b) {
    return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b));
}

// Overwrites pc, so callers store EPC first. The shift pushes the current mode and
// interrupt-enable pair down the three-deep stack in Status and leaves interrupts off: low bits
// 0x01 become 0x04.
void enter_vector() {
    u32& status = iopRegs.cop0[IopCop0Status];
    iopRegs.pc = (status & kIopStatusBootVectors) ? 0xBFC00180 : 0x80000080;
    status = (status & ~0x3Fu) | ((status & 0x0F) << 2);
}

u32 hw_word(u32 offset) {
    u32 v;
    std::memcpy(&v, iopHw + offset, 4);
    return v;
}

bool interrupt_due() {
    return hw_word(kIopICtrl) != 0 && (hw_word(kIopIStat) & hw_word(kIopIMask)) != 0;
}

void run_slot(int n) {
    const u32 bit = 1u << n;
    if (!(iopRegs.pendingEvents & bit)) return;
    const s32 elapsed = low_diff(iopRegs.cycle, iopRegs.eventStart[n]);
    if (elapsed >= iopRegs.eventDelta[n]) {
        // Cleared before the handler runs, so that a handler may schedule its own slot again
        // without losing the new event.
        iopRegs.pendingEvents &= ~bit;
        if (auto handler = iopNeighbours.slot_handler[n])
            handler(static_cast<u32>(iopRegs.eventStart[n]), static_cast<u32>(elapsed));
    } else if (iopRegs.eventDelta[n] < low_diff(iopRegs.nextEventCycle, iopRegs.eventStart[n])) {
        iopRegs.nextEventCycle = iopRegs.eventStart[n] + static_cast<u64>(static_cast<s64>(iopRegs.eventDelta[n]));
    }
}
} // namespace

u32 IopHwRead32(u32 offset) {
    u32 v;
    // The mask accepts a full address as well as an offset and rounds down to a word: 0x1F801073
    // reads at 0x1070.
    std::memcpy(&v, iopHw + (offset & 0xFFFC), 4);
    return v;
}
u16 IopHwRead16(u32 offset) {
    u16 v;
    std::memcpy(&v, iopHw + (offset & 0xFFFE), 2);
    return v;
}
void IopHwWrite32(u32 offset, u32 value) {
    std::memcpy(iopHw + (offset & 0xFFFC), &value, 4);
}
void IopHwWrite16(u32 offset, u16 value) {
    std::memcpy(iopHw + (offset & 0xFFFE), &value, 2);
}

void IopCpuReset() {
    std::memset(&iopRegs, 0, sizeof iopRegs);
    iopRegs.pc = kIopResetVector;
    iopRegs.cop0[IopCop0Status] = kIopStatusBootVectors;
    iopRegs.cop0[IopCop0PRid] = 0x1F;
    iopRegs.eeCyclesLeft = -1;
    iopRegs.nextEventCycle = 4;
    std::memset(iopHw, 0, sizeof iopHw);
    // The counters take their tick from the clock as it stands before the reset sets it.
    if (iopNeighbours.hw_reset) iopNeighbours.hw_reset();
    iopClockHz = kIopClockHz;
    if (iopNeighbours.host_handles_reset) iopNeighbours.host_handles_reset();
    if (iopNeighbours.console_flush) iopNeighbours.console_flush();
}

void IopException(u32 code, bool inDelaySlot) {
    u32& cause = iopRegs.cop0[IopCop0Cause];
    // The code arrives already shifted into its place in Cause, as kIopExcSyscall (8 << 2 = 0x20)
    // does.
    cause = (cause & ~0x7Fu) | code;
    if (inDelaySlot) {
        cause |= kIopCauseDelaySlot;
        // Points at the branch before the delay slot, so that returning runs the branch again and
        // its outcome is not lost.
        iopRegs.cop0[IopCop0Epc] = iopRegs.pc - 4;
    } else {
        iopRegs.cop0[IopCop0Epc] = iopRegs.pc;
    }
    enter_vector();
}

void IopSetNextEvent(u32 startCycle, s32 delta) {
    // Only ever moves the next test closer; a later request leaves the earlier one standing.
    if (low_diff(iopRegs.nextEventCycle, startCycle) > delta)
        iopRegs.nextEventCycle = static_cast<u64>(startCycle) + static_cast<u64>(static_cast<s64>(delta));
}

void IopSetNextEventDelta(s32 delta) {
    if (low_diff(iopRegs.nextEventCycle, iopRegs.cycle) > delta)
        iopRegs.nextEventCycle = iopRegs.cycle + static_cast<u64>(static_cast<s64>(delta));
}

void IopScheduleEvent(IopEventId n, s32 delta) {
    iopRegs.pendingEvents |= 1u << n;
    iopRegs.eventStart[n] = iopRegs.cycle;
    iopRegs.eventDelta[n] = delta;
    IopSetNextEventDelta(delta);
    // Measured to the nearest event, which may come before this slot's. With 100 cycles to go at
    // the normal clock that is 800 EE cycles; if eeCyclesLeft is 200, the EE is asked for an event
    // in 600.
    const u64 d = iopRegs.nextEventCycle - iopRegs.cycle;
    // In single precision as the console's emulator computes it: a factor of 8 at the normal clock.
    const float ee = (kEeClockHz / static_cast<float>(iopClockHz)) * static_cast<float>(d);
    const s64 ee_delta = ee >= 9.2e18f ? INT64_MAX : static_cast<s64>(ee);
    if (ee_delta > iopRegs.eeCyclesLeft) {
        const s64 ask = ee_delta - iopRegs.eeCyclesLeft;
        EeSetNextEventDelta(ask > INT32_MAX ? INT32_MAX : static_cast<int>(ask));
    }
}

s32 IopEventElapsedPlusDelta(IopEventId n) {
    if (!(iopRegs.pendingEvents & (1u << n))) return 0;
    return static_cast<s32>(static_cast<u32>(low_diff(iopRegs.cycle, iopRegs.eventStart[n])) +
                            static_cast<u32>(iopRegs.eventDelta[n]));
}

void IopTestEvents() {
    // Must come first: the requests below can only shorten the gap, so an old cycle already passed
    // would otherwise stay in place.
    iopRegs.nextEventCycle = iopRegs.cycle + kIopMaxEventGap;
    if (iopNeighbours.counters_next_start && iopNeighbours.counters_next_delta) {
        const u32 s = iopNeighbours.counters_next_start();
        const s32 c = iopNeighbours.counters_next_delta();
        if (low_diff(iopRegs.cycle, s) >= c) {
            if (iopNeighbours.counters_update) iopNeighbours.counters_update();
            iopEventAction = true;
            // The update's own next event (a tick, a counter past its target) is not always handed to
            // IopSetNextEvent; without this the next test could come after it.
            IopSetNextEvent(iopNeighbours.counters_next_start(), iopNeighbours.counters_next_delta());
        } else if (c < low_diff(iopRegs.nextEventCycle, s)) {
            iopRegs.nextEventCycle = static_cast<u64>(s) + static_cast<u64>(static_cast<s64>(c));
        }
    }
    if (iopRegs.pendingEvents) {
        iopEventTestActive = true;
        for (int n : kFirstSlots) run_slot(n);
        // Reads the pending bits anew, so a slot scheduled by a handler of the first group is
        // looked at in this same test.
        if (iopRegs.pendingEvents & kSecondGroup)
            for (int n : kSecondSlots) run_slot(n);
        iopEventTestActive = false;
    }
    // The status test first: it is one register, and both tests are free of side effects.
    if ((iopRegs.cop0[IopCop0Status] & 0xFE01) >= 0x401 && interrupt_due()) {
        iopRegs.cop0[IopCop0Cause] &= ~0x7Fu;
        iopRegs.cop0[IopCop0Epc] = iopRegs.pc;
        enter_vector();
        iopEventAction = true;
    }
}

void IopTestInterrupt() {
    if (!interrupt_due()) return;
    if (EeInEventTest()) {
        // Inside the slot loop nothing needs moving, since IopTestEvents checks for interrupts
        // once the handlers are done. An event already within two cycles is also left alone.
        if (!iopEventTestActive && low_diff(iopRegs.nextEventCycle, iopRegs.cycle) >= 3)
            iopRegs.nextEventCycle = iopRegs.cycle + 2;
    } else {
        EeSetNextEventDelta(16);
        iopEventAction = true;
    }
}
