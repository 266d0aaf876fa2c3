/* A loop whose lane groups test a value where it is made, to lie at or above a least magnitude (or be a
 * zero), after which the sums it feeds are near. */
/* A difference that may cancel, added to 2 and taken from 1: both sums near only where it is a zero or at
 * least 2^-23 in magnitude, the one with 2 at exactly that edge; and the difference as a word. */
void lt_edge(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float a = in[2 * i] - in[2 * i + 1];
        out[3 * i] = 2.0f + a;
        out[3 * i + 1] = 1.0f - a;
        ((int *)out)[3 * i + 2] = (int)a;
    }
}

/* A difference that may cancel as the divisor of two quotients: both bounded only where it is never a zero
 * and at least a least magnitude; and the difference as a word. */
void lt_divide(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float d = in[3 * i] - in[3 * i + 1];
        out[3 * i] = in[3 * i + 2] / d;
        out[3 * i + 1] = 0.5f / d;
        ((int *)out)[3 * i + 2] = (int)d;
    }
}
