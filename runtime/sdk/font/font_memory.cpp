/*
 * Reads and writes guest memory for the font code in two ways and starts its GIF transfers. The
 * span functions go through guest_span, so an address outside reachable memory gives a fallback or
 * no write. The direct functions mask the address into RDRAM and need a non-null rdram.
 */
#include "runtime/sdk/font/font_memory.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <cstring>

namespace font {
namespace {
constexpr uint32_t kRdramMask = 0x1FFFFFF;
}

uint32_t span_read32(uint8_t* rdram, uint32_t address, uint32_t fallback) {
    // Asks for all four bytes, so a word that runs over the end of its region counts as
    // unreadable.
    const uint8_t* p = guest_span(rdram, address, 4);
    if (!p) return fallback;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void span_write32(uint8_t* rdram, uint32_t address, uint32_t value) {
    if (uint8_t* p = guest_span(rdram, address, 4)) std::memcpy(p, &value, 4);
}

void span_copy(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t length) {
    // An unreachable side has no room, which makes n zero and the copy a no-op. memmove allows the
    // two ranges to overlap.
    const uint32_t n = std::min({length, guest_room(rdram, to), guest_room(rdram, from)});
    uint8_t* dst = guest_span(rdram, to, n);
    const uint8_t* src = guest_span(rdram, from, n);
    if (n && dst && src) std::memmove(dst, src, n);
}

uint8_t direct_read8(const uint8_t* rdram, uint32_t address) {
    // A scratchpad address lands in RDRAM here: 0x70000010 reads offset 0x10, unlike in the span
    // functions.
    return rdram[address & kRdramMask];
}

uint64_t direct_read64(const uint8_t* rdram, uint32_t address) {
    uint64_t v = 0;
    // Going byte by byte lets the value be unaligned or wrap at the end of RDRAM.
    for (uint32_t i = 0; i < 8; ++i)
        v |= uint64_t{direct_read8(rdram, address + i)} << (8 * i);
    return v;
}

uint32_t direct_read32(const uint8_t* rdram, uint32_t address) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i)
        v |= uint32_t{direct_read8(rdram, address + i)} << (8 * i);
    return v;
}

int16_t direct_read16(const uint8_t* rdram, uint32_t address) {
    // The bytes FF FF give -1, as glyph offsets may be negative.
    return static_cast<int16_t>(direct_read8(rdram, address) | direct_read8(rdram, address + 1) << 8);
}

void direct_write32(uint8_t* rdram, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        rdram[(address + i) & kRdramMask] = static_cast<uint8_t>(value >> (8 * i));
}

void direct_write64(uint8_t* rdram, uint32_t address, uint64_t value) {
    for (uint32_t i = 0; i < 8; ++i)
        rdram[(address + i) & kRdramMask] = static_cast<uint8_t>(value >> (8 * i));
}

void start_gif_transfer(PS2Runtime* runtime, uint32_t packet, uint32_t quadwords, bool flush) {
    PS2Memory& memory = runtime->memory();
    // Address and count must be in place before the third write, which starts the channel.
    memory.writeHardwareRegister(0x1000A010, packet);
    memory.writeHardwareRegister(0x1000A020, quadwords);
    memory.writeHardwareRegister(0x1000A000, 0x101);
    if (flush) memory.flushPendingTransfers();
}

} // namespace font
