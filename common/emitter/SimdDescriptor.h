#pragma once

#include "common/emitter/EmitterTypes.h"

// The 32-bit description of one SSE/AVX instruction that the single SIMD encoder turns into either form.
namespace simd {

enum Prefix : u32 { NoPrefix = 0, P66 = 1, PF3 = 2, PF2 = 3 };
enum Map : u32 { Map0F = 1, Map0F38 = 2, Map0F3A = 3 };
enum MoveKind : u32 { MoveAPS = 0, MoveDQA = 1, MoveAPD = 2 };

inline constexpr u32 Commutative = 1u << 20;
inline constexpr u32 NoSecondSource = 1u << 21;
inline constexpr u32 WideReg = 1u << 22; // W when the ModRM reg operand is a 64-bit register
inline constexpr u32 WideRm = 1u << 23;  // W when the ModRM rm operand is 64 bits wide
inline constexpr u32 VexW1 = 1u << 24;

constexpr SimdDescriptor Desc(u32 prefix, u32 map, u32 opcode, u32 move = MoveAPS, u32 flags = 0, u32 digit = 0) {
    return {opcode | prefix << 8 | map << 10 | move << 15 | digit << 17 | flags};
}

constexpr u32 Opcode(SimdDescriptor d) {
    return d.bits & 0xFF;
}
constexpr u32 PrefixOf(SimdDescriptor d) {
    return (d.bits >> 8) & 3;
}
constexpr u32 MapOf(SimdDescriptor d) {
    return (d.bits >> 10) & 0x1F;
}
constexpr u32 MoveOf(SimdDescriptor d) {
    return (d.bits >> 15) & 3;
}
constexpr u32 DigitOf(SimdDescriptor d) {
    return (d.bits >> 17) & 7;
}
constexpr bool Has(SimdDescriptor d, u32 flag) {
    return (d.bits & flag) != 0;
}
constexpr SimdDescriptor WithOpcode(SimdDescriptor d, u32 opcode) {
    return {(d.bits & ~0xFFu) | (opcode & 0xFF)};
}
constexpr SimdDescriptor WithFlags(SimdDescriptor d, u32 flags) {
    return {d.bits | flags};
}

} // namespace simd
