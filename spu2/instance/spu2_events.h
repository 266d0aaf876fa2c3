// The event queue the host drains after each advance.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

inline void spu2PushEvent(Spu2Instance& s, uint64_t cycle, int32_t type) {
    if (s.suppressEvents) return;
    s.events.push_back(Spu2Event{type, cycle});
}

// Removes the oldest event into the pointers that are not null; false when the queue is empty.
bool spu2PopEvent(Spu2Instance& s, int32_t* type, uint64_t* cycle);

} // namespace qor_spu2
