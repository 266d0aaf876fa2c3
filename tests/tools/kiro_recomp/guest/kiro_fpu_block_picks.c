/* Loops whose passes take side ways that write one register again and again (a polynomial's steps), and ways
 * that join where a register one way wrote is read by the lanes of both. */

/* One way runs a chain of steps on t, the other two; both ways' results joined and read. */
void bp_chain(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        float a, b;
        if (x < y) {
            float t = x * k[0] + y;
            t = t * x - k[1];
            t = t * y + k[2];
            t = t * x + k[3];
            a = t * t;
            b = t - x;
        } else {
            a = y - x;
            b = x * k[3];
        }
        out[3 * i] = a + b;
        out[3 * i + 1] = a * b;
        out[3 * i + 2] = a;
    }
}

/* A value one way changes and the pass reads after the ways join: the lanes that skip the change keep theirs;
 * a second choice reads a temporary only its own way wrote. */
void bp_beside(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = in[3 * i], y = in[3 * i + 1];
        float t = in[3 * i + 2];
        if (x > k[0]) {
            const float u = x * y - k[1];
            t = t * u + x;
            t = t - u * k[2];
        }
        float s = t * y;
        if (s > k[1]) {
            const float v = s - k[2];
            s = v * v + s;
        } else {
            s = s + x;
        }
        out[2 * i] = t;
        out[2 * i + 1] = s;
    }
}
