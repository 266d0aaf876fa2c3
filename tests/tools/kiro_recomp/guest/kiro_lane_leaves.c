/* Passes that call a small leaf, as a game calls its dot product, scale or clamp: straight leaves (their
 * constants loaded off an address the leaf builds, their last store in the return's slot) and one with a
 * side way. Parameters come in memory (k). */
#include "kiro_bench_root.h"

/* A dot product of two rows of three. */
__attribute__((noinline)) float ll_dot3(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/* Each row's dot product with a fixed axis, scaled and offset, and less the row's second word. */
void ll_dots(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float d = ll_dot3(&in[i * 3], k);
        out[i * 2] = d * k[3] + k[4];
        out[i * 2 + 1] = d - in[i * 3 + 1];
    }
}

/* A pair scaled by a root of its squares and a constant. */
__attribute__((noinline)) void ll_scale(const float *p, float *o)
{
    const float s = 0.75f / bench_root(p[0] * p[0] + p[1] * p[1] + 0.5f);
    o[0] = p[0] * s;
    o[1] = p[1] * s;
}

void ll_scales(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        ll_scale(&in[i * 2], &out[i * 3]);
        out[i * 3 + 2] = in[i * 2] * k[0];
    }
}

/* A value clamped to [lo, hi]: a side way inside the leaf. */
__attribute__((noinline)) float ll_clamp(float x, float lo, float hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

void ll_clamps(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = ll_clamp(in[i] * k[0], k[1], k[2]) + k[3];
}
