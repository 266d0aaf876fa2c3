/*
 * Stores each pad state as three atomic words guarded by a sequence counter, so readers get a
 * whole state without blocking the writer. publish packs and writes, read copies the words and
 * starts again if the counter moved, and vibration travels the other way in a separate atomic per
 * slot. The two free functions at the end adapt the table to the callbacks placed in the provider
 * interface, with the table itself as context. init must finish before other threads use the
 * table, since it resets the entries outside the counter protocol.
 */
#include "host/devices/input/pad_slot_table.h"

#include <algorithm>

namespace qor_host {
namespace {

// Bit 0 is connected, bits 8 to 23 the buttons, bits 24 to 55 the four axes and bit 56
// pressure_valid. The twelve pressure bytes do not fit and go into two words of their own. unpack
// must mirror this layout.
uint64_t pack(const PadState& s) {
    return static_cast<uint64_t>(s.connected & 1) | static_cast<uint64_t>(s.buttons) << 8 |
           static_cast<uint64_t>(s.axes[0]) << 24 | static_cast<uint64_t>(s.axes[1]) << 32 |
           static_cast<uint64_t>(s.axes[2]) << 40 | static_cast<uint64_t>(s.axes[3]) << 48 |
           static_cast<uint64_t>(s.pressure_valid & 1) << 56;
}

PadState unpack(uint64_t w, uint64_t lo, uint64_t hi) {
    PadState s;
    s.connected = w & 1;
    s.buttons = static_cast<uint16_t>(w >> 8);
    for (int i = 0; i < 4; ++i)
        s.axes[i] = static_cast<uint8_t>(w >> (24 + 8 * i));
    s.pressure_valid = (w >> 56) & 1;
    for (int i = 0; i < 8; ++i)
        s.pressure[i] = static_cast<uint8_t>(lo >> (8 * i));
    for (int i = 0; i < 4; ++i)
        s.pressure[8 + i] = static_cast<uint8_t>(hi >> (8 * i));
    return s;
}

} // namespace

void PadSlotTable::init(uint32_t ports, uint32_t slots_per_port) {
    ports_ = std::min<uint32_t>(ports, 2);
    slots_[0] = std::min<uint32_t>(slots_per_port, 4);
    // The second port has one slot whatever was asked for. With ports at 1 in_range still refuses
    // it, because it checks the port first.
    slots_[1] = 1;
    for (Entry& e : entries_) {
        e.sequence.store(0);
        e.packed.store(kEmptyPacked);
        e.pressure_lo.store(0);
        e.pressure_hi.store(0);
    }
    for (auto& v : vibration_)
        v.store(0);
    // The interface holds this object's address, so the table must stay in place for as long as
    // the provider is used.
    iface_.context = this;
    iface_.ports = ports_;
    iface_.slots[0] = slots_[0];
    iface_.slots[1] = slots_[1];
    iface_.query = pad_slot_read;
    iface_.set_vibration = pad_slot_set_vibration;
}

void PadSlotTable::publish(uint32_t port, uint32_t slot, const PadState& s) {
    if (!in_range(port, slot)) return;
    // Four entries are set aside per port, so port 1, slot 0 is entry 4.
    Entry& e = entries_[port * 4 + slot];
    uint64_t lo = 0, hi = 0;
    for (int i = 0; i < 8; ++i)
        lo |= static_cast<uint64_t>(s.pressure[i]) << (8 * i);
    for (int i = 0; i < 4; ++i)
        hi |= static_cast<uint64_t>(s.pressure[8 + i]) << (8 * i);
    // Only one thread may publish to a slot. A second writer at the same time would make the
    // counter even while words are still being written.
    e.sequence.fetch_add(1, std::memory_order_acq_rel); // odd while writing
    e.packed.store(pack(s), std::memory_order_release);
    e.pressure_lo.store(lo, std::memory_order_release);
    e.pressure_hi.store(hi, std::memory_order_release);
    e.sequence.fetch_add(1, std::memory_order_release);
}

bool PadSlotTable::read(uint32_t port, uint32_t slot, PadState& out) const {
    if (!in_range(port, slot)) return false;
    const Entry& e = entries_[port * 4 + slot];
    for (;;) {
        const uint32_t before = e.sequence.load(std::memory_order_acquire);
        // An odd count means a write is in progress, so the reader spins until it ends.
        if (before & 1) continue;
        const uint64_t w = e.packed.load(std::memory_order_acquire);
        const uint64_t lo = e.pressure_lo.load(std::memory_order_acquire);
        const uint64_t hi = e.pressure_hi.load(std::memory_order_acquire);
        // Keeps the three data loads ahead of the second counter load. If the count went from 4 to
        // 6 meanwhile, the words may mix two states and are read again.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (e.sequence.load(std::memory_order_relaxed) != before) continue;
        out = unpack(w, lo, hi);
        return true;
    }
}

void PadSlotTable::set_vibration(uint32_t port, uint32_t slot, uint8_t small, uint8_t large) {
    if (!in_range(port, slot)) return;
    // Both levels share one atomic so a reader never pairs an old one with a new one: small 0x01
    // and large 0x80 are stored as 0x8001.
    vibration_[port * 4 + slot].store(static_cast<uint16_t>(large << 8 | small));
}

void PadSlotTable::vibration_levels(uint32_t port, uint32_t slot, uint8_t& small, uint8_t& large) const {
    // Outside the table's range both motors read as off.
    small = large = 0;
    if (!in_range(port, slot)) return;
    const uint16_t v = vibration_[port * 4 + slot].load();
    small = static_cast<uint8_t>(v);
    large = static_cast<uint8_t>(v >> 8);
}

void pad_slot_read(void* table, int port, int slot, PadState* out) {
    // Negative numbers are refused before the casts would turn them into huge unsigned ones. On
    // each refusal, out keeps what the caller had put there.
    if (!table || !out || port < 0 || slot < 0) return;
    static_cast<PadSlotTable*>(table)->read(static_cast<uint32_t>(port), static_cast<uint32_t>(slot), *out);
}

void pad_slot_set_vibration(void* table, int port, int slot, uint8_t small, uint8_t large) {
    if (!table || port < 0 || slot < 0) return;
    static_cast<PadSlotTable*>(table)->set_vibration(static_cast<uint32_t>(port), static_cast<uint32_t>(slot),
                                                     small, large);
}

} // namespace qor_host
