/* Loops whose passes divide and take roots among products and sums, with no other side ways: their groups run
 * as host floats. Divisors and roots' operands of any value (zeros, negatives, the largest and the smallest),
 * quotients past the largest value and below the smallest, and divisors and roots that are never a zero or
 * negative. Parameters come in memory (k). */
#include "kiro_bench_root.h"

/* Quotients of anything by anything, and one of a product by a sum. */
void fq_div(const float *k, const float *in, float *out, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = x / y;
        out[i * 2 + 1] = (x * s) / (y + t) + x;
    }
}

/* A divisor of one plus a square, never a zero, and a choice after it. */
void fq_unit(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        float q = (x * s) / (1.0f + x * x);
        if (q < s)
            q = q * 0.5f - s;
        out[i] = q;
    }
}

/* Roots of anything, of a sum of squares, and a quotient by one. */
void fq_root(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        const float r = bench_root(x * x + y * y);
        out[i * 3] = bench_root(x * s);
        out[i * 3 + 1] = r * s;
        out[i * 3 + 2] = y / (r + s);
    }
}

/* Quotients of a parameter by values scaled far up or down: with a tiny or a huge parameter, quotients below the
 * smallest normal and past the largest value among ordinary ones. */
void fq_edge(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = s / (x * 0x1p55f);
        out[i * 2 + 1] = s / (y * 0.5f);
    }
}
