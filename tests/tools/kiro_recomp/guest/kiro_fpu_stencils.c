/* Sweeps of a stencil over a grid's rows (each cell from its four neighbours, as heat or blur passes do): each
 * row's way into the inner loop reads the rows above and below, most of which the row before read too, so the
 * function keeps the words its scans found in range for the ways in after. Parameters come in memory (k); the
 * rounds of st_sweeps as the word k[2]. */

#define ST_W 22
#define ST_H 12

/* Rounds of sweeps from one grid into the other and back, clamped, a word of k stored into the grid read next
 * before each round. */
void st_sweeps(const float *k, float *a, float *b)
{
    const int rounds = ((const int *)k)[2];
    const float c = k[0], most = k[1];
    float *from = a, *to = b;
    for (int r = 0; r < rounds; ++r) {
        from[ST_W * 3 + 4 + r] = k[3];
        for (int y = 1; y < ST_H - 1; ++y) {
            const float *row = &from[y * ST_W];
            float *out = &to[y * ST_W];
            for (int x = 1; x < ST_W - 1; ++x) {
                const float v = row[x];
                const float s = row[x - 1] + row[x + 1] + row[x - ST_W] + row[x + ST_W];
                const float t = v + c * (s - 4.0f * v);
                out[x] = t < 0.0f ? 0.0f : t > most ? most : t;
            }
        }
        float *t = from;
        from = to;
        to = t;
    }
}

/* One sweep whose row loop stores k[3] into a row three below the one it just read: a row the scans before
 * found in range, which the row loop reads two rows on. */
void st_marks(const float *k, float *a, float *b)
{
    const float c = k[0], mark = k[3];
    for (int y = 1; y < ST_H - 1; ++y) {
        const float *row = &a[y * ST_W];
        float *out = &b[y * ST_W];
        for (int x = 1; x < ST_W - 1; ++x) {
            const float s = row[x - 1] + row[x + 1] + row[x - ST_W] + row[x + ST_W];
            out[x] = row[x] + c * (s - 4.0f * row[x]);
        }
        if (y + 3 < ST_H) a[(y + 3) * ST_W + 1 + y] = mark;
    }
}

/* One sweep down a taller grid, each row's cells stored two rows below the ones it reads, which the next rows
 * read: words the scans of earlier rows found in range shrink out of it under the memo, row by row down past
 * the smallest normal value. */
#define ST_TALL 40
void st_ahead(const float *k, float *g)
{
    const float c = k[0], most = k[1];
    for (int y = 1; y < ST_TALL - 3; ++y) {
        const float *row = &g[y * ST_W];
        float *out = &g[(y + 2) * ST_W];
        for (int x = 1; x < ST_W - 1; ++x) {
            const float v = row[x];
            const float s = row[x - 1] + row[x + 1] + row[x - ST_W] + row[x + ST_W];
            const float t = v + c * (s - 4.0f * v);
            out[x] = t < 0.0f ? 0.0f : t > most ? most : t;
        }
    }
}

/* Sweeps over one grid (k[2] of them), each row's cells stored through o, which the caller places two rows
 * above g (so that gcc, not knowing where o lies, keeps no cell in a register from pass to pass): words the
 * scans of earlier rows found in range shrink out of it under the memo, sweep by sweep down past the smallest
 * normal value, and the sweeps after read them. */
void st_behind(const float *k, const float *g, float *o)
{
    const int rounds = ((const int *)k)[2];
    const float c = k[0], most = k[1];
    for (int r = 0; r < rounds; ++r)
        for (int y = 2; y < ST_H - 1; ++y) {
            const float *row = &g[y * ST_W];
            float *out = &o[y * ST_W];
            for (int x = 1; x < ST_W - 1; ++x) {
                const float s = row[x - 1] + row[x + 1] + row[x - ST_W] + row[x + ST_W];
                const float t = c * (s + row[x]);
                out[x] = t < 0.0f ? 0.0f : t > most ? most : t;
            }
        }
}

/* Sweeps as st_behind's, unclamped, each cell its neighbours' sum times itself: the words the loop stores two
 * rows above those it reads, which the scans of earlier rows found in range, grow out of it sweep by sweep up
 * past the largest value, and the sweeps after read them. */
void st_grows(const float *k, const float *g, float *o)
{
    const int rounds = ((const int *)k)[2];
    const float c = k[0];
    for (int r = 0; r < rounds; ++r)
        for (int y = 2; y < ST_H - 1; ++y) {
            const float *row = &g[y * ST_W];
            float *out = &o[y * ST_W];
            for (int x = 1; x < ST_W - 1; ++x) {
                const float s = row[x - 1] + row[x + 1] + row[x - ST_W] + row[x + ST_W];
                out[x] = c * s * row[x];
            }
        }
}
