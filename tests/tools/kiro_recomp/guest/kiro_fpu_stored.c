/* Passes that store floats and hand a pointer to them to a helper that gcc keeps out of line, which loads them
 * back: a quaternion advanced and normalised in place, and a segment's struct filled field by field on the
 * stack, whose weight the helper writes over and the pass loads back. Parameters come in memory (k). */
#define HELPER __attribute__((noinline, noclone))

HELPER void sf_normalise(float *q)
{
    const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const float inv = 1.0f / __builtin_sqrtf(len2 + 0.25f);
    q[0] *= inv;
    q[1] *= inv;
    q[2] *= inv;
    q[3] *= inv;
}

struct sf_body {
    float q[4];
    float spin[2];
    float damping, unused;
};

/* Each body's four words advanced by its spin, then normalised through the pointer, the spin damped: every
 * word the pass loads lies in the bodies (out), which it writes. */
void sf_spin(const float *k, const float *in, float *out, int n)
{
    const float h = k[0];
    struct sf_body *bodies = (struct sf_body *)out;
    (void)in;
    for (int i = 0; i < n; ++i) {
        struct sf_body *b = &bodies[i];
        const float sx = h * b->spin[0], sy = h * b->spin[1];
        const float w = b->q[0], x = b->q[1], y = b->q[2], z = b->q[3];
        b->q[0] = w - sx * x - sy * y;
        b->q[1] = x + sx * w - sy * z;
        b->q[2] = y + sy * w + sx * z;
        b->q[3] = z + sx * y - sy * x;
        sf_normalise(b->q);
        b->spin[0] *= b->damping;
        b->spin[1] *= b->damping;
    }
}

struct sf_segment {
    float dx, dy, dz, w;
};

/* The weight goes from the pass's square of a parameter to a signed value far wider. */
HELPER void sf_weigh(struct sf_segment *s)
{
    const float d = s->dx * s->dx + s->dy * s->dy + s->dz * s->dz;
    s->w = d * d * s->w - s->dy;
}

/* A struct on the stack filled field by field, its address handed to the helper, its weight loaded back (a
 * root of what may be negative). */
void sf_segments(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        struct sf_segment s;
        s.dx = in[3 * i] - k[0];
        s.dy = in[3 * i + 1] - k[1];
        s.dz = in[3 * i + 2] * k[2];
        s.w = k[3] * k[3];
        sf_weigh(&s);
        out[i] = __builtin_sqrtf(s.w) + s.dx * k[4];
    }
}
