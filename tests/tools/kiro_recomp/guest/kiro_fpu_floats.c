/* Float loops whose lanes run as host floats under round toward zero: products by factors that are powers of
 * two, 1.5 times one or anything (the short product in either operand's place), sums of operands far apart,
 * results at both ends of the range, and conversions of large words. Parameters come in memory (k). */

/* Two products by factors a side, summed and subtracted. */
void hf_scale(const float *k, const float *in, float *out, int n)
{
    const float a = k[0], b = k[1], c = k[2], d = k[3];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = a * x + y * b;
        out[i * 2 + 1] = x * c - d * y;
    }
}

/* Sums of three values less a product: operands many exponents apart, of either sign. */
void hf_far(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i)
        out[i] = (in[i * 3] + in[i * 3 + 1]) - in[i * 3 + 2] * s;
}

/* A product of two inputs scaled, and less a square: results past the largest value or below the smallest. */
void hf_edge(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], p = x * in[i * 2 + 1];
        out[i * 2] = p * s;
        out[i * 2 + 1] = p - x * x;
    }
}

/* Words to floats and back: large words truncate, a scaled value converts. */
void hf_conv(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const int w = ((const int *)in)[i * 2];
        out[i * 2] = (float)w * s;
        ((int *)out)[i * 2 + 1] = (int)(in[i * 2 + 1] * s);
    }
}
