// The GS privileged-register mirror, the register store and the EE timers' clock; the registers' own
// behaviour is in their units (hardware_unit.h), which the two entries below dispatch to.
#include <atomic>

#include "runtime/hw/hardware_unit.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kGifStat = 0x10003020;
constexpr uint32_t kGsPrivilegedBase = 0x12000000;
constexpr uint32_t kGsPrivilegedEnd = 0x12002000;

} // namespace

// Callers clear the low three bits first, so both halves of a register find one slot: 0x12001004
// becomes 0x12001000 and gives kGsCsr.
int gs_privileged_slot(uint32_t a) {
    if (a >= kGsPrivilegedBase && a <= 0x120000E0 && (a & 0xF) == 0)
        return static_cast<int>((a - kGsPrivilegedBase) >> 4);
    switch (a) {
    case 0x12001000:
        return kGsCsr;
    case 0x12001010:
        return kGsImr;
    case 0x12001040:
        return kGsBusdir;
    case 0x12001080:
        return kGsSiglblid;
    default:
        return -1;
    }
}

// The acquire load pairs with the release store in setGsPrivileged and with orGsCsr, so a reader
// that sees a CSR value also sees what its writer did before.
uint64_t PS2Memory::gsPrivileged(GsPrivilegedSlot slot) const {
    if (slot == kGsCsr)
        return std::atomic_ref<const uint64_t>(gsRegs_[kGsCsr]).load(std::memory_order_acquire);
    return gsRegs_[slot];
}

void PS2Memory::setGsPrivileged(GsPrivilegedSlot slot, uint64_t value) {
    if (slot == kGsCsr) {
        std::atomic_ref<uint64_t>(gsRegs_[kGsCsr]).store(value, std::memory_order_release);
        return;
    }
    gsRegs_[slot] = value;
}

// One atomic step, so bits set here survive a concurrent writeCsr, whose exchange then fails and
// recomputes.
void PS2Memory::orGsCsr(uint64_t bits) {
    std::atomic_ref<uint64_t>(gsRegs_[kGsCsr]).fetch_or(bits, std::memory_order_acq_rel);
}

// Bits 0 and 1 are write-1-to-clear: old low bits 2 with 2 written become 0, and with 1 written
// stay 2.
void PS2Memory::writeCsr(uint32_t a, unsigned width, uint64_t v) {
    std::atomic_ref<uint64_t> csr(gsRegs_[kGsCsr]);
    uint64_t old = csr.load(std::memory_order_acquire);
    uint64_t next;
    bool reset = false;
    // Both next and reset are worked out afresh from old on each pass; the port is touched only
    // once the exchange has succeeded.
    do {
        if (width == 8) {
            next = (old & 3 & ~v) | (v & ~uint64_t{3});
            reset = (v & 0x200) != 0;
        } else if ((a & 7) == 0) {
            const uint64_t low = v & 0xFFFFFFFF;
            next = (old & 0xFFFFFFFF00000000ull) | (old & 3 & ~low) | (low & 0xFFFFFFFCull);
            reset = (low & 0x200) != 0;
        } else {
            next = (old & 0xFFFFFFFFull) | (v << 32);
        }
    } while (!csr.compare_exchange_weak(old, next, std::memory_order_acq_rel));
    if (reset && gsPort_) gsPort_->reset();
}

bool PS2Memory::gsMirrorRead(uint32_t a, unsigned width, uint64_t& value) const {
    if (a < kGsPrivilegedBase || a >= kGsPrivilegedEnd) return false;
    const int slot = gs_privileged_slot(a & ~7u);
    if (slot < 0) {
        value = 0;
    } else {
        const uint64_t full = gsPrivileged(static_cast<GsPrivilegedSlot>(slot));
        // A 4-byte access at offset 4 shifts by 32 and yields the upper half; at offset 0 it
        // yields the lower.
        value = width == 8 ? full : (full >> ((a & 7) * 8)) & 0xFFFFFFFF;
    }
    return true;
}

bool PS2Memory::gsMirrorWrite(uint32_t a, unsigned width, uint64_t value) {
    if (a < kGsPrivilegedBase || a >= kGsPrivilegedEnd) return false;
    const int slot = gs_privileged_slot(a & ~7u);
    if (slot == kGsCsr) {
        // CSR must not take the plain merge below, which would store 1s into the clear-on-write
        // bits and could overwrite bits set by another thread.
        writeCsr(a, width, value);
    } else if (slot >= 0) {
        if (width == 8) {
            gsRegs_[slot] = value;
        } else {
            const unsigned shift = (a & 7) * 8;
            gsRegs_[slot] = (gsRegs_[slot] & ~(0xFFFFFFFFull << shift)) | ((value & 0xFFFFFFFF) << shift);
        }
    }
    // A write to a window address without a register is dropped, yet reported as handled; false
    // means outside the window.
    return true;
}

uint32_t PS2Memory::storedRegister(uint32_t a) const {
    // find rather than operator[], so reading a word never written gives 0 without creating an
    // entry.
    const auto it = registers_.find(a);
    return it == registers_.end() ? 0 : it->second;
}

void PS2Memory::orPendingTimerBits(uint32_t bits) {
    *timing_.pending_bits |= bits;
}

// Takes the cycles gathered so far, zeroes the counter so they are not applied twice, and moves
// the timers on by them. The resulting bits go back to the caller and are not added to the pending
// bits here.
uint32_t PS2Memory::advanceTimers() {
    const uint64_t n = *timing_.cycles_to_apply;
    *timing_.cycles_to_apply = 0;
    *timing_.countdown = kNoTimerEvent;
    uint32_t bits = 0;
    if (n > 0) {
        // The GIF FIFO has drained by the time any guest time passed.
        if (auto it = registers_.find(kGifStat); it != registers_.end()) it->second &= ~(0x1Fu << 24);
        bits = timers_.advance(n);
    }
    *timing_.countdown = timers_.cyclesUntilEvent();
    return bits;
}

void PS2Memory::resetTimers() {
    timers_.reset();
    *timing_.pending_bits = 0;
    *timing_.cycles_to_apply = 0;
    *timing_.countdown = kNoTimerEvent;
}

uint32_t PS2Memory::readHardwareRegister(uint32_t a) {
    return hwUnits_->unit(a).read(a);
}

// The result is true for every address, as unit() falls back to a plain word store where no unit
// claims it.
bool PS2Memory::writeHardwareRegister(uint32_t a, uint32_t v) {
    hwUnits_->unit(a).write(a, v);
    return true;
}
