#pragma once
// Conversions of the portable routines with the results of the vector instructions they stand for.

#include "common/Types.h"

#include <cmath>

// Float to s32 toward zero; out of range and NaN give 0x80000000.
inline s32 cvtt(float v) {
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<s32>(v);
}
inline s32 cvtt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<s32>(v);
}
// Double to s32 rounded to nearest even; out of range gives 0x80000000.
inline s32 cvtr(double v) {
    if (!(v > -2147483648.5 && v < 2147483647.5)) return INT32_MIN;
    return static_cast<s32>(std::nearbyint(v));
}
inline s32 cvtr(float v) { return cvtr(static_cast<double>(v)); }
// Two 16-bit values in one 32-bit lane.
inline u32 pair16(s32 lo, s32 hi) { return (static_cast<u32>(lo) & 0xFFFF) | (static_cast<u32>(hi) & 0xFFFF) << 16; }
