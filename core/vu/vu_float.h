#pragma once
// Operand and result rules shared by every floating-point VU operation, on raw 32-bit patterns.

#include <bit>

#include "common/Config.h"
#include "core/vu/vu_state.h"

namespace qor::vu {

inline constexpr u32 kVuMaxFloat = 0x7F7FFFFF;

inline bool vu0_overflow_on() { return EmuConfig.Cpu.Recompiler.vu0Overflow; }
inline bool unit_overflow_on(const VuState& vu) {
    return vu.unit ? EmuConfig.Cpu.Recompiler.vu1Overflow : EmuConfig.Cpu.Recompiler.vu0Overflow;
}

inline constexpr u32 exponent_of(u32 v) { return (v >> 23) & 0xFF; }
inline float as_float(u32 v) { return std::bit_cast<float>(v); }
inline u32 as_bits(float f) { return std::bit_cast<u32>(f); }

// Denormals become the zero of their sign; infinities and NaNs the largest finite value when clamping is on.
inline u32 NormalizeVuFloat(u32 v) {
    const u32 e = exponent_of(v);
    if (e == 0) return v & 0x80000000u;
    if (e == 255 && vu0_overflow_on()) return (v & 0x80000000u) | kVuMaxFloat;
    return v;
}
inline float normalized(u32 v) { return as_float(NormalizeVuFloat(v)); }

// One lane of the MAC flag: zero bit 3-lane, sign 7-lane, underflow 11-lane, overflow 15-lane.
inline u32 VuMacUpdate(VuState& vu, u32 lane, float result) {
    const u32 v = as_bits(result);
    const u32 zero = 8u >> lane, sign = 0x80u >> lane, under = 0x800u >> lane, over = 0x8000u >> lane;
    u32 mac = vu.macflag & ~(zero | sign | under | over);
    if (v & 0x80000000u) mac |= sign;
    u32 out = v;
    if (result == 0.0f) {
        mac |= zero;
    } else if (exponent_of(v) == 255) {
        mac |= over;
        if (unit_overflow_on(vu)) out = (v & 0x80000000u) | kVuMaxFloat;
    } else if (exponent_of(v) == 0) {
        mac |= under | zero;
        out = v & 0x80000000u;
    }
    vu.macflag = mac;
    return out;
}
inline void VuMacClear(VuState& vu, u32 lane) { vu.macflag &= ~(0x8888u >> lane); }

inline void VuStatUpdate(VuState& vu) {
    u32 s = 0;
    if (vu.macflag & 0x000F) s |= 1;
    if (vu.macflag & 0x00F0) s |= 2;
    if (vu.macflag & 0x0F00) s |= 4;
    if (vu.macflag & 0xF000) s |= 8;
    vu.statusflag = s;
}

}  // namespace qor::vu
