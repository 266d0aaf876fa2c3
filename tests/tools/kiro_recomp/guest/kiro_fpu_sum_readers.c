/* Sums of one sign (sums of squares) and what reads them: products, roots, quotients, stores and compares,
 * which take the sum as a float, or a sum of any signs, whose distance test reads its bits. Each pass calls
 * a leaf, as a game calls its normalise (a copy that runs a leaf in place keeps the host's rounding mode).
 * Parameters come in memory (k). */
#include "kiro_bench_root.h"

/* A row of four scaled to length s (over the root of e), its squared length returned. */
__attribute__((noinline)) float su_unit(const float *p, float *o, float s, float e)
{
    const float len2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3];
    const float inv = s / bench_root(len2 * e);
    o[0] = p[0] * inv;
    o[1] = p[1] * inv;
    o[2] = p[2] * inv;
    o[3] = p[3] * inv;
    return len2;
}

/* Rows of four scaled to unit length, a row's squared length against a limit counted. */
void su_floats(const float *k, const float *in, float *out, int n)
{
    int above = 0;
    for (int i = 0; i < n; ++i) {
        const float len2 = su_unit(&in[i * 4], &out[i * 5], k[0], k[1] * k[1]);
        out[i * 5 + 4] = len2 * k[2];
        if (len2 < k[3]) ++above;
    }
    out[n * 5] = (float)above;
}

/* A sum of squares less a value of any sign, and plus a product of any sign. */
__attribute__((noinline)) void su_apart(const float *p, float *o, float x)
{
    const float len2 = p[0] * p[0] + p[1] * p[1];
    o[0] = len2 - p[2];
    o[1] = len2 + p[2] * x;
}

void su_bits(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) su_apart(&in[i * 3], &out[i * 2], k[0]);
}
