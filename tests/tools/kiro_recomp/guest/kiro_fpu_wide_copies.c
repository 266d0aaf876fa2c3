/* Loop nests with two proven copies: products of many factors, which only a narrow width keeps in range,
 * beside products of two, which a wide one does. Parameters come in memory (k). */

/* Each point's 3x3 of products of four and a sum, through a row loop holding a column loop. */
void wc_frame(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 3];
        float *o = &out[i * 9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                o[r * 3 + c] = p[r] * k[c] * p[c] * k[3 + r] + k[6 + c] * p[c];
    }
}

/* The same with a weight of its own per point, which multiplies each product once more, and the row's sum
 * of the products of two kept beside them. */
void wc_weighted(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        float *o = &out[i * 12];
        for (int r = 0; r < 3; ++r) {
            float s = 0.0f;
            for (int c = 0; c < 3; ++c) {
                o[r * 4 + c] = p[r] * k[c] * p[c] * p[3] * k[3 + r];
                s += k[6 + c] * p[c];
            }
            o[r * 4 + 3] = s;
        }
    }
}
