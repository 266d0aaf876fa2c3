/*
 * Declares a fixed table of eight pad entries and eight vibration words, addressed by port and
 * slot. init sets the limits that in_range checks, so until it has run both ports are refused and
 * no state can be published or read. The host side calls publish and vibration_levels, while the
 * runtime side works through the provider returned by interface(), whose callbacks lead back to
 * read and set_vibration.
 */
#pragma once
// Pad states carried from one writer thread to any readers: one sequence lock per port and slot.

#include "host/devices/input/pad_state.h"

#include <atomic>
#include <cstdint>

namespace qor_host {

// The pad provider handed to the runtime.
using PadSlotInterface = qor_runtime::PadInputProvider;

class PadSlotTable {
public:
    // The packed form of an unconnected pad: all sixteen button bits set, which means released,
    // and the four axes at 0x80, the centre. It must follow the layout in pack.
    static constexpr uint64_t kEmptyPacked = 0x0080808080FFFF00ull;

    void init(uint32_t ports, uint32_t slots_per_port);
    void publish(uint32_t port, uint32_t slot, const PadState& s);
    bool read(uint32_t port, uint32_t slot, PadState& out) const;
    void set_vibration(uint32_t port, uint32_t slot, uint8_t small, uint8_t large);
    void vibration_levels(uint32_t port, uint32_t slot, uint8_t& small, uint8_t& large) const;
    const PadSlotInterface& interface() const { return iface_; }
    uint32_t ports() const { return ports_; }
    // Gives the configured slot count even for a port that is not in use, so compare the port with
    // ports() as well.
    uint32_t slots(uint32_t port) const { return port < 2 ? slots_[port] : 0; }

private:
    // The port test must come first: ports_ is at most 2, which keeps the index into slots_ valid.
    bool in_range(uint32_t port, uint32_t slot) const { return port < ports_ && slot < slots_[port]; }
    struct Entry {
        // Even when the entry is at rest, odd while publish is changing the three words below.
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint64_t> packed{kEmptyPacked};
        std::atomic<uint64_t> pressure_lo{0};
        std::atomic<uint64_t> pressure_hi{0};
    };
    // Two ports of four places each; port 1 uses only the first of its four.
    Entry entries_[8];
    std::atomic<uint16_t> vibration_[8] = {};
    PadSlotInterface iface_;
    uint32_t ports_ = 0;
    uint32_t slots_[2] = {};
};

// Free-function forms used by the host program.
inline void pad_slots_init(PadSlotTable& t, uint32_t ports, uint32_t slots) {
    t.init(ports, slots);
}
inline void pad_slot_publish(PadSlotTable& t, uint32_t port, uint32_t slot, const PadState& s) {
    t.publish(port, slot, s);
}
void pad_slot_read(void* table, int port, int slot, PadState* out);
void pad_slot_set_vibration(void* table, int port, int slot, uint8_t small, uint8_t large);
inline void pad_vibration_levels(const PadSlotTable& t, uint32_t port, uint32_t slot, uint8_t& small,
                                 uint8_t& large) {
    t.vibration_levels(port, slot, small, large);
}

} // namespace qor_host
