// The VU0 library's vector functions.
#include "runtime/sdk/vu0/vu0_functions.h"
#include "runtime/sdk/vu0/vu0_math.h"

using namespace ee_ctx;
using namespace vu0;

namespace {

template <class Op>
void per_component(uint8_t* rdram, R5900Context* ctx, Op op) {
    // This runs before the operand checks, so it takes effect even when a bad operand ends the
    // call with nothing stored. Both sources are read into locals before the store, so the
    // destination may be one of them.
    zero_v0(*ctx);
    Vec a, b;
    uint8_t* dst = operand(rdram, arg_u32(*ctx, 0), 16);
    if (!dst || !load(rdram, arg_u32(*ctx, 1), a) || !load(rdram, arg_u32(*ctx, 2), b)) return;
    Vec r;
    for (int i = 0; i < 4; ++i)
        r[i] = op(a[i], b[i]);
    store(dst, r);
}

// dst = k * v over x, y, z, and all four when `all`.
void scale_into(uint8_t* rdram, R5900Context* ctx, float k, bool all) {
    zero_v0(*ctx);
    Vec v;
    uint8_t* dst = operand(rdram, arg_u32(*ctx, 0), 16);
    if (!dst || !load(rdram, arg_u32(*ctx, 1), v)) return;
    // Starting from a copy of v means that w passes through from the source when `all` is false.
    // With k = 2, (1, 2, 3, 4) becomes (2, 4, 6, 4), or (2, 4, 6, 8) with `all`.
    Vec r = v;
    for (int i = 0; i < (all ? 4 : 3); ++i)
        r[i] = k * v[i];
    store(dst, r);
}

// A zero divisor, negative zero included, gives a factor of 0, so the divide handlers store zeros
// in the scaled components instead of infinities or NaNs.
float divisor_reciprocal(float q) {
    return q != 0.0f ? 1.0f / q : 0.0f;
}

// The weight t belongs to the first source and 1 - t to the second: t = 0.25 with components 8 and
// 4 gives 2 + 3 = 5. t is not limited to 0..1, so values outside that range extrapolate.
void inter(uint8_t* rdram, R5900Context* ctx, bool all) {
    zero_v0(*ctx);
    Vec a, b;
    uint8_t* dst = operand(rdram, arg_u32(*ctx, 0), 16);
    if (!dst || !load(rdram, arg_u32(*ctx, 1), a) || !load(rdram, arg_u32(*ctx, 2), b)) return;
    const float t = f(*ctx, 12), u = 1.0f - t;
    // Without `all`, w is the first source's, unblended.
    Vec r = a;
    for (int i = 0; i < (all ? 4 : 3); ++i)
        r[i] = (t * a[i]) + (u * b[i]);
    store(dst, r);
}

// In and Out choose how the 16 bytes are read and written, as four floats or four 32-bit integers,
// and op converts one element. The store comes after the whole source is loaded, so converting in
// place works.
template <class In, class Out, class Op>
void convert(uint8_t* rdram, R5900Context* ctx, Op op) {
    zero_v0(*ctx);
    In v;
    uint8_t* dst = operand(rdram, arg_u32(*ctx, 0), 16);
    if (!dst || !load(rdram, arg_u32(*ctx, 1), v)) return;
    Out r;
    for (int i = 0; i < 4; ++i)
        r[i] = op(v[i]);
    store(dst, r);
}

} // namespace

namespace ps2_stubs {

void sceVu0AddVector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    per_component(r, c, [](float a, float b) { return a + b; });
}
// The order matters here: argument 2 is subtracted from argument 1.
void sceVu0SubVector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    per_component(r, c, [](float a, float b) { return a - b; });
}
void sceVu0MulVector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    per_component(r, c, [](float a, float b) { return a * b; });
}
void sceVu0ScaleVector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    float s = f(*c, 12);
    // With a zero in f12, integer argument 2 is read as the bit pattern of a float, so 0x40000000
    // there scales by 2.0.
    if (s == 0.0f) s = bits_float(arg_u32(*c, 2));
    if (s == 0.0f) s = static_cast<float>(arg_u32(*c, 2));
    scale_into(r, c, s, true);
}
void sceVu0ScaleVectorXYZ(uint8_t* r, R5900Context* c, PS2Runtime*) {
    scale_into(r, c, f(*c, 12), false);
}
// Multiplies by one reciprocal, so the last bit can differ from dividing each component.
void sceVu0DivVector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    scale_into(r, c, divisor_reciprocal(f(*c, 12)), true);
}
void sceVu0DivVectorXYZ(uint8_t* r, R5900Context* c, PS2Runtime*) {
    scale_into(r, c, divisor_reciprocal(f(*c, 12)), false);
}
void sceVu0InterVector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    inter(r, c, true);
}
void sceVu0InterVectorXYZ(uint8_t* r, R5900Context* c, PS2Runtime*) {
    inter(r, c, false);
}
void sceVu0ClampVector(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec v;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (!dst || !load(rdram, arg_u32(*c, 1), v)) return;
    const float low = f(*c, 12), high = f(*c, 13);
    // The lower bound is applied first and the upper one last, so high wins if low is greater than
    // high. With bounds 0 and 1, -3 becomes 0 and 5 becomes 1; a NaN fails both comparisons and
    // stays.
    for (float& x : v) {
        const float u = (low > x) ? low : x;
        x = (high < u) ? high : u;
    }
    store(dst, v);
}
void sceVu0CopyVector(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec v;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (dst && load(rdram, arg_u32(*c, 1), v)) store(dst, v);
}
// Copies twelve raw bytes and leaves the destination's own w as it was, unlike the XYZ scale and
// blend handlers, which take w from a source.
void sceVu0CopyVectorXYZ(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    const uint8_t* src = operand(rdram, arg_u32(*c, 1), 16);
    if (!dst || !src) return;
    // If dst lies 8 bytes above src, writing x and y first would overwrite the source's z before
    // it was copied.
    std::memmove(dst + 8, src + 8, 4); // z first, then x and y
    std::memmove(dst, src, 8);
}
void sceVu0Normalize(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec v;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (!dst || !load(rdram, arg_u32(*c, 1), v)) return;
    const float l = length4(v);
    // The zero vector is the result for a length of 0.000001 or less, which avoids dividing by
    // almost nothing. A NaN length fails the comparison and also gives zeros.
    Vec r{};
    if (l > 0.000001f) {
        const float k = 1.0f / l;
        for (int i = 0; i < 4; ++i)
            r[i] = k * v[i];
    }
    store(dst, r);
}
// Cross product of x, y and z with w set to 0: (1, 0, 0) and (0, 1, 0) give (0, 0, 1, 0).
void sceVu0OuterProduct(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec a, b;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (!dst || !load(rdram, arg_u32(*c, 1), a) || !load(rdram, arg_u32(*c, 2), b)) return;
    store(dst, Vec{(a[1] * b[2]) - (a[2] * b[1]), (a[2] * b[0]) - (a[0] * b[2]), (a[0] * b[1]) - (a[1] * b[0]), 0.0f});
}
// Takes its two vectors from arguments 0 and 1, as there is no destination. All four products are
// summed, w included, and a failed load gives 0.
void sceVu0InnerProduct(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    Vec a, b;
    float p = 0.0f;
    if (load(rdram, arg_u32(*c, 0), a) && load(rdram, arg_u32(*c, 1), b))
        p = (((a[0] * b[0]) + (a[1] * b[1])) + (a[2] * b[2])) + (a[3] * b[3]);
    c->f[0] = p;
    // v0 receives the float's bits, not its value as an integer: a product of 1.0 puts 0x3F800000
    // there.
    int32_t bits;
    std::memcpy(&bits, &p, 4);
    set_gpr_s32(*c, kV0, bits);
}
// Stores the cosine in x and the sine in y for an angle in radians, so angle 0 gives (1, 0, 0, 0).
void sceVu0ecossin(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (dst) store(dst, Vec{std::cos(f(*c, 12)), std::sin(f(*c, 12)), 0.0f, 0.0f});
}
void sceVu0FTOI0Vector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    convert<Vec, IVec>(r, c, [](float x) { return to_int(x); });
}
// Scaling before the conversion keeps four fraction bits: 1.5 becomes 24.
void sceVu0FTOI4Vector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    convert<Vec, IVec>(r, c, [](float x) { return to_int(x * 16.0f); });
}
void sceVu0ITOF0Vector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    convert<IVec, Vec>(r, c, [](int32_t x) { return static_cast<float>(x); });
}
// The factor is 1/16, the inverse of the FTOI4 scale: 24 becomes 1.5.
void sceVu0ITOF4Vector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    convert<IVec, Vec>(r, c, [](int32_t x) { return static_cast<float>(x) * 0.0625f; });
}
// The factor is 1/4096, for twelve fraction bits: 4096 becomes 1.0 and 2048 becomes 0.5.
void sceVu0ITOF12Vector(uint8_t* r, R5900Context* c, PS2Runtime*) {
    convert<IVec, Vec>(r, c, [](int32_t x) { return static_cast<float>(x) * 0.000244140625f; });
}

} // namespace ps2_stubs
