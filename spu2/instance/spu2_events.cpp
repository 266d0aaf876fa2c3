/*
 * Hands out queued events oldest first; a null pointer skips that value, but the event is still
 * removed.
 */
#include "spu2/instance/spu2_events.h"

namespace qor_spu2 {

bool spu2PopEvent(Spu2Instance& s, int32_t* type, uint64_t* cycle) {
    if (s.events.empty()) return false;
    const Spu2Event e = s.events.front();
    s.events.pop_front();
    if (type) *type = e.type;
    if (cycle) *cycle = e.cycle;
    return true;
}

} // namespace qor_spu2
