/* A 4x4 inverse through the 2x2 minors of the upper and lower rows: the identity where the determinant lies
 * within near of zero. Whether it inverted. */
#pragma once

/* Builds the adjugate from twelve shared 2x2 minors and divides it by the determinant, writing b
   while still reading a, so the two arrays must not overlap. The layout may be row- or
   column-major, as long as b is read the same way. */
static inline int mat4_inverse_near(const float *a, float *b, float near)
{
    const float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    /* Each c minor uses the two columns its s namesake leaves out: s0 takes columns 0 and 1, c5
       columns 2 and 3. */
    const float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
    const float c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
    const float c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    /* Both bounds are strict: a determinant of exactly near is inverted, and a near of 0 would let
       a zero determinant reach the division. */
    if (det > -near && det < near) {
        /* Multiples of 5 (0, 5, 10, 15) are the diagonal. */
        for (int i = 0; i < 16; ++i) b[i] = (i % 5) == 0 ? 1.0f : 0.0f;
        return 0;
    }
    const float inv = 1.0f / det;
    b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
    b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
    /* Entries 2 and 3 of each row of b take the s minors, entries 0 and 1 the c minors. */
    b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
    b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
    b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
    b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
    b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
    b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
    b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
    b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
    b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
    b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
    b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
    b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
    b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
    b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
    return 1;
}
