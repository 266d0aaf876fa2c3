/* Loop nests whose inner loop picks rows of a wide table (512 rows of four words, 8 KiB) by a masked index, as
 * collision tests over nearby objects do: the way into the inner loop scans the table once and keeps what it
 * found for its later ways in. Parameters come in memory (k), the number of objects n as the word k[2]. */

#define M_ROWS 512
#define M_ROUNDS 6

/* For each of n objects, the 8 rows picked by (i + 37 q) & 511: a count and a sum of depths where a distance
 * is below k[0], stored after the nest. */
void m_pairs(const float *k, const float *t, const float *obj, float *out)
{
    const int n = ((const int *)k)[2];
    const float lim = k[0];
    float depth = 0.0f;
    unsigned hits = 0;
    for (int i = 0; i < n; ++i) {
        const float *s = &obj[i * 4];
        for (int q = 1; q <= 8; ++q) {
            const float *r = &t[((i + q * 37) & (M_ROWS - 1)) * 4];
            const float dx = s[0] - r[0], dy = s[1] - r[1], dz = s[2] * r[2];
            const float d2 = dx * dx + dy * dy + dz;
            if (d2 < lim) {
                ++hits;
                depth += r[3] - d2 * s[3];
            }
        }
    }
    out[0] = depth;
    ((unsigned *)out)[1] = hits;
}

/* Rounds of such a nest over one of two tables (the first for two rounds, then the other for two). An even
 * round ends with a store of k[1] into the table it used, in a row the next round loads; after an odd one the
 * next round moves to the other table with nothing stored between. The sum is scaled down so that it stays in
 * the range the way in tests. */
void m_rounds(const float *k, float *t, const float *obj, float *out)
{
    const int n = ((const int *)k)[2];
    float depth = 0.0f;
    for (int r = 0; r < M_ROUNDS; ++r) {
        const float *tab = t + ((r >> 1) & 1) * (M_ROWS * 4);
        for (int i = 0; i < n; ++i) {
            const float *s = &obj[i * 4];
            for (int q = 1; q <= 8; ++q) {
                const float *row = &tab[((i + q * 37) & (M_ROWS - 1)) * 4];
                const float d = s[0] * row[0] + s[1] * row[1] - row[2];
                depth += (d * s[2] + row[3]) * 0.0009765625f;
            }
        }
        if (!(r & 1)) t[((r >> 1) & 1) * (M_ROWS * 4) + (((r + 1) * 37) & (M_ROWS - 1)) * 4 + (r & 3)] = k[1];
    }
    out[0] = depth;
}

/* The inner loop stores each pair's value (out steps through 8 words a pass), so its way in also finds the
 * stores apart from the table. */
void m_spread(const float *k, const float *t, const float *obj, float *out)
{
    const int n = ((const int *)k)[2];
    const float w = k[0];
    for (int i = 0; i < n; ++i) {
        const float *s = &obj[i * 4];
        const float x = s[0], y = s[1];
        for (int q = 1; q <= 8; ++q) {
            const float *r = &t[((i + q * 37) & (M_ROWS - 1)) * 4];
            out[i * 8 + q - 1] = (r[0] * x + r[1] * y) * w - r[2] * r[3];
        }
    }
}
