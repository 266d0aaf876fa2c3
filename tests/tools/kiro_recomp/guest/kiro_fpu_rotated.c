/* Float loops whose passes take side paths that gcc lays out past the loop or before its head (its rotated
 * loops): clamps, choices of one of two products, a record's fields updated in place. Parameters come in
 * memory (k). */

static float r_clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Points through a 3x4 matrix, each coordinate clamped to a box (gcc: the z clamp's common path before the
 * head, the x and y clamps' rare sides past the loop). */
void r_box(const float *k, const float *in, float *out, int n)
{
    const float lo0 = k[12], hi0 = k[13], lo1 = k[14], hi1 = k[15], lo2 = k[16], hi2 = k[17], w = k[18];
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        float *o = &out[i * 4];
        const float x = k[0] * p[0] + k[1] * p[1] + k[2] * p[2] + k[3];
        const float y = k[4] * p[0] + k[5] * p[1] + k[6] * p[2] + k[7];
        const float z = k[8] * p[0] + k[9] * p[1] + k[10] * p[2] + k[11];
        o[0] = r_clamp(x, lo0, hi0);
        o[1] = r_clamp(y, lo1, hi1);
        o[2] = r_clamp(z, lo2, hi2);
        o[3] = w;
    }
}

/* A cloth row: each point pulled by its neighbours (the row before and after, 2 * n + 4 floats apart), its
 * speed kept within 0.75, speeds and positions stored (gcc: two clamp paths that come round to the head's
 * block at different places). */
void r_row(const float *k, const float *in, float *out, int n)
{
    const float pull = k[0], damp = k[1], drop = k[3];
    const int row = 2 * n + 4;
    float *v = out + 2 * n + 2;
    for (int x = 1; x <= n; ++x) {
        const int i = row + 2 * x;
        const float px = in[i], py = in[i + 1];
        const float fx = (in[i - 2] + in[i + 2] - 2.0f * px) + (in[i - row] + in[i + row] - 2.0f * px);
        const float fy = (in[i - 1] + in[i + 3] - 2.0f * py) + (in[i - row + 1] + in[i + row + 1] - 2.0f * py) + drop;
        float vx = (v[2 * x] + fx * pull) * damp, vy = (v[2 * x + 1] + fy * pull) * damp;
        if (vx > 0.75f) vx = 0.75f;
        if (vx < -0.75f) vx = -0.75f;
        if (vy > 0.75f) vy = 0.75f;
        if (vy < -0.75f) vy = -0.75f;
        v[2 * x] = vx;
        v[2 * x + 1] = vy;
        out[2 * x] = px + vx;
        out[2 * x + 1] = py + vy;
    }
}

/* One of two products by the sign of a difference, and a weight chosen by a threshold. */
void r_pick(const float *k, const float *in, float *out, int n)
{
    const float a = k[0], b = k[1], t = k[2], lo = k[3];
    for (int i = 0; i < n; ++i) {
        const float d = in[i * 2] - in[i * 2 + 1];
        float r = d < 0.0f ? d * a : d * b;
        if (r < t) r = lo + r;
        out[i * 2] = r;
        out[i * 2 + 1] = d;
    }
}

/* A weight chosen by a word's low bits beside each value (an integer test on the way, gcc's rotated layout). */
void r_flag(const float *k, const float *in, float *out, int n)
{
    const float a = k[0], b = k[1], c = k[2];
    const int *w = (const int *)in;
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2];
        float r = (w[i * 2 + 1] & 3) == 0 ? x * a : x * b;
        if (r < c) r = c;
        out[i] = r;
    }
}

/* Vertex fog: a depth per pass (in[0, n)) and a colour of three floats (in[n, 4n)), the fog factor clamped, the
 * channels turned to words, clamped and stored as bytes, the factor as a byte through an unsigned conversion
 * (gcc: the branch back takes the factor's low clamp, the other ways follow it past the loop, the high clamp's
 * byte set just before the head). */
void r_fog(const float *k, const float *in, unsigned char *out, int n)
{
    const float near = k[0], scale = k[1];
    const float *colour = in + n;
    for (int i = 0; i < n; ++i) {
        float f = (in[i] - near) * scale;
        f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
        const float keep = 1.0f - f, *c = &colour[i * 3];
        int red = (int)((c[0] * keep + 0.5f * f) * 255.0f);
        int green = (int)((c[1] * keep + 0.625f * f) * 255.0f);
        int blue = (int)((c[2] * keep + 0.75f * f) * 255.0f);
        red = red < 0 ? 0 : red > 255 ? 255 : red;
        green = green < 0 ? 0 : green > 255 ? 255 : green;
        blue = blue < 0 ? 0 : blue > 255 ? 255 : blue;
        unsigned char *o = &out[i * 4];
        o[0] = (unsigned char)red;
        o[1] = (unsigned char)green;
        o[2] = (unsigned char)blue;
        o[3] = (unsigned char)(f * 128.0f);
    }
}
