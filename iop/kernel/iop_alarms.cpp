#include "iop/kernel/iop_alarms.h"

#include "iop/kernel/iop_interrupts.h"
#include "iop/kernel/iop_thread_manager.h"

#include <algorithm>

namespace kiro::iop {
namespace {

auto same(uint32_t handler, uint32_t common) {
    return [=](const IopAlarm& a) { return a.handler == handler && a.common == common; };
}

} // namespace

int32_t IopAlarmTable::set(uint64_t now, uint64_t clock, uint32_t handler, uint32_t common, uint32_t gp) {
    if (std::any_of(alarms_.begin(), alarms_.end(), same(handler, common))) return kernel_error::kHandlerPresent;
    alarms_.push_back({now + std::max<uint64_t>(clock, 1), handler, common, gp});
    return 0;
}

int32_t IopAlarmTable::cancel(uint32_t handler, uint32_t common) {
    const auto it = std::find_if(alarms_.begin(), alarms_.end(), same(handler, common));
    if (it == alarms_.end()) return kernel_error::kNoHandler;
    alarms_.erase(it);
    return 0;
}

void IopAlarmTable::fireDue(uint64_t now, detail::IopGuestExecutor& executor) {
    if (firing_) return;
    firing_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{firing_};
    for (;;) {
        const auto next = std::min_element(alarms_.begin(), alarms_.end(),
                                           [](const IopAlarm& a, const IopAlarm& b) { return a.due < b.due; });
        if (next == alarms_.end() || next->due > now) return;
        const IopAlarm alarm = *next;
        const uint32_t span =
            executor.callGuestWithBudget(alarm.handler, alarm.common, 0, 0, 0, alarm.gp, kHandlerBudget);
        // The handler may have cancelled its own alarm, or set others: look it up again.
        const auto it = std::find_if(alarms_.begin(), alarms_.end(), same(alarm.handler, alarm.common));
        if (it == alarms_.end()) continue;
        if (span == 0) {
            alarms_.erase(it);
        } else {
            // The next span counts from when this call was due, so that a periodic alarm does not drift; a
            // span that is already over falls due at the next cycle.
            it->due = std::max(alarm.due + span, now + 1);
        }
    }
}

uint64_t IopAlarmTable::nextEvent(uint64_t limit) const {
    uint64_t next = limit;
    for (const IopAlarm& a : alarms_)
        next = std::min(next, a.due);
    return next;
}

} // namespace kiro::iop
