/*
 * Emulates the register page by which the EE controls the GS, sending CSR and IMR writes through
 * their side effects and storing other writes as plain memory. The state is one static object
 * whose page is either its own or a block lent by the machine. Interrupts, vsync timing and the
 * GIF unit are reached through optional callbacks, each tested before the call. Display writes set
 * a flag that VSync hands to the GS thread and clears.
 */
#include "core/GSPrivRegs/GSPrivRegs.h"

#include "core/MTGS/MTGS.h"

#include <cstring>
#include <memory>

namespace GSPrivRegs {
namespace {

constexpr u32 kCsr = 0x1000, kImr = 0x1010, kSiglblid = 0x1080;
constexpr u64 kSignal = 1, kFinish = 2, kHsint = 4, kVsint = 8, kEdwint = 16, kReset = 1 << 9;

struct State {
    // Must stay declared before page, whose initializer reads it.
    std::unique_ptr<u8[]> own_page{new u8[8192]()};
    u8* page = own_page.get();
    u32 video_mode = 0;
    bool display_written = false;
    Machine machine;
    SignalState own_signal;
};

State& st() {
    static State s;
    return s;
}

template <typename T> T& at(u32 offset) { return *reinterpret_cast<T*>(st().page + offset); }
u64& csr() { return at<u64>(kCsr); }
u32& imr() { return at<u32>(kImr); }
SignalState& signal() { return st().machine.signal ? *st().machine.signal : st().own_signal; }

void raise_interrupt() {
    if (st().machine.raise_gs_interrupt) st().machine.raise_gs_interrupt();
}

void csr_write(u64 value) {
    SignalState& sig = signal();
    // Reset overrides the other bits in the same write. CSR and IMR are set after the clearing,
    // which would otherwise wipe them.
    if (value & kReset) {
        sig.queued = false;
        sig.finish_fired = 1;
        std::memset(st().page, 0, 8192);
        imr() = kImrAfterReset;
        csr() = kCsrAfterReset;
        MTGS::ResetGS(false);
        return;
    }
    if (value & kSignal) {
        const bool was_set = csr() & kSignal;
        if (sig.queued) {
            u32& sigid = at<u32>(kSiglblid);
            // The queued signal replaces only the bits its mask selects: data 0x1234 with mask
            // 0x00FF over 0xAB00 gives 0xAB34. CSR keeps SIGNAL set, as this signal now waits for
            // its own acknowledgement.
            sigid = (sig.data & sig.mask) | (sigid & ~sig.mask);
            if (!(imr() & 0x100)) raise_interrupt();
            csr() |= kSignal;
        } else {
            csr() &= ~kSignal;
        }
        sig.queued = false;
        // Comes last, so the GIF unit resumes with the queue already empty. was_set was read
        // before the bit could be cleared.
        if (was_set && st().machine.gif_execute) st().machine.gif_execute();
    }
    if (value & kFinish) {
        csr() &= ~kFinish;
        sig.finish_pending = 0;
        sig.finish_fired = 0;
    }
    csr() &= ~(value & (kHsint | kVsint | kEdwint));
}

void imr_write(u32 value) {
    const u32 old = imr();
    // Unmasking an event that is already pending raises its interrupt at once. Going from 0x7F00
    // to 0x7E00 clears bit 8, which matches CSR bit 0, SIGNAL.
    if ((((~value & old) >> 8) & csr() & 0x1F) != 0) raise_interrupt();
    imr() = (value & 0x1F00) | 0x6000;
}

// Folds mirrored addresses together and keeps the offset inside the page: 0x12000470 becomes 0x70.
u32 store_offset(u32 addr) { return addr & 0x13FF; }

// A 64-bit store of a display register: the frame's pictures come from there.
void note_store64(u32 offset, u64 old, u64 value) {
    if (offset == 0x00 || offset == 0x70 || offset == 0x90) st().display_written = true;
    if ((offset == 0x10 || offset == 0x20) && old != value && st().machine.update_vsync_rate)
        st().machine.update_vsync_rate(false);
}

bool is_csr(u32 addr) { return (addr & 0x13F8) == kCsr; }
bool is_imr(u32 addr) { return (addr & 0x13F8) == kImr; }

} // namespace

// The struct is copied, but its signal pointer is kept, so the target must outlive its use here.
void SetMachine(const Machine& machine) { st().machine = machine; }

// The GIF unit reads CSR through it at every VU1 program start: the state's look is taken inline.
[[gnu::flatten]] u8* Page() { return st().page; }

void UsePage(u8* page) { st().page = page ? page : st().own_page.get(); }

void Write8(u32 addr, u8 value) {
    if (is_csr(addr)) {
        switch (addr & 7) {
        case 0: csr_write(value); return;
        case 1:
            // Bit 1 of this byte is bit 9 of the register, the reset bit.
            if (value & 2) csr_write(kReset);
            return;
        case 2:
        case 3: return;
        default: break;
        }
    }
    at<u8>(store_offset(addr)) = value;
}

void Write16(u32 addr, u16 value) {
    if (is_csr(addr)) {
        if ((addr & 7) == 0) return csr_write(value);
        if ((addr & 7) == 2) return;
    }
    if (is_imr(addr) && (addr & 7) == 0) return imr_write(value);
    at<u16>(store_offset(addr) & ~1u) = value;
}

void Write32(u32 addr, u32 value) {
    if (is_csr(addr) && (addr & 7) == 0) return csr_write(value);
    if (is_imr(addr) && (addr & 7) == 0) return imr_write(value);
    at<u32>(addr & 0x13FC) = value;
}

void Write64(u32 addr, u64 value) {
    if (is_csr(addr)) return csr_write(value);
    if (is_imr(addr)) return imr_write(static_cast<u32>(value));
    const u32 offset = store_offset(addr) & ~7u;
    const u64 old = at<u64>(offset);
    at<u64>(offset) = value;
    note_store64(offset, old, value);
}

void Write128(u32 addr, const u64* value) {
    Write64(addr, value[0]);
    Write64(addr + 8, value[1]);
}

u8 Read8(u32 addr) {
    if ((addr & 0x13F0) == kSiglblid) return at<u8>(store_offset(addr));
    // Outside the SIGLBLID block, reads wrap onto the 16 bytes at CSR, so even address 0x12000010
    // returns CSR's first byte.
    return at<u8>(kCsr + (addr & 0xF));
}
u16 Read16(u32 addr) {
    if ((addr & 0x13F0) == kSiglblid) return at<u16>(store_offset(addr) & ~1u);
    return at<u16>(kCsr + (addr & 6));
}
u32 Read32(u32 addr) {
    if ((addr & 0x13F0) == kSiglblid) return at<u32>(addr & 0x13FC);
    return at<u32>(kCsr + (addr & 0xC));
}
u64 Read64(u32 addr) {
    if ((addr & 0x13F0) == kSiglblid) return at<u64>(store_offset(addr) & ~7u);
    return at<u64>(kCsr + (addr & 8));
}

// The callback runs last, when it can see mode 0 and the cleared page.
void Reset() {
    MTGS::ResetGS(true);
    st().video_mode = 0;
    std::memset(st().page, 0, 8192);
    if (st().machine.update_vsync_rate) st().machine.update_vsync_rate(true);
}

void SetVideoMode(u32 mode) {
    st().video_mode = mode;
    if (st().machine.update_vsync_rate) st().machine.update_vsync_rate(true);
}

u32 VideoMode() { return st().video_mode; }

void VSync() {
    const bool written = st().display_written;
    st().display_written = false;
    MTGS::PostVsyncStart(written);
}

void Freeze(u8* out) {
    std::memcpy(out, st().page, 8192);
    std::memcpy(out + 8192, &st().video_mode, 4);
}

// Copies the bytes straight in, without the side effects of register writes. The input must hold
// kFreezeSize bytes.
void Defrost(const u8* in) {
    std::memcpy(st().page, in, 8192);
    std::memcpy(&st().video_mode, in + 8192, 4);
}

} // namespace GSPrivRegs
