/* Float loops whose records come from a table picked per pass by a loaded index, as a compiler lays them out:
 * bone rows by a byte times the row's size plus the table, palette entries by a masked byte, single words by a
 * byte, and rows of a fixed matrix through an inner loop run as copies of its body. The table comes first; the
 * inputs hold the pass's values, then the weights, then the index bytes. */

/* Each point through two of the table's three-row bones, picked by two bytes, blended by its weight. */
void g_skin(const float *bones, const float *in, float *out, int n)
{
    const float *w = in + 4 * n;
    const unsigned char *pick = (const unsigned char *)(w + n);
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        const float *a = &bones[pick[i * 2] * 12], *b = &bones[pick[i * 2 + 1] * 12];
        const float wa = w[i], wb = 1.0f - wa;
        float *o = &out[i * 4];
        for (int row = 0; row < 3; ++row) {
            const float va = a[row * 4] * p[0] + a[row * 4 + 1] * p[1] + a[row * 4 + 2] * p[2] + a[row * 4 + 3];
            const float vb = b[row * 4] * p[0] + b[row * 4 + 1] * p[1] + b[row * 4 + 2] * p[2] + b[row * 4 + 3];
            o[row] = va * wa + vb * wb;
        }
    }
}

/* A colour from one of sixteen palette entries of four words, picked by the low bits of a byte. */
void g_palette(const float *pal, const float *in, float *out, int n)
{
    const unsigned char *pick = (const unsigned char *)(in + 2 * n);
    for (int i = 0; i < n; ++i) {
        const float *c = &pal[(pick[i] & 15) * 4];
        out[i * 2] = c[0] * in[i * 2] + c[1] * in[i * 2 + 1] + c[2];
        out[i * 2 + 1] = c[3] - in[i * 2];
    }
}

/* A curve's value looked up by a byte and scaled: one word per pass from anywhere in the table. */
void g_lookup(const float *lut, const float *in, float *out, int n)
{
    const unsigned char *pick = (const unsigned char *)(in + n);
    const float s = lut[256];
    for (int i = 0; i < n; ++i)
        out[i] = lut[pick[i]] * s + in[i];
}

/* Points through the table's first three rows, the row loop stepping its own pointers. */
void g_rows(const float *m, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        float *o = &out[i * 4];
        const float *r = m;
        for (int row = 0; row < 3; ++row, r += 4)
            o[row] = r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3];
    }
}
