#pragma once
// USB time: IOP cycles handed in by the IOP's counters, the controller's clock. 36864 ticks make one 1 ms
// frame, 3 ticks one full-speed bit time.

#include "common/Types.h"

struct UsbTimeBase {
    s64 tick_count;
    s64 pending_ticks; // handed in and not yet consumed by the frame timer
    s64 last_irq_tick; // interrupt requests are at least 64 ticks apart
    s64 ticks_per_frame;
    u32 ticks_per_bit;
};
extern UsbTimeBase usbTime;

inline constexpr u32 kUsbClockRate = 36'864'000;
