// The VU0 library's matrix functions.
#include "runtime/core/ps2_runtime.h"
#include "runtime/sdk/vu0/vu0_functions.h"
#include "runtime/sdk/vu0/vu0_math.h"

#include <atomic>
#include <cstdio>

using namespace ee_ctx;
using namespace vu0;

namespace {

// Failed sceVu0UnitMatrix writes print a line up to this many times; later failures are counted
// without output.
constexpr uint32_t kUnitMatrixLines = 8;
// Atomic, so calls from several threads share one count without losing any.
std::atomic<uint32_t> unit_matrix_failure_count{0};

// dst = op(m) for the matrix at a1.
template <class Op>
void from_matrix(uint8_t* rdram, R5900Context* c, Op op) {
    // v0 is cleared before the operands are checked, so it is 0 on the failure path too. The
    // source is copied into m before the store, which lets the destination overlap it. If either
    // address fails, the destination stays unwritten.
    zero_v0(*c);
    Mat m;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (dst && load(rdram, arg_u32(*c, 1), m)) store(dst, op(m));
}

// Cross product of the first three components. For (1,0,0) and (0,1,0) it gives (0,0,1), and the
// fourth component is set to 0.
Vec cross(const Vec& a, const Vec& b) {
    return {(a[1] * b[2]) - (a[2] * b[1]), (a[2] * b[0]) - (a[0] * b[2]), (a[0] * b[1]) - (a[1] * b[0]), 0.0f};
}

float dot3(const Vec& a, const Vec& b) {
    return ((a[0] * b[0]) + (a[1] * b[1])) + (a[2] * b[2]);
}

} // namespace

namespace ps2_stubs {

void sceVu0CopyMatrix(uint8_t* r, R5900Context* c, PS2Runtime*) {
    from_matrix(r, c, [](const Mat& m) { return m; });
}
void sceVu0TransposeMatrix(uint8_t* r, R5900Context* c, PS2Runtime*) {
    from_matrix(r, c, [](const Mat& m) {
        Mat t;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t[i][j] = m[j][i];
        return t;
    });
}
// Vectors are rows here, so the 3x3 part holds the rotation and row 3 the translation. A rotation
// is inverted by transposing it, which needs no division but rests on its rows being unit length
// and at right angles.
void sceVu0InversMatrix(uint8_t* r, R5900Context* c, PS2Runtime*) {
    from_matrix(r, c, [](const Mat& m) {
        Mat d{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                d[i][j] = m[j][i];
        // The new translation is the old one, negated and turned back by the transposed rotation.
        // For an identity rotation and translation (1,2,3) it gives (-1,-2,-3). The first three
        // entries of the last column stay 0 from the initialisation.
        for (int i = 0; i < 3; ++i)
            d[3][i] = neg(((m[i][0] * m[3][0]) + (m[i][1] * m[3][1])) + (m[i][2] * m[3][2]));
        d[3][3] = m[3][3];
        return d;
    });
}
// The angle is in radians in f12, the first float argument. Multiplying the rotation on the right
// applies it after m, since transform treats vectors as rows.
void sceVu0RotMatrixX(uint8_t* r, R5900Context* c, PS2Runtime*) {
    const float a = f(*c, 12);
    from_matrix(r, c, [a](const Mat& m) { return product(m, rot_x(a)); });
}
void sceVu0RotMatrixY(uint8_t* r, R5900Context* c, PS2Runtime*) {
    const float a = f(*c, 12);
    from_matrix(r, c, [a](const Mat& m) { return product(m, rot_y(a)); });
}
void sceVu0RotMatrixZ(uint8_t* r, R5900Context* c, PS2Runtime*) {
    const float a = f(*c, 12);
    from_matrix(r, c, [a](const Mat& m) { return product(m, rot_z(a)); });
}
void sceVu0RotMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat m;
    Vec a;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (!dst || !load(rdram, arg_u32(*c, 1), m) || !load(rdram, arg_u32(*c, 2), a)) return;
    // The order matters: after m a vector is turned about Z, then Y, then X. The three angles are
    // read from a[2], a[1] and a[0]; a[3] is not used.
    store(dst, product(product(product(m, rot_z(a[2])), rot_y(a[1])), rot_x(a[0])));
}
void sceVu0MulMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat a, b;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    // The matrix at a1 is the left factor, so a vector transformed by the result goes through a
    // first and then b.
    if (dst && load(rdram, arg_u32(*c, 1), a) && load(rdram, arg_u32(*c, 2), b)) store(dst, product(a, b));
}
void sceVu0ApplyMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat m;
    Vec v;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 16);
    if (dst && load(rdram, arg_u32(*c, 1), m) && load(rdram, arg_u32(*c, 2), v)) store(dst, transform(m, v));
}
void sceVu0TransMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat m;
    Vec t;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (!dst || !load(rdram, arg_u32(*c, 1), m) || !load(rdram, arg_u32(*c, 2), t)) return;
    // Touches x, y and z of row 3 alone: (1,2,3,1) plus (10,20,30,5) gives (11,22,33,1), with t[3]
    // ignored.
    for (int j = 0; j < 3; ++j)
        m[3][j] = m[3][j] + t[j];
    store(dst, m);
}
void sceVu0UnitMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime* runtime) {
    zero_v0(*c);
    const Mat m = identity();
    const uint32_t at = arg_u32(*c, 0);
    // The count goes up just when the write failed, as && stops before it otherwise. fetch_add
    // returns the old value, so values 0 to 7 print, eight lines in all.
    if (!write_guest_bytes(rdram, runtime, at, &m, sizeof m) && unit_matrix_failure_count.fetch_add(1) < kUnitMatrixLines) {
        std::fprintf(stderr, "sceVu0UnitMatrix: failed to write matrix at 0x%x\n", at);
        std::fflush(stderr);
    }
}
void sceVu0CameraMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec p, d, u;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (!dst || !load(rdram, arg_u32(*c, 1), p) || !load(rdram, arg_u32(*c, 2), d) || !load(rdram, arg_u32(*c, 3), u))
        return;
    // Builds the side axis from up and viewing direction. If they are parallel the cross product
    // is zero, the guarded reciprocal gives 0, and x and y become zero vectors instead of NaN.
    const Vec xr = cross(u, d);
    const float rx = guarded_reciprocal(std::sqrt(((xr[0] * xr[0]) + (xr[1] * xr[1])) + (xr[2] * xr[2])));
    // This length includes d[3], so z is a unit vector when d[3] is 0.
    const float rz = guarded_reciprocal(length4(d));
    const Vec x{xr[0] * rx, xr[1] * rx, xr[2] * rx, 0.0f};
    const Vec z{d[0] * rz, d[1] * rz, d[2] * rz, 0.0f};
    const Vec y = cross(z, x);
    // The axes stand in the columns, so transforming a point yields its distance along each axis.
    // The last row moves the origin to p: the point p itself maps to (0,0,0).
    store(dst, Mat{Vec{x[0], y[0], z[0], 0.0f}, Vec{x[1], y[1], z[1], 0.0f}, Vec{x[2], y[2], z[2], 0.0f},
                   Vec{neg(dot3(p, x)), neg(dot3(p, y)), neg(dot3(p, z)), 1.0f}});
}
void sceVu0NormalLightMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec l[3];
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (!dst || !load(rdram, arg_u32(*c, 1), l[0]) || !load(rdram, arg_u32(*c, 2), l[1]) ||
        !load(rdram, arg_u32(*c, 3), l[2]))
        return;
    Mat m{};
    // Light k fills column k with its direction reversed and normalised. A light of (0,-2,0,0) has
    // n = 0.5 and gives the column (0,1,0,0), so transforming a normal puts its dot product with
    // the direction back to the light in component k. A zero light leaves a zero column.
    for (int k = 0; k < 3; ++k) {
        const float n = guarded_reciprocal(length4(l[k]));
        for (int j = 0; j < 4; ++j)
            m[j][k] = n * neg(l[k][j]);
    }
    m[3][3] = 1.0f;
    store(dst, m);
}
void sceVu0LightColorMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Mat m;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    // Rows come from arguments 1 to 4. Loading into m first means an unreadable row leaves the
    // destination as it was.
    for (int i = 0; i < 4; ++i)
        if (!load(rdram, arg_u32(*c, 1 + i), m[i])) return;
    if (dst) store(dst, m);
}
void sceVu0DropShadowMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    Vec l;
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (!dst || !load(rdram, arg_u32(*c, 1), l)) return;
    const float a = f(*c, 12), b = f(*c, 13), cc = f(*c, 14);
    // a, b and c describe the plane ax + by + cz = 1, whose points both matrices below leave in
    // place; d is the value of the left side at l.
    const float d = ((a * l[0]) + (b * l[1])) + (cc * l[2]);
    Mat m;
    // Projects from the point l, and the result needs a division by w. With plane (0,1,0) and l =
    // (0,2,0), d is 2 and e is -1; the point (1,1.5,0) becomes (-1,-0.5,0) with w = -0.5, which is
    // (2,1,0) on the plane.
    if (arg_u32(*c, 2) != 0) {
        const float e = 1.0f - d;
        m = {Vec{(a * l[0]) + e, a * l[1], a * l[2], a}, Vec{b * l[0], (b * l[1]) + e, b * l[2], b},
             Vec{cc * l[0], cc * l[1], (cc * l[2]) + e, cc}, Vec{neg(l[0]), neg(l[1]), neg(l[2]), neg(d)}};
    } else {
        // Projects along the direction l and keeps w at 1. With the same plane and l, k is -0.5
        // and (1,3,0) lands on (1,1,0). A direction parallel to the plane has d = 0, and k = 0
        // then avoids the division.
        const float k = d != 0.0f ? -1.0f / d : 0.0f;
        m = {Vec{k * ((a * l[0]) - d), k * (a * l[1]), k * (a * l[2]), 0.0f},
             Vec{k * (b * l[0]), k * ((b * l[1]) - d), k * (b * l[2]), 0.0f},
             Vec{k * (cc * l[0]), k * (cc * l[1]), k * ((cc * l[2]) - d), 0.0f},
             Vec{k * neg(l[0]), k * neg(l[1]), k * neg(l[2]), 1.0f}};
    }
    store(dst, m);
}
void sceVu0ViewScreenMatrix(uint8_t* rdram, R5900Context* c, PS2Runtime*) {
    zero_v0(*c);
    uint8_t* dst = operand(rdram, arg_u32(*c, 0), 64);
    if (!dst) return;
    float big = 0.0f;
    // The ninth float argument lies on the guest stack at sp; big keeps 0 if it can't be read.
    load(rdram, gpr_u32(*c, kSp), big);
    const float scr = f(*c, 12), ax = f(*c, 13), ay = f(*c, 14), cx = f(*c, 15), cy = f(*c, 16), zmin = f(*c, 17),
                zmax = f(*c, 18), nearz = f(*c, 19);
    const float q = big - nearz;
    float g = 0.0f, h = 0.0f;
    // g and h are chosen so that h + g / z is zmax at z = nearz and zmin at z = big. For nearz 1,
    // big 3, zmin 0 and zmax 2, g is 3 and h is -1: z = 1 gives 2 and z = 3 gives 0. Equal
    // distances would divide by zero, so both stay 0.
    if (q != 0.0f) {
        g = ((zmax - zmin) * (big * nearz)) / q;
        h = ((big * zmin) - (zmax * nearz)) / q;
    }
    // Scales x and y by scr and swaps the last two components, so w becomes the view depth z. That
    // makes the later division by w the perspective division, and cx and cy in mb end up as plain
    // screen offsets.
    const Mat ma{Vec{scr, 0, 0, 0}, Vec{0, scr, 0, 0}, Vec{0, 0, 0, 1}, Vec{0, 0, 1, 0}};
    const Mat mb{Vec{ax, 0, 0, 0}, Vec{0, ay, 0, 0}, Vec{0, 0, g, 0}, Vec{cx, cy, h, 1}};
    store(dst, product(ma, mb));
}

} // namespace ps2_stubs
