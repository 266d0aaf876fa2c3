/*
 * Holds the GS privileged registers as 64-bit slots and serves them over two routes. mirrorRead
 * and mirrorWrite take 4- or 8-byte accesses of the GS window, and read and write pass 32-bit
 * register accesses on to them. get, set, orCsr and writeCsr access CSR atomically, while the
 * other slots are plain words. A guest CSR write goes through writeCsr, which can also reset the
 * GS packet port.
 */
#include "runtime/hw/gs_privileged_registers.h"

#include <atomic>

#include "runtime/hw/unit_memory.h"

namespace {

constexpr uint32_t kGsPrivilegedBase = 0x12000000;
constexpr uint32_t kGsPrivilegedEnd = 0x12002000;

} // namespace

// The low block has one register every 16 bytes, so 0x12000070 gives slot 7, while 0x12000078 is
// not a multiple of 16 and gives -1.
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

void GsPrivilegedRegisters::reset() {
    regs_.fill(0);
    set(kGsCsr, 0);
    regs_[kGsDispfb1] = regs_[kGsDispfb2] = 0x1400;
    regs_[kGsDisplay1] = regs_[kGsDisplay2] = 0x001BF27F00000000ull;
}

uint64_t GsPrivilegedRegisters::get(GsPrivilegedSlot slot) const {
    if (slot == kGsCsr) return std::atomic_ref<const uint64_t>(regs_[kGsCsr]).load(std::memory_order_acquire);
    return regs_[slot];
}

void GsPrivilegedRegisters::set(GsPrivilegedSlot slot, uint64_t value) {
    if (slot == kGsCsr) {
        std::atomic_ref<uint64_t>(regs_[kGsCsr]).store(value, std::memory_order_release);
        return;
    }
    regs_[slot] = value;
}

void GsPrivilegedRegisters::orCsr(uint64_t bits) {
    std::atomic_ref<uint64_t>(regs_[kGsCsr]).fetch_or(bits, std::memory_order_acq_rel);
}

// Bits 0 and 1 are cleared by writing 1 and kept by writing 0; the other written bits replace the
// old ones. With old low bits 3, writing 1 leaves 2.
void GsPrivilegedRegisters::writeCsr(uint32_t a, unsigned width, uint64_t v) {
    std::atomic_ref<uint64_t> csr(regs_[kGsCsr]);
    uint64_t old = csr.load(std::memory_order_acquire);
    uint64_t next;
    bool reset = false;
    // A failed exchange reloads old, so bits that orCsr sets in between enter the next attempt and
    // are not lost.
    do {
        if (width == 8) {
            next = (old & 3 & ~v) | (v & ~uint64_t{3});
            reset = (v & 0x200) != 0;
        } else if ((a & 7) == 0) {
            const uint64_t low = v & 0xFFFFFFFF;
            next = (old & 0xFFFFFFFF00000000ull) | (old & 3 & ~low) | (low & 0xFFFFFFFCull);
            reset = (low & 0x200) != 0;
        } else {
            // A write to the upper half leaves bits 0-31 alone and cannot ask for a reset.
            next = (old & 0xFFFFFFFFull) | (v << 32);
        }
    } while (!csr.compare_exchange_weak(old, next, std::memory_order_acq_rel));
    // Done after the loop, so a retried exchange still resets the port once.
    if (reset) {
        if (GsPacketPort* port = memory_.gsPacketPort()) port->reset();
    }
}

bool GsPrivilegedRegisters::mirrorRead(uint32_t a, unsigned width, uint64_t& value) const {
    if (a < kGsPrivilegedBase || a >= kGsPrivilegedEnd) return false;
    const int slot = gs_privileged_slot(a & ~7u);
    // An address inside the window without a register reads as 0 and still counts as handled.
    if (slot < 0) {
        value = 0;
    } else {
        const uint64_t full = get(static_cast<GsPrivilegedSlot>(slot));
        value = width == 8 ? full : (full >> ((a & 7) * 8)) & 0xFFFFFFFF;
    }
    return true;
}

bool GsPrivilegedRegisters::mirrorWrite(uint32_t a, unsigned width, uint64_t value) {
    if (a < kGsPrivilegedBase || a >= kGsPrivilegedEnd) return false;
    const int slot = gs_privileged_slot(a & ~7u);
    if (slot == kGsCsr) {
        writeCsr(a, width, value);
    } else if (slot >= 0) {
        if (width == 8) {
            regs_[slot] = value;
        } else {
            const unsigned shift = (a & 7) * 8;
            // Only the addressed half changes: 0x11111111 written at offset 4 over
            // 0x2222222233333333 gives 0x1111111133333333.
            regs_[slot] = (regs_[slot] & ~(0xFFFFFFFFull << shift)) | ((value & 0xFFFFFFFF) << shift);
        }
    }
    return true;
}

uint32_t GsPrivilegedRegisters::read(uint32_t a) {
    uint64_t value = 0;
    mirrorRead(a, 4, value);
    return static_cast<uint32_t>(value);
}

void GsPrivilegedRegisters::write(uint32_t a, uint32_t v) {
    // The store gets the raw word too, but read answers from the mirror.
    store_.set(a, v);
    mirrorWrite(a, 4, v);
}
