/* Float loops whose products and sums the recompiler can prove exact only from the values the data holds: by
 * constants whose mantissas leave bit 1 clear (never one unit short), and blends and transforms of fixed-point
 * values. The parameters come first; the inputs hold the pass's values. */

/* Products by constants: 0.1 and 0.75 leave mantissa bit 1 clear, 0.99999994 sets it (its products by
 * powers of two are one unit short). */
void m_scale(const float *k, const float *in, float *out, int n)
{
    (void)k;
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = x * 0.1f + y * 0.75f;
        out[i * 2 + 1] = y * 0.99999994f;
    }
}

/* Morph: a base point plus two targets' offsets by weights, scaled and lifted. */
void m_morph(const float *k, const float *in, float *out, int n)
{
    const float wa = k[0], wb = k[1], scale = k[2], lift = k[3];
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 12], *a = p + 4, *b = p + 8;
        float *o = &out[i * 4];
        o[0] = (p[0] + a[0] * wa + b[0] * wb) * scale;
        o[1] = (p[1] + a[1] * wa + b[1] * wb) * scale + lift;
        o[2] = (p[2] + a[2] * wa + b[2] * wb) * scale;
    }
}

/* Points through a 3x4 matrix and blended with the point by a weight of each pass. */
void m_blend(const float *m, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        const float w = p[3], v = 1.0f - w;
        float *o = &out[i * 4];
        for (int row = 0; row < 3; ++row) {
            const float t = m[row * 4] * p[0] + m[row * 4 + 1] * p[1] + m[row * 4 + 2] * p[2] + m[row * 4 + 3];
            o[row] = t * w + p[row] * v;
        }
        o[3] = w;
    }
}

/* A product of two loaded words and a sum after it: the product short wherever ft sets mantissa bit 1 and the
 * product is exact. What it stores is large (times 2^100), so that passes which load it where the outputs lie
 * ahead over the inputs overflow. */
void m_product(const float *k, const float *in, float *out, int n)
{
    (void)k;
    for (int i = 0; i < n; ++i) {
        const float p = in[i * 3] * in[i * 3 + 1];
        out[i * 2] = p * 0x1p100f;
        out[i * 2 + 1] = p + in[i * 3 + 2];
    }
}
