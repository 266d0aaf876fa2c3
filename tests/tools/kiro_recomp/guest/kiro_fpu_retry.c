/* Long float loops of plain arithmetic whose groups of four passes fail now and then (a denormal, a short
 * product, a value out of range among ordinary ones) and take again after. Parameters come in memory (k). */

/* Three records a pass, blended by two weights, scaled and moved, the first result also as a fixed-point word. */
void t_blend(const float *k, const float *in, float *out, int n)
{
    const float wa = k[0], wb = k[1], s = k[2];
    const float *a = in + 4 * n, *b = in + 8 * n;
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4], *x = &a[i * 4], *y = &b[i * 4];
        float *o = &out[i * 4];
        o[0] = (p[0] + x[0] * wa + y[0] * wb) * s;
        o[1] = (p[1] + x[1] * wa + y[1] * wb) * s + 2.0f;
        o[2] = (p[2] + x[2] * wa + y[2] * wb) * s;
        ((int *)o)[3] = (int)(o[0] * 16.0f);
    }
}

/* A product and a difference of neighbours a pass, on consecutive words. */
void t_scale(const float *k, const float *in, float *out, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) out[i] = in[i] * s - in[i + 1] * t;
}

/* A product only some passes run (a forward branch over it): FCR31's O and U stay as they came where none
 * runs. */
void t_guard(const float *k, const float *in, float *out, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) {
        float x = in[i];
        if (x < t) x = x * s;
        out[i] = x;
    }
}

/* Points that bounce off a floor and two walls, their speeds turned by compares and branches over a few float
 * operations: each compare's condition bit is overwritten by the next one within the pass, but the last one
 * of the last pass is left in FCR31. */
void t_bounce(const float *k, float *p, float *v, int n)
{
    const float g = k[0], lo = k[1], hi = k[2];
    for (int i = 0; i < n; ++i) {
        v[i * 2 + 1] += g;
        p[i * 2] += v[i * 2] * 0.25f;
        p[i * 2 + 1] += v[i * 2 + 1] * 0.25f;
        if (p[i * 2 + 1] < lo) {
            p[i * 2 + 1] = lo - p[i * 2 + 1];
            v[i * 2 + 1] = -v[i * 2 + 1] * 0.5f;
        }
        if (p[i * 2] > hi || p[i * 2] < lo) v[i * 2] = -v[i * 2];
        if (v[i * 2] < v[i * 2 + 1]) p[i * 2] -= g;
    }
}

/* A pick by a compare and a store decided by a second one: gcc lays the pass out as two ways round. */
void t_select(const float *k, const float *in, float *out, int n)
{
    const float t = k[0], s = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        const int below = x < t;
        float a = x * s;
        if (below) a = y;
        out[i * 3] = a;
        out[i * 3 + 1] = below ? y * s : x - y;
        if (y < a) out[i * 3 + 2] = a - y;
    }
}
