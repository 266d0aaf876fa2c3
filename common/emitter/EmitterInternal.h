#pragma once

// Helpers shared by the emitter's source files.

#include "common/emitter/EmitterTypes.h"

constexpr bool FitsS8(s64 v) {
    return v >= -128 && v <= 127;
}
constexpr bool FitsS32(s64 v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// A caller error with no encoding: reported, then the process stops.
[[noreturn]] void EmitterFail(const char* message);

// 0x66 for 16-bit operands, then REX for a reg-field register (or digit) and an rm register.
void EmitRegRmPrefix(s32 width, bool w, EmitterRegister reg, EmitterRegister rm);
// 0x66 for 16-bit operands, then REX for a reg-field register (or digit) and a memory operand.
void EmitRegMemPrefix(s32 width, bool w, EmitterRegister reg, const struct IndirectOperand& m);
