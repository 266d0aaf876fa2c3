/* Float loops whose lane groups test their products' short case once at a group's end: products of two loaded
 * values (either may be a power of two, or have mantissa bit 1 set), sums of products far apart or cancelling,
 * and rows of a table picked by a loaded byte through an inner loop. Parameters come in memory (k). */

/* Two products of loaded values summed, and one by a parameter less a loaded value, times another. */
void df_blend(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 4], y = in[i * 4 + 1], z = in[i * 4 + 2], w = in[i * 4 + 3];
        out[i * 2] = x * y + z * w;
        out[i * 2 + 1] = (x * s - y) * w + z;
    }
}

/* A point through one of eight 3x4 rows of k picked by the pass's byte, blended by the point's weight. */
void df_rows(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        const float *m = &k[(((const unsigned char *)in)[i * 16 + 12] & 7) * 12];
        const float w = p[2], v = 1.0f - w;
        float *o = &out[i * 4];
        for (int row = 0; row < 3; ++row)
            o[row] = (m[row * 4] * p[0] + m[row * 4 + 1] * p[1] + m[row * 4 + 2] * w + m[row * 4 + 3]) * w +
                     p[row] * v;
    }
}
