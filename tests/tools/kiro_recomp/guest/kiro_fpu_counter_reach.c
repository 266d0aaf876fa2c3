/* Loops whose counter, converted to a float and scaled, feeds the arithmetic: the counter's start, step and
 * bound are constants of the code, so the values it converts to lie in a known range. Parameters come in
 * memory (k); each loop writes a few words a pass. */

/* From zero, scaled by a loaded value: t, its square and its cube times the inputs, as a curve's terms. */
void cn_from_zero(const float *k, const float *in, float *out)
{
    for (int i = 0; i < 64; ++i) {
        const float t = (float)i * k[0], t2 = t * t, t3 = t2 * t;
        out[i * 2] = in[i] + k[1] * t + k[2] * t2 + k[3] * t3;
        out[i * 2 + 1] = (in[i] - k[4]) * t3;
    }
}

/* Negative to positive through zero, by a constant: the signs of t and t3 change on the way. */
void cn_through_zero(const float *k, const float *in, float *out)
{
    for (int i = -40; i < 24; ++i) {
        const float t = (float)i * 0.125f, t3 = t * t * t;
        out[(i + 40) * 2] = in[i + 40] * t + k[0] * t3;
        out[(i + 40) * 2 + 1] = t3 - in[i + 40] * k[1];
    }
}

/* Counts just past 2^24, where the conversion drops the lowest bit; their square times two large values
 * reaches the clamp. */
void cn_large(const float *k, const float *in, float *out)
{
    for (int i = 16777190; i < 16777254; ++i) {
        const float t = (float)i;
        out[(i - 16777190) * 2] = (t - 16777216.0f) * in[i - 16777190] + t * k[0];
        out[(i - 16777190) * 2 + 1] = t * t * in[i - 16777190] * k[1];
    }
}

/* A step of three from an odd start, scaled by a constant and a load. */
void cn_skip(const float *k, const float *in, float *out)
{
    for (int i = 5; i < 5 + 3 * 64; i += 3, ++in, out += 2) {
        const float t = (float)i * 0.0625f * k[0];
        out[0] = in[0] * t * t + k[1];
        out[1] = in[0] * (t - k[2]);
    }
}

/* Counting down to one: t from 1 down to 1/64. */
void cn_down(const float *k, const float *in, float *out)
{
    for (int i = 64; i > 0; --i) {
        const float t = (float)i * 0.015625f;
        out[(64 - i) * 2] = in[64 - i] * t * k[0];
        out[(64 - i) * 2 + 1] = (in[64 - i] + k[1]) * t * t;
    }
}
