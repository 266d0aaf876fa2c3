/* Float loops as a compiler lays them out, whose checked copies may prove the ranges of what they load on the
 * way in: affine maps with clamps (a loop entered past its head), blends, updates in place, values a pass
 * stores for the next one to load, quotients and roots. Parameters come in memory (k), so that every run
 * reads them as the loop's registers. */

/* Three rows of four: out = clamp(M p + t, lo, hi) per coordinate, and 1. */
void r_affine(const float *k, const float *in, float *out, int n)
{
    const float m0 = k[0], m1 = k[1], m2 = k[2], m3 = k[3], m4 = k[4], m5 = k[5];
    const float m6 = k[6], m7 = k[7], m8 = k[8], m9 = k[9], m10 = k[10], m11 = k[11];
    const float lo = k[12], hi = k[13], one = k[14];
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        float *o = &out[i * 4];
        float x = m0 * p[0] + m1 * p[1] + m2 * p[2] + m3;
        float y = m4 * p[0] + m5 * p[1] + m6 * p[2] + m7;
        float z = m8 * p[0] + m9 * p[1] + m10 * p[2] + m11;
        o[0] = x < lo ? lo : x > hi ? hi : x;
        o[1] = y < lo ? lo : y > hi ? hi : y;
        o[2] = z < lo ? lo : z > hi ? hi : z;
        o[3] = one;
    }
}

/* Weighted sums and differences of two arrays (b follows a); the running sum of the products comes back in
 * k[15]. */
void r_blend(float *k, const float *a, float *out, int n)
{
    const float *b = a + n;
    const float w = k[0], v = k[1];
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float x = a[i], y = b[i];
        const float p = x * w + y * v;
        const float d = x - y;
        out[i * 3] = p;
        out[i * 3 + 1] = d * d - p;
        out[i * 3 + 2] = (x + y) * (x - y);
        sum += p * d;
    }
    k[15] = sum;
}

/* Positions moved by their speeds in place: what a pass stores is loaded by no later pass. */
void r_move(const float *k, float *pos, const float *vel, int n)
{
    const float dt = k[0], drag = k[1];
    for (int i = 0; i < n; ++i) {
        pos[i] = pos[i] + vel[i] * dt;
        pos[i + n] = pos[i + n] * drag - vel[i];
    }
}

/* Each pass stores the negated value it loaded one word further on, where the next pass loads it. */
void r_ripple(const float *k, float *a, float *out, int n)
{
    const float s = k[0], t = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = a[i];
        out[i] = x * s + t;
        a[i + 1] = -x;
    }
}

/* A diffuse term: a quotient by a sum of squares, clamped at zero (the normals follow the points). */
void r_shade(const float *k, const float *p, float *out, int n)
{
    const float *nrm = p + 3 * n;
    const float lx = k[0], ly = k[1], lz = k[2], bias = k[3];
    for (int i = 0; i < n; ++i) {
        const float dx = lx - p[i * 3], dy = ly - p[i * 3 + 1], dz = lz - p[i * 3 + 2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        float l = (dx * nrm[i * 3] + dy * nrm[i * 3 + 1] + dz * nrm[i * 3 + 2]) / (bias + d2);
        if (l < 0.0f) l = 0.0f;
        out[i * 2] = l;
        out[i * 2 + 1] = d2 * l - bias;
    }
}

/* Entries of a small table picked by the pass: a base that no pass writes plus an index of known range. */
void r_lookup(const float *k, const float *tab, float *out, int n)
{
    const float s = k[0], c = k[1];
    for (int i = 0; i < n; ++i) {
        const float a = tab[(i * 7) & 15], b = tab[(i * 5 + 3) & 15];
        out[i] = a * s - b * b + c;
    }
}

/* Running sums: a dot product of a and b, products taken away from a start value, and a value that each pass
 * takes the sum from (s = x - s); they come back in k[4] to k[6]. */
void r_sums(float *k, const float *a, const float *b, int n)
{
    const float w = k[0];
    float dot = 0.0f, rest = k[1], turn = k[2];
    for (int i = 0; i < n; ++i) {
        const float x = a[i], y = b[i];
        dot += x * y;
        rest -= x * w;
        turn = y - turn;
    }
    k[4] = dot;
    k[5] = rest;
    k[6] = turn;
}

/* A sum that grows by a part of itself each pass, and a stored value beside it: its bound rests on no count
 * of passes, and it may clamp. */
void r_grow(float *k, const float *a, float *out, int n)
{
    const float g = k[0], h = k[1];
    float s = k[2];
    for (int i = 0; i < n; ++i) {
        const float x = a[i] * h;
        s = s + s * g;
        s = s + x;
        out[i] = x - h;
    }
    k[3] = s;
}
