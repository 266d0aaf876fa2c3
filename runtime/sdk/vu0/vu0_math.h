// The VU0 library's operands in guest memory and its shared arithmetic.
#pragma once

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vu0 {

using Vec = std::array<float, 4>;
using Mat = std::array<Vec, 4>;
using IVec = std::array<int32_t, 4>;

// An operand of `size` bytes, or null when any of it lies outside its region (nothing is then written).
inline uint8_t* operand(uint8_t* rdram, uint32_t address, uint32_t size) {
    return rdram ? guest_span(rdram, address, size) : nullptr;
}

template <class T>
bool load(uint8_t* rdram, uint32_t address, T& out) {
    const uint8_t* p = operand(rdram, address, sizeof(T));
    if (p) std::memcpy(&out, p, sizeof(T));
    return p != nullptr;
}

template <class T>
void store(uint8_t* p, const T& value) {
    std::memcpy(p, &value, sizeof(T));
}

inline float f(const R5900Context& ctx, unsigned n) {
    return ctx.f[n];
}

inline float bits_float(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

inline void zero_v0(R5900Context& ctx) {
    ee_ctx::set_gpr_u128(ctx, ee_ctx::kV0, 0, 0);
}

// Truncation toward zero; NaN and values outside the 32-bit range give the most negative integer.
inline int32_t to_int(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

inline float neg(float x) {
    return -x;
}

// T(M, v): row i scaled by component i of v, summed from row 0.
inline Vec transform(const Mat& m, const Vec& v) {
    Vec r;
    for (int j = 0; j < 4; ++j)
        r[j] = (((m[0][j] * v[0]) + (m[1][j] * v[1])) + (m[2][j] * v[2])) + (m[3][j] * v[3]);
    return r;
}

inline Mat product(const Mat& a, const Mat& b) {
    Mat p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            p[i][j] = (((0.0f + a[i][0] * b[0][j]) + a[i][1] * b[1][j]) + a[i][2] * b[2][j]) + a[i][3] * b[3][j];
    return p;
}

inline float length4(const Vec& v) {
    return std::sqrt((((v[0] * v[0]) + (v[1] * v[1])) + (v[2] * v[2])) + (v[3] * v[3]));
}

inline float guarded_reciprocal(float length) {
    return length > 0.000001f ? 1.0f / length : 0.0f;
}

inline Mat identity() {
    Mat m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0f;
    return m;
}

inline Mat rot_x(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {Vec{1, 0, 0, 0}, Vec{0, c, s, 0}, Vec{0, neg(s), c, 0}, Vec{0, 0, 0, 1}};
}
inline Mat rot_y(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {Vec{c, 0, neg(s), 0}, Vec{0, 1, 0, 0}, Vec{s, 0, c, 0}, Vec{0, 0, 0, 1}};
}
inline Mat rot_z(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {Vec{c, s, 0, 0}, Vec{neg(s), c, 0, 0}, Vec{0, 0, 1, 0}, Vec{0, 0, 0, 1}};
}

} // namespace vu0
