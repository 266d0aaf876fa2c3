/* Float loop nests as a compiler lays them out: a loop of a few passes inside another, whose pass count the
 * code before it sets (rows of a matrix, coordinates, weights), so that the outer loop's checked copy may run
 * the inner one as copies of its body. Parameters come in memory (k). */

/* Each point through three rows of four, clamped from below: the row loop steps its own pointers, and its
 * stores are the pass's only ones. */
void n_rows(const float *k, const float *in, float *out, int n)
{
    const float lo = k[12];
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        float *o = &out[i * 4];
        for (int row = 0; row < 3; ++row) {
            const float *m = &k[row * 4];
            const float v = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
            o[row] = v < lo ? lo : v;
        }
    }
}

/* Curves through four control values per coordinate at a fixed t, the coordinates summed on the way: values
 * the next pass reads move from register to register. */
void n_curve(const float *k, const float *in, float *out, int n)
{
    const float t = k[0], t2 = k[1], t3 = k[2];
    for (int i = 0; i < n; ++i) {
        const float *c = &in[i * 4];
        float sum = k[3];
        for (int j = 0; j < 3; ++j) {
            const float p0 = c[j], p1 = c[j + 4], p2 = c[j + 8], p3 = c[j + 12];
            const float v = 0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                    (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
            out[i * 4 + j] = v;
            sum += v;
        }
        out[i * 4 + 3] = sum;
    }
}

/* Three rows of a table picked per pass by a byte index, blended by the pass's weight. */
void n_blend(const float *k, const float *in, float *out, int n)
{
    const unsigned char *pick = (const unsigned char *)(k + 16);
    const float *w = in + 4 * n;
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        const float *a = &k[(pick[i * 2] & 3) * 3], *b = &k[(pick[i * 2 + 1] & 3) * 3];
        const float wa = w[i], wb = k[15] - wa;
        float *o = &out[i * 4];
        for (int row = 0; row < 3; ++row) {
            const float va = a[row] * p[0] + a[row + 1] * p[1] + a[row + 2];
            const float vb = b[row] * p[1] + b[row + 1] * p[2] + b[row + 2];
            o[row] = va * wa + vb * wb;
        }
    }
}

/* A sum over a window whose start moves on only in some passes: the pass count the set-up suggests (the window
 * and its end step alike) holds until the first such pass. */
void n_window(const float *k, const float *in, float *out, int n)
{
    const float *p = in, *end = in + 3;
    const float w = k[0], bar = k[2];
    for (int i = 0; i < n; ++i) {
        const float *q = p;
        float s = k[1];
        do {
            s = s * w + *q;
        } while (++q != end);
        out[i] = s;
        if (s < bar) ++p;
        ++end;
    }
}

/* Points of a curve at four steps per segment, each coordinate from four control values: the compiler adds
 * the segment's, the step's and the coordinate's offsets from registers of all three loops. */
void n_steps(const float *k, const float *in, float *out, int n)
{
    for (int seg = 0; seg < n; ++seg) {
        for (int step = 0; step < 4; ++step) {
            const float t = (float)step * k[4];
            float sum = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float p0 = in[seg * 4 + c], p1 = in[seg * 4 + 4 + c];
                const float p2 = in[seg * 4 + 8 + c], p3 = in[seg * 4 + 12 + c];
                const float v = (p1 - p0) * t + (p2 - p3) * k[0] + p0;
                out[((seg * 4 + step) * 3 + c) % 512] = v;
                sum += v;
            }
            out[512 + seg * 4 + step] = sum;
        }
    }
}
