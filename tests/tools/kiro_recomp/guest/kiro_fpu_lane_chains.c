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

/* Loops holding inner loops of three passes (run as copies of their bodies), four passes side by side. */

/* A light's diffuse term from each of three lights whose positions and tints the loop copies to the stack
 * (tables off the stack pointer plus a constant), the quotient clamped at zero, the colour converted, clamped
 * as words and packed. */
void c_lights(const float *k, const float *in, unsigned *out, int n)
{
    float light[9], tint[9];
    for (int i = 0; i < 9; ++i) {
        light[i] = k[i];
        tint[i] = k[9 + i];
    }
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 6], *m = &in[i * 6 + 3];
        float red = 0.125f, green = 0.125f, blue = 0.125f;
        for (int l = 0; l < 3; ++l) {
            const float dx = light[l * 3] - p[0], dy = light[l * 3 + 1] - p[1], dz = light[l * 3 + 2] - p[2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            float q = (dx * m[0] + dy * m[1] + dz * m[2]) / (1.0f + d2);
            if (q < 0.0f) q = 0.0f;
            red += q * tint[l * 3];
            green += q * tint[l * 3 + 1];
            blue += q * tint[l * 3 + 2];
        }
        const int cr = (int)(red * 255.0f), cg = (int)(green * 255.0f), cb = (int)(blue * 255.0f);
        out[i] = (unsigned)(cr > 255 ? 255 : cr) | (unsigned)(cg > 255 ? 255 : cg) << 8 |
                 (unsigned)(cb > 255 ? 255 : cb) << 16;
    }
}

/* Curve steps: the step counter as a float, its powers, three coordinates from four control points each, the
 * values stored through a masked index and hashed; no table steps with the passes, which the copy counts. */
void c_curve(const float *k, const float *in, float *out, int n)
{
    const float s = k[0];
    unsigned h = *(const unsigned *)&k[1];
    for (int i = 0; i < n; ++i) {
        const float t = (float)i * s, t2 = t * t, t3 = t2 * t;
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float p0 = in[c], p1 = in[4 + c], p2 = in[8 + c], p3 = in[12 + c];
            const float v = 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                    (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
            out[(i * 3 + c) & 511] = v;
            sum += v;
        }
        h = h * 31u + (unsigned)(int)(sum * 64.0f);
    }
    ((unsigned *)out)[512] = h;
}

/* A table on the stack looked up through an index each pass computes from its data: loads of each lane's own
 * address, and a sum over three entries. */
void c_lookup(const float *k, const float *in, float *out, int n)
{
    float table[16];
    for (int i = 0; i < 16; ++i) table[i] = k[i];
    for (int i = 0; i < n; ++i) {
        const int j = (int)(in[i] * 4.0f);
        float acc = in[i];
        for (int c = 0; c < 3; ++c) acc = acc * 0.5f + table[(j + c) & 15];
        out[i] = acc;
    }
}
