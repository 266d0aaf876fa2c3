// The IOP kernel's alarms: a guest handler called after a span of system clock cycles, in interrupt
// context, whose answer is the span until its next call (0 ends the alarm).
#pragma once

#include "iop/cpu/iop_guest_executor.h"

#include <cstdint>
#include <vector>

namespace kiro::iop {

struct IopAlarm {
    uint64_t due = 0;
    uint32_t handler = 0, common = 0, gp = 0;
};

class IopAlarmTable {
public:
    // 0, or -104 when the handler is already set with that argument.
    int32_t set(uint64_t now, uint64_t clock, uint32_t handler, uint32_t common, uint32_t gp);
    // 0, or -105 when no alarm has that handler and argument.
    int32_t cancel(uint32_t handler, uint32_t common);
    // Calls the handlers that are due, in the order they fall due.
    void fireDue(uint64_t now, detail::IopGuestExecutor& executor);
    // The earliest due cycle, or limit when it is sooner.
    uint64_t nextEvent(uint64_t limit) const;
    bool empty() const { return alarms_.empty(); }
    void clear() { alarms_.clear(); }

private:
    std::vector<IopAlarm> alarms_;
    bool firing_ = false;
};

} // namespace kiro::iop
