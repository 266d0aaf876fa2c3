// The VU0 library's perspective transformation and clipping tests.
#include "runtime/sdk/vu0/vu0_functions.h"
#include "runtime/sdk/vu0/vu0_math.h"

using namespace ee_ctx;
using namespace vu0;

namespace {

// Transforms, divides by w and converts to integers. x and y are scaled by 16, giving four
// fraction bits: 100.5 becomes 1608. mode decides whether z and w get the same scale or are
// truncated to whole numbers.
IVec project(const Mat& m, const Vec& v, bool mode) {
    const Vec t = transform(m, v);
    // A w of 0 makes q 0, so x, y and z come out as 0 instead of infinities.
    const float w = t[3], q = w != 0.0f ? 1.0f / w : 0.0f;
    IVec r;
    r[0] = to_int((t[0] * q) * 16.0f);
    r[1] = to_int((t[1] * q) * 16.0f);
    r[2] = mode ? to_int((t[2] * q) * 16.0f) : to_int(t[2] * q);
    r[3] = mode ? to_int(w * 16.0f) : to_int(w);
    return r;
}

// Sets one bit for each side crossed: 1 for x above, 2 for x below, 4 for y above, 8 for y below.
// (5000, -5000) gives 1 | 8 = 9. Exactly 4096 counts as inside, and an unreadable vector gives 0
// as well.
uint32_t clip_code(uint8_t* rdram, uint32_t address) {
    Vec v;
    if (!load(rdram, address, v)) return 0;
    return (v[0] > 4096.0f ? 1u : 0u) | (v[0] < -4096.0f ? 2u : 0u) | (v[1] > 4096.0f ? 4u : 0u) |
           (v[1] < -4096.0f ? 8u : 0u);
}

} // namespace

namespace ps2_stubs {

void sceVu0RotTransPers(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat m;
    Vec v;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (dst && load(rdram, arg_u32(*c, 1), m) && load(rdram, arg_u32(*c, 2), v))
        store(dst, project(m, v, arg_u32(*c, 3) != 0));
}

void sceVu0RotTransPersN(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat m;
    // The matrix is read once before the loop, so writing results over it doesn't affect later
    // vectors.
    if (!load(rdram, arg_u32(*c, 1), m)) return;
    const int32_t n = arg_s32(*c, 3);
    const bool mode = arg_u32(*c, 4) != 0;
    // The count is signed, so zero or a negative value does nothing. An unreadable source ends the
    // loop, while an unwritable destination skips just that vector.
    for (int32_t i = 0; i < n; ++i) {
        Vec v;
        if (!load(rdram, arg_u32(*c, 2) + 16u * static_cast<uint32_t>(i), v)) break;
        if (uint8_t* dst = operand(rdram, arg_u32(*c, 0) + 16u * static_cast<uint32_t>(i), 16))
            store(dst, project(m, v, mode));
    }
}

void sceVu0ClipScreen(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    set_gpr_u128(*c, kV0, clip_code(rdram, arg_u32(*c, 0)), 0);
}

void sceVu0ClipScreen3(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    // The codes are ORed, so a bit is set when at least one of the three vectors crosses that
    // side.
    set_gpr_u128(*c, kV0,
                 clip_code(rdram, arg_u32(*c, 0)) | clip_code(rdram, arg_u32(*c, 1)) | clip_code(rdram, arg_u32(*c, 2)),
                 0);
}

void sceVu0ClipAll(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    Vec low, high;
    Mat m;
    // Unreadable bounds or matrix give 0, the same answer as a vertex found inside.
    if (!load(rdram, arg_u32(*c, 0), low) || !load(rdram, arg_u32(*c, 1), high) || !load(rdram, arg_u32(*c, 2), m))
        return set_gpr_u128(*c, kV0, 0, 0);
    const int32_t n = arg_s32(*c, 4);
    // Starts as outside, so a count of zero or less returns 1, as does a list that becomes
    // unreadable before an inside vertex is met.
    uint32_t outside = 1;
    for (int32_t i = 0; i < n; ++i) {
        Vec v;
        if (!load(rdram, arg_u32(*c, 3) + 16u * static_cast<uint32_t>(i), v)) break;
        const Vec t = transform(m, v);
        const float x = t[0], y = t[1], w = t[3];
        // Compares x and y with the bounds multiplied by w, which avoids dividing by w. With
        // bounds -1 and 1 and w = 2, x = 1 lies between -2 and 2 and passes. Values on a bound
        // count as inside, z isn't tested, and the first vertex inside settles the result.
        if (!(low[0] * w > x) && !(x > high[0] * w) && !(low[1] * w > y) && !(y > high[1] * w)) {
            outside = 0;
            break;
        }
    }
    set_gpr_u128(*c, kV0, outside, 0);
}

} // namespace ps2_stubs
