/*
 * Translates guest addresses to host pointers and moves bytes, words, strings and call arguments
 * across that border. guest_byte_pointer holds the address rule: the scratchpad has its own host
 * memory, and other reachable addresses fold into RDRAM. guest_span and guest_room add the
 * distance to the end of the region. The read and write functions use the pointer where there is
 * one and fall back to the runtime's memory object where there isn't.
 */
#include "runtime/sdk/frame/guest_frame.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/core/ps2_runtime.h"

#include <cstring>
#include <iostream>
#include <map>
#include <mutex>

namespace {

constexpr uint32_t kScratchpadBytes = 0x4000;

bool in_scratchpad_window(uint32_t a) {
    // Bit 31 is ignored, so 0x70000000 and 0xF0000000 name the same scratchpad byte.
    const uint32_t low = a & 0x7FFFFFFFu;
    return low >= 0x70000000u && low < 0x70000000u + kScratchpadBytes;
}

// Segments with bit 30 set hold no memory a handler may reach, apart from the scratchpad: the kernel's
// accessor and the IOP adapter refuse them too, so a stray pointer there never lands on the kernel area.
bool reachable(uint32_t a) {
    return in_scratchpad_window(a) || (a & 0x40000000u) == 0;
}

// Bytes from a translated address to the end of its region.
uint32_t region_room(uint32_t a) {
    // For 0x70003FFC this gives 4.
    if (in_scratchpad_window(a)) return kScratchpadBytes - ((a & 0x7FFFFFFFu) - 0x70000000u);
    return kGuestRangeLimit - (a & 0x1FFFFFFu);
}

} // namespace

uint8_t* guest_byte_pointer(uint8_t* rdram, uint32_t a) {
    // The scratchpad must be tested first: its addresses have bit 30 set, which the test below
    // would refuse. It also works without rdram.
    if (in_scratchpad_window(a))
        return scratchpad_base ? scratchpad_base + ((a & 0x7FFFFFFFu) - 0x70000000u) : nullptr;
    if (!rdram || !reachable(a)) return nullptr;
    // Keeping the low 25 bits makes mirrors meet: 0x20100000 and 0x80100000 both give offset
    // 0x100000.
    return rdram + (a & 0x1FFFFFFu);
}

uint8_t* guest_span(uint8_t* rdram, uint32_t address, uint32_t size) {
    uint8_t* p = guest_byte_pointer(rdram, address);
    // A span never crosses the end of its region, so the caller may use all size bytes from the
    // pointer.
    if (!p || size > region_room(address)) return nullptr;
    return p;
}

uint32_t guest_room(uint8_t* rdram, uint32_t address) {
    return guest_byte_pointer(rdram, address) ? region_room(address) : 0;
}

// Cuts a size to the guest memory limit. Oversized requests are counted per name and only the
// first 16 of each are logged, so a call made in a loop can't flood the log.
uint32_t clamp_guest_range(uint32_t size, const char* name) {
    if (size <= kGuestRangeLimit) return size;
    static std::mutex mutex;
    static std::map<std::string, uint32_t> counts;
    uint32_t count;
    {
        // The lock covers just the shared map; the count is copied out so that printing happens
        // without it.
        std::lock_guard lock(mutex);
        count = ++counts[name ? name : "memop"];
    }
    if (count <= 16)
        std::cerr << '[' << (name ? name : "memop") << "] size clamp from 0x" << std::hex << size << " to 0x"
                  << kGuestRangeLimit << std::dec << std::endl;
    return kGuestRangeLimit;
}

std::string read_guest_cstring(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t max_bytes) {
    std::string out;
    if (address == 0 || max_bytes == 0) return out;
    out.reserve(std::min<uint32_t>(max_bytes, 128));
    // The 64-bit index stops the read at the top of the address space instead of wrapping to 0.
    // Each byte is translated on its own, so a string may run across regions.
    for (uint64_t i = 0; i < max_bytes && address + i <= 0xFFFFFFFFull; ++i) {
        const uint32_t a = static_cast<uint32_t>(address + i);
        uint8_t byte;
        if (const uint8_t* p = rdram ? guest_byte_pointer(rdram, a) : nullptr) {
            byte = *p;
        } else if (runtime && reachable(a)) {
            try {
                byte = runtime->memory().read8(a);
            } catch (...) {
                // A failed read ends the string, and what was gathered so far is returned.
                break;
            }
        } else {
            break;
        }
        if (byte == 0) break;
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// Returns false at the first byte that can't be read; out then holds the bytes before it.
bool read_guest_bytes(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, void* out, uint32_t length) {
    auto* dst = static_cast<uint8_t*>(out);
    for (uint32_t done = 0; done < length;) {
        const uint32_t a = address + done; // addresses wrap like the guest's own
        if (uint8_t* p = rdram ? guest_byte_pointer(rdram, a) : nullptr) {
            // Copies up to the end of the region in one go, then translates the next address
            // afresh.
            const uint32_t n = std::min(length - done, region_room(a));
            std::memcpy(dst + done, p, n);
            done += n;
            continue;
        }
        if (!runtime || !reachable(a)) return false;
        try {
            dst[done] = runtime->memory().read8(a);
        } catch (...) {
            return false;
        }
        ++done;
    }
    return true;
}

// On failure out keeps its old value, so callers set a default first, as guest_argument does.
void read_guest_u32(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t& out) {
    uint8_t b[4];
    // A word at the end of a region is read byte by byte through the address rule.
    if (read_guest_bytes(rdram, runtime, address, b, 4))
        out = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

bool write_guest_bytes(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, const void* bytes,
                       uint32_t length) {
    if (!bytes || length == 0) return true;
    // Nothing is written unless every byte can be.
    for (uint64_t j = 0; j < length; ++j)
        if (address + j > 0xFFFFFFFFull || !reachable(static_cast<uint32_t>(address + j))) return false;
    const auto* src = static_cast<const uint8_t*>(bytes);
    for (uint32_t j = 0; j < length; ++j) {
        uint8_t* p = rdram ? guest_byte_pointer(rdram, address + j) : nullptr;
        if (p) {
            *p = src[j];
            continue;
        }
        if (!runtime) return false;
        // With no host pointer for a byte, the whole range is written through the runtime from its
        // start; bytes stored earlier just get the same value again.
        for (uint32_t k = 0; k < length; ++k) {
            try {
                runtime->memory().write8(address + k, src[k]);
            } catch (...) {
                return false;
            }
        }
        return true;
    }
    return true;
}

uint32_t hostPtrToPs2Addr(uint8_t* rdram, const void* host_pointer) {
    // The subtraction is unsigned, so a pointer below rdram becomes a huge distance and one
    // comparison covers both ends.
    const auto d = reinterpret_cast<uintptr_t>(host_pointer) - reinterpret_cast<uintptr_t>(rdram);
    if (d < kGuestRangeLimit) return static_cast<uint32_t>(d);
    std::cerr << "Warning: hostPtrToPs2Addr failed - host pointer " << host_pointer
              << " is outside rdram range [" << static_cast<const void*>(rdram) << ", "
              << static_cast<const void*>(rdram + kGuestRangeLimit) << ")" << std::endl;
    // 0 is also the address of the first RDRAM byte, so the result alone doesn't tell failure from
    // success.
    return 0;
}

uint64_t guest_argument(uint8_t* rdram, PS2Runtime* runtime, const R5900Context& ctx, uint32_t index) {
    // Arguments 0 to 7 are in registers 4 to 11 and later ones in 8-byte stack slots, so argument
    // 9 is at sp + 8. A half that can't be read counts as 0.
    if (index <= 7) return ee_ctx::gpr_u64(ctx, 4 + index);
    const uint32_t slot = ee_ctx::gpr_u32(ctx, ee_ctx::kSp) + 8 * (index - 8);
    uint32_t lo = 0, hi = 0;
    read_guest_u32(rdram, runtime, slot, lo);
    read_guest_u32(rdram, runtime, slot + 4, hi);
    return lo | uint64_t{hi} << 32;
}

// Counting starts after the fixed arguments: with two of them, the first variable one is index 2,
// in register 6.
GuestVarArgs::GuestVarArgs(uint8_t* r, R5900Context* c, PS2Runtime* rt, uint32_t fixed_args)
    : rdram(r), ctx(c), runtime(rt), next_index(fixed_args) {}

uint64_t GuestVarArgs::argument(uint32_t index) const {
    return ctx ? guest_argument(rdram, runtime, *ctx, index) : 0;
}

std::string printable_for_log(std::string s) {
    for (char& c : s) {
        // Without the cast, bytes from 0x80 up could compare as negative where char is signed.
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && u != '\n' && u != '\r' && (u < 0x20 || u > 0x7E)) c = '.';
    }
    return s;
}
