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

/* Bodies with choices: points that fall, bounce off a floor and walls and have their speed capped through a
 * root and a quotient (the speeds at vel). gcc steps the speeds on two ways through the pass and shares one
 * block past the loop between two of its branches. */
void r_bounce(const float *k, float *__restrict pos, float *__restrict vel, int n)
{
    const float dt = k[0], fall = k[1];
    for (int i = 0; i < n; ++i) {
        float *p = &pos[i * 3], *v = &vel[i * 3];
        float vx = v[0], vy = v[1] + fall * dt, vz = v[2];
        v[1] = vy;
        p[0] += vx * dt;
        p[1] += vy * dt;
        p[2] += vz * dt;
        if (p[1] < -8.0f) {
            p[1] = -16.0f - p[1];
            vy = -vy * 0.75f;
            v[1] = vy;
        }
        if (p[0] > 8.0f || p[0] < -8.0f) v[0] = vx = -vx;
        if (p[2] > 8.0f || p[2] < -8.0f) v[2] = vz = -vz;
        const float len2 = vx * vx + vy * vy + vz * vz;
        if (len2 > 36.0f) {
            const float s = 6.0f / bench_root(len2);
            v[0] = vx * s;
            v[1] = vy * s;
            v[2] = vz * s;
        }
    }
}

/* Each pass stores a result of any range one word further on, where the next pass loads it. */
void r_chain(const float *k, float *a, float *out, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = a[i];
        out[i] = x - t;
        a[i + 1] = x * s + t;
    }
}

/* The same with speeds that may lie over the points: the pass loads again what it stored. */
void r_bounce_over(const float *k, float *pos, float *vel, int n)
{
    const float dt = k[0], fall = k[1];
    for (int i = 0; i < n; ++i) {
        float *p = &pos[i * 3], *v = &vel[i * 3];
        v[1] += fall * dt;
        p[0] += v[0] * dt;
        p[1] += v[1] * dt;
        p[2] += v[2] * dt;
        if (p[1] < -8.0f) {
            p[1] = -16.0f - p[1];
            v[1] = -v[1] * 0.75f;
        }
        if (p[0] > 8.0f || p[0] < -8.0f) v[0] = -v[0];
        if (p[2] > 8.0f || p[2] < -8.0f) v[2] = -v[2];
        const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (len2 > 36.0f) {
            const float s = 6.0f / bench_root(len2);
            v[0] *= s;
            v[1] *= s;
            v[2] *= s;
        }
    }
}

/* A pass that stores a result of any range and loads it again (a store through b may have changed it), then
 * raises it to the twelfth power. */
void r_reload(const float *k, float *a, float *b, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) {
        a[i] = a[i] * s + t;
        b[i * 2] = t;
        const float x = a[i], x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
        b[i * 2 + 1] = x8 * x4 * s;
    }
}
