/* Float loops whose passes bounce, clamp and normalise on side ways: compares joined by || (blocks that fall
 * into a join that other ways reach too), a root and a quotient only some passes take, a word stored on some
 * ways and loaded again later in the same pass, and a value only some passes write that the loop leaves behind.
 * Parameters come in memory (k). */
#include "kiro_bench_root.h"

/* Particles under gravity in records of three floats (positions in p, speeds in v), bounced off a floor and off
 * walls, their speeds scaled back to a cap (gcc: the wall's || sides fall into a join that the first side reaches
 * too, the z wall's sides in a block past the loop, the speed's last word loaded again after its store there). */
void b_bounce(const float *k, float *__restrict p, float *__restrict v, int n)
{
    (void)k;
    for (int i = 0; i < n; ++i) {
        float *q = &p[i * 3], *s = &v[i * 3];
        s[1] += -1.5f * 0.25f;
        q[0] += s[0] * 0.25f;
        q[1] += s[1] * 0.25f;
        q[2] += s[2] * 0.25f;
        if (q[1] < -2.0f) {
            q[1] = -4.0f - q[1];
            s[1] = -s[1] * 0.5f;
        }
        if (q[0] > 2.0f || q[0] < -2.0f) s[0] = -s[0];
        if (q[2] > 2.0f || q[2] < -2.0f) s[2] = -s[2];
        const float len2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
        if (len2 > 9.0f) {
            const float r = 3.0f / bench_root(len2);
            s[0] *= r;
            s[1] *= r;
            s[2] *= r;
        }
    }
}

/* Lengths of pairs, the root taken only past a threshold (any operand: zeros, negatives and tiny values go to
 * the root as they come), the last quotient left behind. */
float b_root(const float *k, const float *in, float *out, int n)
{
    const float t = k[0], half = k[1], scale = k[2];
    float last = k[3];
    for (int i = 0; i < n; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        const float d = x * y + half;
        if (d > t) {
            last = scale / bench_root(d);
            out[i] = x * last;
        } else {
            out[i] = d * half;
        }
    }
    return last;
}

/* Values past a bound folded back, values below another one skipped (gcc: the fold's block falls into the store,
 * which the skipped values' block past the loop reaches too, or goes round it). */
void b_fold(const float *k, const float *__restrict in, float *__restrict out, int n)
{
    const float hi = k[0], lo = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = in[i] * 0.5f;
        float y;
        if (x > hi)
            y = x * 0.25f + hi;
        else if (x < lo)
            continue;
        else
            y = x;
        out[i] = y * 2.0f;
    }
}

/* A value some passes write that every pass reads: a pass that does not write it reads the last one written, so
 * the passes cannot run side by side (gcc: the rare write in a block past the loop that comes back). */
float b_hold(const float *k, const float *__restrict in, float *__restrict out, int n)
{
    const float t = k[0];
    float last = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        if (__builtin_expect(x > t, 0)) last = x * t + x;
        out[i] = last * x;
    }
    return last;
}
