/* Float loops with quotients, roots and conversions, as a compiler lays them out: divisors that are never a
 * zero (one plus a square or a root), divisors and roots of anything (zeros and negatives too), and floats
 * to words and back. Parameters come in memory (k), as for the loops of kiro_fpu_ranges.c. */
#include "kiro_bench_root.h"

/* Points scaled by 1 / (1 + |p|), a quotient by one plus a square, and a quotient and a root of values of
 * any sign. */
void r_unit(const float *k, const float *p, float *out, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = p[i * 3], y = p[i * 3 + 1], z = p[i * 3 + 2];
        const float len2 = x * x + y * y + z * z;
        const float r = bench_root(len2);
        const float inv = 1.0f / (1.0f + r);
        const float q = (x * s - y) / (1.0f + len2 * len2);
        out[i * 5] = x * inv;
        out[i * 5 + 1] = y * inv + q;
        out[i * 5 + 2] = q * z - r;
        out[i * 5 + 3] = z / (y * s);
        out[i * 5 + 4] = bench_root(x * t + y);
    }
}

/* Floats to fixed-point words and back, a colour clamped to a byte, and their sum (into k[2]). */
void r_fixed(float *k, const float *in, float *out, int n)
{
    const float s = k[0], scale = k[1];
    int *words = (int *)out;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const int q = (int)(in[i] * 16.0f);
        const float back = (float)q * 0.0625f;
        const int c = (int)(back * s + 128.0f);
        words[i * 4] = q;
        words[i * 4 + 1] = c < 0 ? 0 : c > 255 ? 255 : c;
        words[i * 4 + 2] = (int)(in[i] * 16777216.0f); /* past 2^31 where in[i] is past 2^7 */
        out[i * 4 + 3] = (float)c * scale;
        sum += c;
    }
    ((int *)k)[2] = sum;
}
