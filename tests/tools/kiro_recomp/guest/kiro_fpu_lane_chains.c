/* Float loops whose groups of four passes hold what plain lanes cannot: quotients (by a divisor the way in
 * proves never a zero, or by any), a clamp that moves a zero into the quotient's register, the pass's counter
 * as a float, and integer state carried from pass to pass that is no sum (a hash, a running maximum). Parameters
 * come in memory (k); the carried words are stored after the outputs. */

/* A quotient by one plus a square, as a fixed-point word too (the word work lets the proven copy group). */
void c_divide(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        const float q = x / (1.0f + y * y);
        out[i * 2] = q * s;
        ((int *)out)[i * 2 + 1] = (int)(q * 64.0f);
    }
}

/* Any divisor, the quotient clamped from below at zero and scaled. */
void c_clamp(const float *k, const float *in, float *out, int n)
{
    const float t = k[0];
    for (int i = 0; i < n; ++i) {
        float q = in[i * 2] / in[i * 2 + 1];
        if (q < 0.0f) q = 0.0f;
        out[i] = q * t;
    }
}

/* A hash of each pass's converted value, the counter as a float in the value. */
void c_hash(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    unsigned h = *(const unsigned *)&k[1];
    for (int i = 0; i < n; ++i) {
        const float v = in[i] * s + (float)i * 0.25f;
        out[i] = v;
        h = h * 31u + (unsigned)(int)(v * 64.0f);
    }
    ((unsigned *)out)[n] = h;
}

/* A running maximum and a mixed state of converted words. */
void c_state(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    int most = ((const int *)k)[1];
    unsigned g = ((const unsigned *)k)[2];
    for (int i = 0; i < n; ++i) {
        const int q = (int)(in[i] * s);
        ((int *)out)[i] = q;
        most = q > most ? q : most;
        g = (g >> 3) ^ (g + (unsigned)q);
    }
    ((int *)out)[n] = most;
    ((unsigned *)out)[n + 1] = g;
}
