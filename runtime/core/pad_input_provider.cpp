/*
 * Copies the host's pad provider into a slot, answers queries through it and builds the guest's
 * pad block from the answers. A query that cannot be served gives the neutral state: not
 * connected, no button pressed and the axes centred.
 */
#include "runtime/core/pad_input_provider.h"

#include <algorithm>
#include <cstring>

namespace qor_runtime {

void set_pad_input_provider(PadInputProviderSlot& slot, const PadInputProvider* record) {
    // Clearing first means that a null record, or one without a query function, switches the
    // provider off.
    slot = PadInputProviderSlot{};
    if (!record || !record->query) return;
    slot.provider = *record;
    PadInputProvider& p = slot.provider;
    p.ports = std::min<uint32_t>(p.ports, 2);
    // Slots of absent ports become 0: one port with slot counts 9 and 3 ends up with 4 and 0.
    p.slots[0] = p.ports >= 1 ? std::min<uint32_t>(p.slots[0], 4) : 0;
    p.slots[1] = p.ports >= 2 ? std::min<uint32_t>(p.slots[1], 4) : 0;
    slot.enabled = true;
}

void pad_input_query(const PadInputProviderSlot& slot, int port, int pad_slot, PadInputState* out) {
    if (!out) return;
    *out = PadInputState{};
    if (port < 0 || pad_slot < 0 || !slot.enabled) return;
    const PadInputProvider& p = slot.provider;
    // The port is tested first, which keeps the index into slots within its two entries.
    if (static_cast<uint32_t>(port) >= p.ports || static_cast<uint32_t>(pad_slot) >= p.slots[port]) return;
    p.query(p.context, port, pad_slot, out);
}

int pad_read_block(const PadInputProviderSlot& slot, int port, int pad_slot, uint8_t* block,
                   uint32_t block_size) {
    if (!block || block_size < kPadBlockBytes) return 0;
    PadInputState s;
    pad_input_query(slot, port, pad_slot, &s);
    std::memset(block, 0, kPadBlockBytes);
    block[0] = 0x01;
    block[1] = 0x73;
    // Low byte first: buttons 0xFFFE are stored as 0xFE, 0xFF.
    block[2] = static_cast<uint8_t>(s.buttons);
    block[3] = static_cast<uint8_t>(s.buttons >> 8);
    std::memcpy(block + 4, s.axes, 4);
    if (s.pressure_valid) std::memcpy(block + 8, s.pressure, 12);
    return s.connected ? 1 : 0;
}

} // namespace qor_runtime
