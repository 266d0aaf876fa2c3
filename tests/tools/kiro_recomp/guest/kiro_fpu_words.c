/* Float loops with conversions and word arithmetic, as a compiler lays them out: floats to fixed-point words
 * and back, bytes clamped from them and summed, words loaded and moved to the FPU. Parameters come in memory
 * (k); integer sums are stored after the outputs. */

/* Quantised positions and a colour byte of each, summed (the constants in read-only data). */
void w_quantise(const float *k, const float *in, int *out, int n)
{
    unsigned h = (unsigned)n + *(const unsigned *)k;
    for (int i = 0; i < n; ++i) {
        const int q = (int)(in[i] * 16.0f);
        out[i] = q;
        const float back = (float)q * 0.0625f;
        const int c = (int)(back * 0.5f + 128.0f);
        h += (unsigned)(c < 0 ? 0 : c > 255 ? 255 : c);
    }
    out[n] = (int)h;
}

/* The scale, the offset and the clamp's bound as parameters, so that nothing bounds the conversions. */
void w_scaled(const float *k, const float *in, int *out, int n)
{
    const float s = k[0], t = k[1];
    const int most = ((const int *)k)[2];
    int h = 0;
    for (int i = 0; i < n; ++i) {
        const int q = (int)(in[i] * s);
        const int c = (int)(in[i] - t);
        out[i * 2] = q < most ? q : most;
        out[i * 2 + 1] = c;
        h -= c;
    }
    out[2 * n] = h;
}

/* Words off a 16-byte stride back to floats, an offset added first. */
void w_back(const float *k, const int *in, float *out, int n)
{
    const int add = ((const int *)k)[0];
    const float s = k[1];
    for (int i = 0; i < n; ++i)
        out[i * 4] = (float)(in[i * 4] + add) * s;
}

/* A converted word's bits: shifts, masks, an unsigned compare, and the word moved back to the FPU. */
void w_bits(const float *k, const float *in, int *out, int n)
{
    const float s = k[0];
    unsigned acc = 0;
    for (int i = 0; i < n; ++i) {
        const int q = (int)(in[i] * s);
        const unsigned m = (((unsigned)q >> 3) ^ ((unsigned)q & 0xF0u)) | 5u;
        const int r = (q >> 2) + (int)m;
        out[i * 2] = (unsigned)q < 1000u ? (int)m : r;
        ((float *)out)[i * 2 + 1] = (float)r;
        acc += m << 1;
    }
    out[2 * n] = (int)acc;
}

/* Bytes of two words as floats, their difference: exact sums that cancel to a zero. */
void w_bytes(const float *k, const int *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float d = (float)(in[i * 2] & 0xFF) - (float)(in[i * 2 + 1] & 0xFF);
        out[i * 2] = d;
        out[i * 2 + 1] = d * s;
    }
}

/* A square less a value and a scaled sum of words the way in proves: no result test is left, only the
 * short product's and the distance's. */
void w_mix(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = x * x - y;
        out[i * 2 + 1] = (x + y) * 0.5f - x * y;
    }
}
