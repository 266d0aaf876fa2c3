// EE hardware registers and the GS privileged registers: a plain register store with the few registers
// that behave on read or write.
#include <atomic>

#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kTimerBase = 0x10000000;
constexpr uint32_t kTimerEnd = 0x10002000;
constexpr uint32_t kIpuCmd = 0x10002000;
constexpr uint32_t kIpuCtrl = 0x10002010;
constexpr uint32_t kIpuBp = 0x10002020;
constexpr uint32_t kIpuTop = 0x10002030;
constexpr uint32_t kGifCtrl = 0x10003000;
constexpr uint32_t kGifMode = 0x10003010;
constexpr uint32_t kGifStat = 0x10003020;
constexpr uint32_t kVif1Regs = 0x10003C00;
constexpr uint32_t kToIpuChcr = 0x1000B400;
constexpr uint32_t kDStat = 0x1000E010;
constexpr uint32_t kGsPrivilegedBase = 0x12000000;
constexpr uint32_t kGsPrivilegedEnd = 0x12002000;
constexpr uint32_t kChcrStart = 1u << 8;

enum TimerRegister { kCount, kMode, kComp, kHold };

// Timer index and register of an address, or false for the words between them.
bool decode_timer(uint32_t a, unsigned& timer, TimerRegister& reg) {
    if (a < kTimerBase || a >= kTimerEnd) return false;
    timer = (a - kTimerBase) >> 11;
    switch (a & 0x7FF) {
    case 0x00:
        reg = kCount;
        return true;
    case 0x10:
        reg = kMode;
        return true;
    case 0x20:
        reg = kComp;
        return true;
    case 0x30:
        reg = kHold;
        return timer < 2; // timers 2 and 3 have no HOLD
    default:
        return false;
    }
}

bool is_dma_chcr(uint32_t a) {
    return a >= 0x10008000 && a <= 0x1000EFFF && (a & 0xFF) == 0;
}

// VIF register block words.
enum VifWord {
    kVifStat = 0,
    kVifMark = 3,
    kVifCycle,
    kVifMode,
    kVifNum,
    kVifMask,
    kVifCode,
    kVifItops,
    kVifBase,
    kVifOfst,
    kVifTops,
    kVifItop,
    kVifTop
};

} // namespace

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

void PS2Memory::orGsCsr(uint64_t bits) {
    std::atomic_ref<uint64_t>(gsRegs_[kGsCsr]).fetch_or(bits, std::memory_order_acq_rel);
}

void PS2Memory::writeCsr(uint32_t a, unsigned width, uint64_t v) {
    std::atomic_ref<uint64_t> csr(gsRegs_[kGsCsr]);
    uint64_t old = csr.load(std::memory_order_acquire);
    uint64_t next;
    bool reset = false;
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
        value = width == 8 ? full : (full >> ((a & 7) * 8)) & 0xFFFFFFFF;
    }
    return true;
}

bool PS2Memory::gsMirrorWrite(uint32_t a, unsigned width, uint64_t value) {
    if (a < kGsPrivilegedBase || a >= kGsPrivilegedEnd) return false;
    const int slot = gs_privileged_slot(a & ~7u);
    if (slot == kGsCsr) {
        writeCsr(a, width, value);
    } else if (slot >= 0) {
        if (width == 8) {
            gsRegs_[slot] = value;
        } else {
            const unsigned shift = (a & 7) * 8;
            gsRegs_[slot] = (gsRegs_[slot] & ~(0xFFFFFFFFull << shift)) | ((value & 0xFFFFFFFF) << shift);
        }
    }
    return true;
}

uint32_t PS2Memory::storedRegister(uint32_t a) const {
    const auto it = registers_.find(a);
    return it == registers_.end() ? 0 : it->second;
}

void PS2Memory::orPendingTimerBits(uint32_t bits) {
    *timing_.pending_bits |= bits;
}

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

uint32_t PS2Memory::timerAccess(uint32_t a, bool write, uint32_t v, bool& handled) {
    unsigned index;
    TimerRegister reg;
    handled = decode_timer(a, index, reg);
    if (!handled) return 0;
    orPendingTimerBits(advanceTimers());
    EeTimer& t = timers_.timers[index];
    if (!write) {
        switch (reg) {
        case kCount:
            return t.count & 0xFFFF;
        case kMode:
            return t.mode & 0xFFF;
        case kComp:
            return t.comp & 0xFFFF;
        case kHold:
            return t.hold & 0xFFFF;
        }
        return 0;
    }
    switch (reg) {
    case kCount:
        t.count = v & 0xFFFF;
        t.fraction = 0;
        break;
    case kMode: {
        // Writing 1 to EQUF or OVFF clears the flag; writing 0 keeps it.
        const uint32_t next = (v & 0x3FF) | (t.mode & 0xC00 & ~v);
        if ((next ^ t.mode) & (kTimerModeClock | kTimerModeCue)) t.fraction = 0;
        t.mode = next;
        break;
    }
    case kComp:
        t.comp = v & 0xFFFF;
        break;
    case kHold:
        t.hold = v & 0xFFFF;
        break;
    }
    *timing_.countdown = timers_.cyclesUntilEvent();
    return 0;
}

uint32_t PS2Memory::readHardwareRegister(uint32_t a) {
    bool timer = false;
    const uint32_t timerValue = timerAccess(a, false, 0, timer);
    if (timer) return timerValue;
    if (a >= kGsPrivilegedBase && a < kGsPrivilegedEnd) {
        const int slot = gs_privileged_slot(a & ~7u);
        if (slot < 0) return 0;
        return static_cast<uint32_t>(gsPrivileged(static_cast<GsPrivilegedSlot>(slot)) >> ((a & 7) * 8));
    }
    if (a == kIpuCmd || a == kIpuBp || a == kIpuTop) return storedRegister(a);
    if (a == kIpuCtrl) return storedRegister(a) & 0x7FFFFFFF;
    if (a > kIpuCmd && a <= 0x1000202F) return 0;
    if (a == kGifStat) {
        uint32_t v = storedRegister(kGifStat) & ~0xFu;
        v |= storedRegister(kGifMode) & 5;
        v |= storedRegister(kGifCtrl) & 8;
        v |= path3Masked_ ? 2 : 0;
        return v;
    }
    if (a == kDStat) return storedRegister(a);
    if (is_dma_chcr(a)) {
        // Transfers complete inside the write that starts them: every channel reads as stopped.
        auto it = registers_.find(a);
        if (it == registers_.end()) return 0;
        it->second &= ~kChcrStart;
        return it->second;
    }
    if (a >= 0x10000200 && a <= 0x100002FF) return 0;
    if (a == 0x1000F230) return 0x60000;
    if (a == 0x1000F240) return 0xF0000002;
    if (a >= 0x1000F200 && a <= 0x1000F260) return 0;
    return storedRegister(a);
}

bool PS2Memory::writeHardwareRegister(uint32_t a, uint32_t v) {
    bool timer = false;
    timerAccess(a, true, v, timer);
    if (timer) return true;
    if (a >= kGsPrivilegedBase && a < kGsPrivilegedEnd) {
        registers_[a] = v;
        const int slot = gs_privileged_slot(a & ~7u);
        if (slot == kGsCsr) {
            writeCsr(a, 4, v);
        } else if (slot >= 0) {
            const unsigned shift = (a & 7) * 8;
            gsRegs_[slot] = (gsRegs_[slot] & ~(0xFFFFFFFFull << shift)) | (uint64_t{v} << shift);
        }
        return true;
    }
    if (a == kIpuCtrl) {
        registers_[a] = v & 0x7FFFFFFF;
        if (v & (1u << 30)) registers_[kIpuCmd] = registers_[kIpuBp] = registers_[kIpuTop] = 0;
        return true;
    }
    if (a == kDStat) {
        const uint32_t old = storedRegister(a);
        const uint32_t cis = old & 0x3FF & ~v;
        const uint32_t cim = (old ^ v) & 0x03FF0000;
        const uint32_t kept = old & 0x7C00FC00;
        registers_[a] = cis | cim | kept | ((cis & (cim >> 16)) ? 0x80000000u : 0);
        return true;
    }
    // The scratchpad channels keep SADR as a quadword offset and MADR without the scratchpad bit.
    if (a == 0x1000D080 || a == 0x1000D480)
        v &= 0x3FF0;
    else if (a == 0x1000D010 || a == 0x1000D410)
        v &= 0x7FFFFFFF;
    registers_[a] = v;
    if (a >= kVif1Regs && a <= 0x10003DFF) {
        writeVif1Register(a, v);
        return true;
    }
    if (a == kToIpuChcr) toIpuActive_ = (v & kChcrStart) != 0;
    if (is_dma_chcr(a) && (v & kChcrStart)) startDma(a);
    return true;
}

void PS2Memory::writeVif1Register(uint32_t a, uint32_t v) {
    auto& r = vif_[1];
    switch (a) {
    case 0x10003C10: // FBRST
        if (v & 1) {
            const bool wasMasked = path3Masked_;
            r.fill(0);
            vif1DirectRemaining_ = 0;
            vif1DirectHl_ = false;
            path3Masked_ = false;
            if (wasMasked) releaseHeldPath3();
        }
        if (v & 8) r[kVifStat] &= ~0x3F00u;
        break;
    case 0x10003C30:
        r[kVifMark] = v & 0xFFFF;
        r[kVifStat] &= ~(1u << 6);
        break;
    case 0x10003C40:
        r[kVifCycle] = v & 0xFFFF;
        break;
    case 0x10003C50:
        r[kVifMode] = v & 3;
        break;
    case 0x10003C60:
        r[kVifNum] = v & 0xFF;
        break;
    case 0x10003C70:
        r[kVifMask] = v;
        break;
    case 0x10003C80:
        r[kVifCode] = v;
        break;
    case 0x10003C90:
        r[kVifItops] = v & 0x3FF;
        break;
    case 0x10003CA0:
        r[kVifBase] = v & 0x3FF;
        break;
    case 0x10003CB0:
        r[kVifOfst] = v & 0x3FF;
        break;
    case 0x10003CC0:
        r[kVifTops] = v & 0x3FF;
        break;
    case 0x10003CD0:
        r[kVifItop] = v & 0x3FF;
        break;
    case 0x10003CE0:
        r[kVifTop] = v & 0x3FF;
        break;
    default:
        break;
    }
}
