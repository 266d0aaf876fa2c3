/* Loops whose groups of four passes may run a batch's last pass, after which the copy goes on past its back
 * branch with the registers that pass left: its values, words and condition read after the loop. And short
 * loops inside an outer one, each taken whole as one batch where no checkpoint on the way has anything due,
 * with loads off a table plus a row plus a column. Parameters come in memory (k). */

/* The last pass's value, its converted word and the counter as a float, read after the loop. */
void e_tail(const float *k, const float *in, float *out, int n)
{
    const float s = k[0], b = k[1];
    float x = 0.0f;
    int q = 0;
    for (int i = 0; i < n; ++i) {
        x = in[i] * s + (float)i * 0.125f;
        const float y = x * b;
        q = (int)(y * 16.0f);
        out[i] = y;
        ((int *)out)[n + 2 + i] = q;
    }
    out[n] = x;
    ((int *)out)[n + 1] = q;
}

/* A clamp from below by a compare each pass: the last pass's compare is the condition the loop leaves. */
void e_choose(const float *k, const float *in, float *out, int n)
{
    const float lo = k[0], s = k[1];
    float v = 0.0f;
    for (int i = 0; i < n; ++i) {
        v = in[i] * s;
        if (v < lo) v = lo;
        out[i] = v;
    }
    out[n] = v;
}

/* Curve segments: for each, a short loop of steps (the step counter as a float, its powers), three coordinates
 * from four control points of the segment's row, stored through a masked index and hashed. */
void e_segments(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    unsigned h = *(const unsigned *)&k[1];
    const int segments = (((const int *)k)[2] & 3) + 1;
    for (int seg = 0; seg < segments; ++seg)
        for (int i = 0; i < n; ++i) {
            const float t = (float)i * s, t2 = t * t, t3 = t2 * t;
            float sum = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float p0 = in[seg * 4 + c], p1 = in[seg * 4 + 4 + c];
                const float p2 = in[seg * 4 + 8 + c], p3 = in[seg * 4 + 12 + c];
                const float v = 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                        (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
                out[((seg * n + i) * 3 + c) & 511] = v;
                sum += v;
            }
            h = h * 31u + (unsigned)(int)(sum * 64.0f);
        }
    ((unsigned *)out)[512] = h;
}
