#pragma once
// Pixel access of the span routines: addresses are 16-bit units of local memory, wrapped at its end.

#include "common/Types.h"

#include <cstring>

namespace gs_scanline {

// The four pixels of a quad lie at these 16-bit offsets from the quad's address, in every format.
inline constexpr u32 kQuadOffset[4] = {0, 2, 8, 10};
inline constexpr u32 kUnitMask = 0x1FFFFF;

inline u32 read32(const u8* vm, u32 unit) {
    u32 v;
    std::memcpy(&v, vm + ((unit & (kUnitMask & ~1u)) << 1), 4);
    return v;
}
inline void write32(u8* vm, u32 unit, u32 v) { std::memcpy(vm + ((unit & (kUnitMask & ~1u)) << 1), &v, 4); }
inline u32 read16(const u8* vm, u32 unit) {
    u16 v;
    std::memcpy(&v, vm + ((unit & kUnitMask) << 1), 2);
    return v;
}
inline void write16(u8* vm, u32 unit, u32 v) {
    const u16 h = static_cast<u16>(v);
    std::memcpy(vm + ((unit & kUnitMask) << 1), &h, 2);
}
// A stored pixel of format class psm (2 is 16-bit, the others 32-bit units).
inline u32 read_pixel(const u8* vm, u32 unit, u32 psm) { return psm == 2 ? read16(vm, unit) : read32(vm, unit); }

// The 16-bit frame layout of a 32-bit colour: 5 bits each of red, green, blue and the alpha bit.
inline u32 to_rgb5a1(u32 c) {
    return ((c & 0xF800F8) >> 3) | ((c & 0x8000F800) >> 6) | ((c & 0xF800F8) >> 9) | ((c & 0x8000F800) >> 16);
}

} // namespace gs_scanline
