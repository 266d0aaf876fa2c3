/*
 * Serves guest loads and stores by turning a guest address into a host buffer or a register unit.
 * A PS2Memory gets its buffers from initialize; a failed call leaves it with none. Scalar accesses
 * try directly reachable RDRAM first, then the GS unit's mirror, the scratchpad, the translated
 * address in RDRAM or a VU memory, and last the hardware registers; quadword accesses start at the
 * scratchpad. Misaligned accesses and TLB misses throw, while an address that nothing claims reads
 * as zero and drops writes. guest_host_pointer is a separate route that neither translates nor
 * throws.
 */
#include "runtime/memory/guest_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "runtime/base/hex_text.h"
#include "runtime/hw/hardware_units.h"
#include "runtime/hw/runtime_vu0.h"
#include "runtime/hw/runtime_vu1.h"

// Shared by the whole process: the PS2Memory initialised last sets it, and while it is null
// guest_host_pointer refuses scratchpad addresses.
uint8_t* scratchpad_base = nullptr;

namespace {

// RDRAM offset of an address that reaches RDRAM without the TLB (physical, its mirror, kseg0, kseg1).
inline uint32_t direct_rdram_offset(uint32_t a) {
    // For example, 0x20100000 here and 0x80100000 on the next line both give 0x100000.
    if ((a >> 29) == 1) return a & 0x01FFFFFF;
    if ((a >> 30) == 2) return a & 0x1FFFFFFF;
    // Addresses from 0x40000000 to 0x7FFFFFFF and from 0xC0000000 up also come through unchanged;
    // they are larger than any RDRAM window, so the caller's size test turns them down.
    return a;
}

constexpr uint32_t kHardwareBase = 0x10000000;
constexpr uint32_t kHardwareEnd = 0x10010000;
constexpr uint32_t kVif0Fifo = 0x10004000;
constexpr uint32_t kVif1Fifo = 0x10005000;

[[noreturn]] void throw_unaligned(unsigned width, bool write, uint32_t address) {
    throw std::runtime_error("Unaligned " + std::to_string(width * 8) + "-bit " + (write ? "write" : "read") +
                             " at address: 0x" + hex_text(address));
}

// The last check before every host access of guest memory.
void check_access_bounds(uint64_t offset, unsigned width, uint64_t region, bool write, const char* label,
                         uint32_t address) {
    // The sum is 64-bit, so it cannot wrap. Callers pass a region of 0 when the buffer does not
    // exist, which makes every access throw instead of touching a null pointer.
    if (offset + width <= region) return;
    throw std::runtime_error(std::string(write ? "write" : "read") + std::to_string(width * 8) + " " + label +
                             " out-of-bounds at address: 0x" + hex_text(address));
}

// Bit 31 is ignored, so 0xF0000000 to 0xF0003FFF match as well as 0x70000000 to 0x70003FFF.
bool is_scratchpad(uint32_t a) {
    return (a & 0x7FFFC000u) == 0x70000000u;
}

// Throws std::bad_alloc when the host has no room, which initialize turns into a false result.
std::unique_ptr<uint8_t[]> zeroed(uint64_t size) {
    auto p = std::make_unique<uint8_t[]>(size); // value-initialised: zero
    return p;
}

// Going through memcpy avoids the alignment and aliasing rules that a cast pointer would have to
// meet.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace

uint8_t* guest_host_pointer(uint8_t* rdram, uint32_t address, uint32_t size) {
    if (!rdram) return nullptr;
    if (is_scratchpad(address)) {
        const uint32_t offset = address & 0x3FFF;
        // An offset of 0x3FF0 with size 0x10 ends exactly at 0x4000 and is accepted; size 0x11 is
        // refused. Widening to 64 bits keeps a huge size from wrapping past the test.
        if (!scratchpad_base || uint64_t{offset} + size > kScratchpadSize) return nullptr;
        return scratchpad_base + offset;
    }
    // No translation: every other address aliases into RDRAM, bit 30 (above the cached and uncached
    // segments) onto its start; only a block that would run past the end of RDRAM is refused.
    const uint32_t offset = address >= 0x20000000 && (address & 0x40000000) ? 0 : address & 0x01FFFFFF;
    if (uint64_t{offset} + size > kRdramSize) return nullptr;
    return rdram + offset;
}

// The units receive this object while the members declared after hwUnits_, such as tlb_ and
// codeRegions_, are not yet constructed, so their constructors must not use those.
PS2Memory::PS2Memory() : hwUnits_(std::make_unique<HardwareUnits>(*this)) {}

PS2Memory::~PS2Memory() {
    releaseBuffers();
}

void PS2Memory::releaseBuffers() {
    // Must come before scratchpad_ is reset, while the pointers can still be compared. If another
    // PS2Memory has since published its own scratchpad, the global is left alone.
    if (scratchpad_base == scratchpad_.get()) scratchpad_base = nullptr;
    rdram_.reset();
    rdramSize_ = 0;
    rdramWindow_ = 0;
    scratchpad_.reset();
    gsMemory_.reset();
    vu0Micro_.reset();
    vu0Data_.reset();
    vu1Micro_.reset();
    vu1DataOwned_.reset();
    // initialize gave vu1_ a raw pointer to the buffer just freed, so it has to be replaced here.
    vu1_.useOwnData(nullptr);
}

// May be called again: old buffers, code regions and unit state are dropped first. If any
// allocation throws, the buffers already made are released too, so the object never keeps a
// partial set.
bool PS2Memory::initialize(uint64_t rdramSize) {
    releaseBuffers();
    codeRegions_.clear();
    hwUnits_->reset();
    try {
        rdram_ = zeroed(rdramSize);
        rdramSize_ = rdramSize;
        // Accesses are checked against this value, not rdramSize_: a 64 MiB buffer is still
        // reached only in its first 32 MiB, and a smaller buffer limits the window to its own
        // size.
        rdramWindow_ = std::min<uint64_t>(rdramSize, kRdramSize);
        scratchpad_ = zeroed(kScratchpadSize);
        scratchpad_base = scratchpad_.get();
        tlb_.assign(kTlbEntries, TlbEntry{});

        gsMemory_ = zeroed(kGsLocalMemorySize);
        vu0Micro_ = zeroed(kVu0MemorySize);
        vu0Data_ = zeroed(kVu0MemorySize);
        vu1Micro_ = zeroed(kVu1MemorySize);
        vu1DataOwned_ = zeroed(kVu1MemorySize);
        vu1_.useOwnData(vu1DataOwned_.get());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error initializing PS2 memory: %s\n", e.what());
        releaseBuffers();
        return false;
    }
    return true;
}

// Only addresses from 0xC0000000 up consult the TLB. A scratchpad address yields its bare offset,
// which looks just like a low RDRAM address, so callers must test is_scratchpad before using the
// result.
uint32_t PS2Memory::translateAddress(uint32_t a) const {
    if (is_scratchpad(a)) return a & 0x3FFF;
    if (a >= 0x20000000 && a < 0x40000000) return a & 0x01FFFFFF;
    if (a >= 0x80000000 && a < 0xC0000000) return a & 0x1FFFFFFF;
    if (a < 0x80000000) return a;
    for (const TlbEntry& e : tlb_) {
        if (!e.valid) continue;
        // m covers the bits inside the page, and the rest must equal vpn; the first valid match
        // wins. With a zero page_mask, vpn 0xC0000000 and pfn 0x100, address 0xC0000234 gives
        // 0x100000 | 0x234 = 0x100234.
        const uint32_t m = (e.page_mask & 0x01FFE000) | 0xFFF;
        if (((a ^ e.vpn) & ~m) == 0) return (e.pfn << 12) | (a & m);
    }
    throw std::runtime_error("TLB miss for address: 0x" + hex_text(a));
}

bool PS2Memory::setTlbEntry(uint32_t index, uint32_t vpn, uint32_t pfn, uint32_t pageMask, bool valid) {
    // tlb_ is empty until initialize fills it, so the second test rejects entries set too early.
    if (index >= kTlbEntries || index >= tlb_.size()) return false;
    tlb_[index] = {vpn & 0xFFFFF000, pfn & 0xFFFFF, pageMask & 0x01FFE000, valid};
    return true;
}

// Finds the VU memory that holds a physical address. offset and vu1Micro are written only on
// success, so callers must set them beforehand and read them only when the result is not null.
uint8_t* PS2Memory::vuWindow(uint32_t p, uint32_t width, uint32_t& offset, bool& vu1Micro) {
    struct Window {
        uint32_t base, size;
        uint8_t* buffer;
    };
    // Built at each call, so it follows buffers replaced by initialize and whatever vu1_.data()
    // returns at that moment.
    const Window windows[4] = {{kVu0MicroBase, kVu0MemorySize, vu0Micro_.get()},
                               {kVu0DataBase, kVu0MemorySize, vu0Data_.get()},
                               {kVu1MicroBase, kVu1MemorySize, vu1Micro_.get()},
                               {kVu1DataBase, kVu1MemorySize, vu1_.data()}};
    for (int i = 0; i < 4; ++i) {
        const Window& w = windows[i];
        if (p < w.base || p - w.base >= w.size) continue;
        // An access that starts inside a window but ends beyond it is refused, not continued in
        // the next window.
        if (!w.buffer || uint64_t{p - w.base} + width > w.size) return nullptr;
        offset = p - w.base;
        vu1Micro = i == 2;
        return w.buffer;
    }
    return nullptr;
}

template <typename T>
T PS2Memory::readScalar(uint32_t a) {
    constexpr unsigned w = sizeof(T);
    if (w > 1 && (a % w) != 0) throw_unaligned(w, false, a);
    // RDRAM first: no other row of the map translates below 32 MiB.
    if (const uint32_t d = direct_rdram_offset(a); uint64_t{d} + w <= rdramWindow_)
        return load<T>(rdram_.get() + d);
    if constexpr (w == 4 || w == 8) {
        // Tried before translation, and only for 32-bit and 64-bit accesses; v is meaningful only
        // when mirrorRead returns true.
        uint64_t v;
        if (hwUnits_->gs().mirrorRead(a, w, v)) return static_cast<T>(v);
    }
    if (is_scratchpad(a)) {
        const uint32_t off = a & 0x3FFF;
        check_access_bounds(off, w, scratchpad_ ? kScratchpadSize : 0, false, "scratchpad", a);
        return load<T>(scratchpad_.get() + off);
    }
    const uint32_t p = translateAddress(a);
    // With a full 32 MiB window only TLB-mapped addresses get here. With less RDRAM, addresses
    // past its end arrive too, and the bounds check throws.
    if (p <= 0x01FFFFFF) {
        check_access_bounds(p, w, rdramWindow_, false, "rdram", a);
        return load<T>(rdram_.get() + p);
    }
    uint32_t off = 0;
    bool vu1Micro = false;
    if (uint8_t* buf = vuWindow(p, w, off, vu1Micro)) {
        check_access_bounds(off, w, p >= kVu1MicroBase ? kVu1MemorySize : kVu0MemorySize, false, "vu", a);
        return load<T>(buf + off);
    }
    if (p >= kHardwareBase && p < kHardwareEnd) {
        // Registers are read as whole words and the wanted part shifted down: a byte read at
        // 0x10000003 takes the word at 0x10000000 and shifts it by 24.
        if constexpr (w == 1) return static_cast<T>(readHardwareRegister(p & ~3u) >> ((p & 3) * 8));
        if constexpr (w == 2) return static_cast<T>(readHardwareRegister(p & ~3u) >> ((p & 2) * 8));
        if constexpr (w == 4) return readHardwareRegister(p);
        if constexpr (w == 8) {
            // At the physical address both halves come from the stored words, so no register's
            // read behaviour runs. Through another segment, such as 0xB0000000, the read becomes
            // two read32 calls.
            if (a >= kHardwareBase && a < kHardwareEnd)
                return storedRegister(a) | (uint64_t{storedRegister(a + 4)} << 32);
            return read32(a) | (uint64_t{read32(a + 4)} << 32);
        }
    }
    return 0;
}

template <typename T>
void PS2Memory::writeScalar(uint32_t a, T value) {
    constexpr unsigned w = sizeof(T);
    if (w > 1 && (a % w) != 0) throw_unaligned(w, true, a);
    if (const uint32_t d = direct_rdram_offset(a); uint64_t{d} + w <= rdramWindow_) {
        if constexpr (w >= 4) {
            // The empty test spares ordinary stores the region lookup while no code region is
            // registered.
            if (!codeRegions_.empty()) markCodeModified(a, w);
        }
        store<T>(rdram_.get() + d, value);
        return;
    }
    if constexpr (w == 4 || w == 8) {
        if (hwUnits_->gs().mirrorWrite(a, w, value)) return;
    }
    if (is_scratchpad(a)) {
        const uint32_t off = a & 0x3FFF;
        check_access_bounds(off, w, scratchpad_ ? kScratchpadSize : 0, true, "scratchpad", a);
        store<T>(scratchpad_.get() + off, value);
        return;
    }
    const uint32_t p = translateAddress(a);
    if (p <= 0x01FFFFFF) {
        if constexpr (w >= 4) {
            if (!codeRegions_.empty()) markCodeModified(a, w);
        }
        check_access_bounds(p, w, rdramWindow_, true, "rdram", a);
        store<T>(rdram_.get() + p, value);
        return;
    }
    uint32_t off = 0;
    bool vu1Micro = false;
    if (uint8_t* buf = vuWindow(p, w, off, vu1Micro)) {
        check_access_bounds(off, w, p >= kVu1MicroBase ? kVu1MemorySize : kVu0MemorySize, true, "vu", a);
        store<T>(buf + off, value);
        // Sent after the store, so the new bytes are already in place when the notice arrives.
        if (vu1Micro) notifyVu1MicroWrite(off, w);
        return;
    }
    if (p >= kHardwareBase && p < kHardwareEnd) {
        if constexpr (w <= 2) {
            // The old word comes straight from the store, so merging runs no register's read
            // behaviour. Writing byte 0xAB at offset 1 of 0x11223344 uses shift 8 and mask 0xFF00,
            // and passes 0x1122AB44 on as a full word write.
            uint32_t& word = hwUnits_->store().word(p & ~3u);
            const unsigned shift = (w == 1 ? (p & 3) : (p & 2)) * 8;
            const uint32_t mask = (w == 1 ? 0xFFu : 0xFFFFu) << shift;
            const uint32_t next = (word & ~mask) | ((uint32_t{value} << shift) & mask);
            writeHardwareRegister(p & ~3u, next);
        } else if constexpr (w == 4) {
            writeHardwareRegister(p, value);
        } else {
            // The low half goes first; where writes have side effects, they happen in that order.
            write32(a, static_cast<uint32_t>(value));
            write32(a + 4, static_cast<uint32_t>(value >> 32));
        }
    }
}

uint8_t PS2Memory::read8(uint32_t a) {
    return readScalar<uint8_t>(a);
}
uint16_t PS2Memory::read16(uint32_t a) {
    return readScalar<uint16_t>(a);
}
uint32_t PS2Memory::read32(uint32_t a) {
    return readScalar<uint32_t>(a);
}
uint64_t PS2Memory::read64(uint32_t a) {
    return readScalar<uint64_t>(a);
}
void PS2Memory::write8(uint32_t a, uint8_t v) {
    writeScalar<uint8_t>(a, v);
}
void PS2Memory::write16(uint32_t a, uint16_t v) {
    writeScalar<uint16_t>(a, v);
}
void PS2Memory::write32(uint32_t a, uint32_t v) {
    writeScalar<uint32_t>(a, v);
}
void PS2Memory::write64(uint32_t a, uint64_t v) {
    writeScalar<uint64_t>(a, v);
}

// There is no direct RDRAM path here, so the scratchpad test has to precede translateAddress.
// Unaligned loads are used because guest alignment says nothing about the alignment of the host
// buffer.
__m128i PS2Memory::read128(uint32_t a) {
    if (a % 16) throw_unaligned(16, false, a);
    if (is_scratchpad(a)) {
        const uint32_t off = a & 0x3FFF;
        check_access_bounds(off, 16, scratchpad_ ? kScratchpadSize : 0, false, "scratchpad", a);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratchpad_.get() + off));
    }
    const uint32_t p = translateAddress(a);
    if (p <= 0x01FFFFFF) {
        check_access_bounds(p, 16, rdramWindow_, false, "rdram", a);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdram_.get() + p));
    }
    uint32_t off = 0;
    bool vu1Micro = false;
    if (uint8_t* buf = vuWindow(p, 16, off, vu1Micro)) {
        check_access_bounds(off, 16, p >= kVu1MicroBase ? kVu1MemorySize : kVu0MemorySize, false, "vu", a);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + off));
    }
    return _mm_setzero_si128(); // hardware registers and unmapped addresses
}

void PS2Memory::write128(uint32_t a, const void* value16) {
    if (a % 16) throw_unaligned(16, true, a);
    // Copying first lets value16 be unaligned or overlap the guest memory being written.
    uint8_t v[16];
    std::memcpy(v, value16, 16);
    if (is_scratchpad(a)) {
        const uint32_t off = a & 0x3FFF;
        check_access_bounds(off, 16, scratchpad_ ? kScratchpadSize : 0, true, "scratchpad", a);
        std::memcpy(scratchpad_.get() + off, v, 16);
        return;
    }
    const uint32_t p = translateAddress(a);
    if (p <= 0x01FFFFFF) {
        if (!codeRegions_.empty()) markCodeModified(a, 16);
        check_access_bounds(p, 16, rdramWindow_, true, "rdram", a);
        std::memcpy(rdram_.get() + p, v, 16);
        return;
    }
    uint32_t off = 0;
    bool vu1Micro = false;
    if (uint8_t* buf = vuWindow(p, 16, off, vu1Micro)) {
        check_access_bounds(off, 16, p >= kVu1MicroBase ? kVu1MemorySize : kVu0MemorySize, true, "vu", a);
        std::memcpy(buf + off, v, 16);
        if (vu1Micro) notifyVu1MicroWrite(off, 16);
        return;
    }
    // These two addresses lie inside the hardware range, so this test must come before it;
    // otherwise the quadword would be split into register writes instead of reaching the VIF as
    // one piece.
    if (p == kVif0Fifo || p == kVif1Fifo) {
        vifProcessBuffer(p == kVif0Fifo ? 0 : 1, v, 16);
        return;
    }
    if (p >= kHardwareBase && p < kHardwareEnd) {
        // write64 splits each half again, so register words are written from the lowest address
        // upwards.
        write64(a, load<uint64_t>(v));
        write64(a + 8, load<uint64_t>(v + 8));
    }
}
