// timrman: the six IOP hardware counters, computed from elapsed cycles instead of stepped.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_guest_executor.h"

#include <array>
#include <cstdint>

namespace kiro::iop {

constexpr uint64_t kNoEvent = ~uint64_t(0);

struct IopHardTimer {
    uint32_t base;
    uint8_t sources;
    uint8_t width;
    uint16_t max_prescale;
    uint8_t line;
    uint8_t users = 0;
    uint32_t source = 1;
    uint32_t prescale = 1;
    uint32_t setup_mode = 0;
    uint32_t mode = 0;
    uint32_t count = 0;
    uint32_t compare = 0;
    uint64_t last_update = 0;
    uint64_t compare_event = kNoEvent;
    uint64_t overflow_event = kNoEvent;
    uint8_t set_up = 0;
    uint8_t counting = 0;
    uint32_t compare_handler = 0, compare_arg = 0, compare_gp = 0;
    uint32_t overflow_handler = 0, overflow_arg = 0, overflow_gp = 0;
};

struct IopTimerTable {
    IopTimerTable() { reset(); }
    void reset();

    std::array<IopHardTimer, 6> timers;
    uint32_t modeFields = 0;
    bool firing = false;
};

// `inInterrupt`: the call comes from an interrupt or timer handler, where counters are not handed out.
bool iop_timrman_export(IopTimerTable& table, uint32_t number, IopContext& ctx, uint64_t now,
                        detail::IopGuestExecutor& executor, bool inInterrupt);
void iop_timers_fire_due(IopTimerTable& table, uint64_t now, detail::IopGuestExecutor& executor);
uint64_t iop_timers_next_event(const IopTimerTable& table, uint64_t limit);
uint32_t iop_timer_id(unsigned index);
uint32_t iop_timer_current_count(const IopHardTimer& timer, uint64_t now);

} // namespace kiro::iop
