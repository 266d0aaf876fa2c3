/* Loops whose passes call small helpers that gcc keeps out of line: float results from constants in read-only
 * data and a forward branch, an integer result, a result stored through a pointer, a stack slot of the
 * helper's own, and one helper called from two loops. Parameters come in memory (k). */
#define HELPER __attribute__((noinline, noclone))

HELPER float il_force(float stretch, float v, float give)
{
    const float f = -0.5f * stretch - 0.25f * v;
    return stretch > give ? f - 0.125f * (stretch - give) : f;
}

/* A chain: each node pulled by the one just moved, its speed clamped. */
void il_chain(const float *k, const float *in, float *out, int n)
{
    const float dt = k[0], lo = k[1], hi = k[2];
    float prev = k[3];
    for (int i = 0; i < n; ++i) {
        const float x = in[2 * i], give = in[2 * i + 1];
        float v = out[2 * i] + il_force(x - prev, out[2 * i], give) * dt;
        v = v < lo ? lo : v > hi ? hi : v;
        out[2 * i] = v;
        prev = x + v * dt;
        out[2 * i + 1] = prev;
    }
}

/* The same helper from a second loop: a running sum of its results. */
void il_sum(const float *k, const float *in, float *out, int n)
{
    float s = k[0];
    for (int i = 0; i < n; ++i) s += il_force(in[i], k[1], k[2]);
    out[0] = s;
}

HELPER unsigned il_mix(unsigned a, unsigned b)
{
    const unsigned h = (a ^ (b >> 3)) * 0x9E3779B1u;
    return h > 0x80000000u ? h - b : h + (a << 2);
}

/* An integer helper's result carried from pass to pass and converted. */
void il_words(const float *k, const unsigned *in, float *out, int n)
{
    unsigned h = 17;
    for (int i = 0; i < n; ++i) {
        h = il_mix(h, in[i]);
        out[i] = (float)(int)(h & 0xFFFF) * k[0];
    }
}

HELPER void il_store(float *p, float a, float b)
{
    p[0] = a * b;
    p[1] = a - b * 0.5f;
}

/* A helper that writes memory, read back by the pass after the call. */
void il_stores(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        il_store(&out[3 * i], in[i], k[0]);
        out[3 * i + 2] = out[3 * i] + out[3 * i + 1] * k[1];
    }
}

HELPER float il_stack(float a, float b)
{
    volatile float t[2];
    t[0] = a * 2.0f;
    t[1] = b;
    return t[0] - t[1] * 0.75f;
}

/* A helper with a stack frame of its own. */
void il_slots(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = il_stack(in[i], k[0]) + k[1];
}

HELPER int il_above(float a, float b)
{
    return a > b * 0.5f;
}

/* A loop that names no FPU flags of its own around a helper that compares floats. */
void il_count(const float *k, const float *in, int *out, int n)
{
    int c = 0;
    for (int i = 0; i < n; ++i) c += il_above(in[i], k[0]);
    out[0] = c;
}

/* A pass whose own arithmetic after the call works on a word it loads there: its product by a parameter,
 * stored, flushes where the word is the least normal value. */
void il_after(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = il_force(in[i], k[1], k[2]);
        out[2 * i + 1] = in[n - 1 - i] * k[0];
    }
}

/* A helper past the old size of a leaf run in place (about a hundred instructions): a ray's hit on a triangle
 * by the edge and determinant test, leaving as soon as it misses, its distance through a pointer. k: the
 * ray's origin and direction, the determinant's least magnitude. */
HELPER int il_hit(const float *k, const float *t, float *d)
{
    const float e1x = t[3] - t[0], e1y = t[4] - t[1], e1z = t[5] - t[2];
    const float e2x = t[6] - t[0], e2y = t[7] - t[1], e2z = t[8] - t[2];
    const float px = k[4] * e2z - k[5] * e2y, py = k[5] * e2x - k[3] * e2z, pz = k[3] * e2y - k[4] * e2x;
    const float det = e1x * px + e1y * py + e1z * pz;
    if (det > -k[6] && det < k[6]) return 0;
    const float inv = 1.0f / det;
    const float sx = k[0] - t[0], sy = k[1] - t[1], sz = k[2] - t[2];
    const float u = (sx * px + sy * py + sz * pz) * inv;
    if (u < 0.0f || u > 1.0f) return 0;
    const float qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
    const float v = (k[3] * qx + k[4] * qy + k[5] * qz) * inv;
    if (v < 0.0f || u + v > 1.0f) return 0;
    *d = (e2x * qx + e2y * qy + e2z * qz) * inv;
    return 1;
}

/* The nearest of the triangles a ray hits (nine words a pass), each pass's distance kept. */
void il_nearest(const float *k, const float *in, float *out, int n)
{
    float nearest = k[7];
    int hit = -1;
    for (int i = 0; i < n; ++i) {
        float d = k[7];
        if (il_hit(k, &in[9 * i], &d) && d < nearest) {
            nearest = d;
            hit = i;
        }
        out[i] = d;
    }
    out[n] = nearest;
    out[n + 1] = (float)hit;
}
