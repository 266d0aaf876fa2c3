/* Recurrences carried from pass to pass in registers: a stereo buffer through two filter sections a channel
 * (each output made from the section's last inputs and outputs), scaled and clamped, so that the loop has two
 * ways round (gcc's layout of the clamps). Nothing bounds the sections' outputs but the coefficients: they may
 * grow to the largest value or decay to the flush. */
struct rq_section {
    float b0, b1, b2, a1, a2;
    float x1, x2, y1, y2;
};

static float rq_step(struct rq_section *f, float x)
{
    const float y = f->b0 * x + f->b1 * f->x1 + f->b2 * f->x2 - f->a1 * f->y1 - f->a2 * f->y2;
    f->x2 = f->x1;
    f->x1 = x;
    f->y2 = f->y1;
    f->y1 = y;
    return y;
}

static void rq_set(struct rq_section *f, const float *c, const float *state)
{
    f->b0 = c[0];
    f->b1 = c[1];
    f->b2 = c[2];
    f->a1 = c[3];
    f->a2 = c[4];
    f->x1 = state[0];
    f->x2 = state[1];
    f->y1 = state[2];
    f->y2 = state[3];
}

/* Two sections a channel over n pairs, scaled by gain and clamped to [lo, hi]. */
static inline __attribute__((always_inline)) void rq_channels(struct rq_section *s, float gain, float lo, float hi,
                                                              const float *in, float *out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const float left = rq_step(&s[1], rq_step(&s[0], in[i * 2])) * gain;
        const float right = rq_step(&s[3], rq_step(&s[2], in[i * 2 + 1])) * gain;
        out[i * 2] = left < lo ? lo : left > hi ? hi : left;
        out[i * 2 + 1] = right < lo ? lo : right > hi ? hi : right;
    }
}

/* k: the two sections' b0 b1 b2 a1 a2, the gain, the clamp's bounds, then each section's x1 x2 y1 y2 to start
 * from (both channels). in, out: n pairs. */
void rq_biquad(const float *k, const float *in, float *out, unsigned n)
{
    struct rq_section s[4];
    for (int c = 0; c < 2; ++c) {
        rq_set(&s[c * 2], k, k + 13);
        rq_set(&s[c * 2 + 1], k + 5, k + 17);
    }
    rq_channels(s, k[10], k[11], k[12], in, out, n);
}

/* A section a channel, each of its own coefficients, so that one channel's outputs may grow past every range
 * while the other's stay calm. k: the left's b0 b1 b2 a1 a2, the right's, the gain, the clamp's bounds, then
 * each section's x1 x2 y1 y2 to start from. in, out: n pairs. */
void rq_apart(const float *k, const float *in, float *out, unsigned n)
{
    struct rq_section s[2];
    rq_set(&s[0], k, k + 13);
    rq_set(&s[1], k + 5, k + 17);
    const float gain = k[10], lo = k[11], hi = k[12];
    for (unsigned i = 0; i < n; ++i) {
        const float left = rq_step(&s[0], in[i * 2]) * gain;
        const float right = rq_step(&s[1], in[i * 2 + 1]) * gain;
        out[i * 2] = left < lo ? lo : left > hi ? hi : left;
        out[i * 2 + 1] = right < lo ? lo : right > hi ? hi : right;
    }
}

/* One section whose output is floored by a word that each pass moves through a general register into the FPU,
 * left early where the output meets a mark, and past the loop a value picked by the floor's sign: the floor's
 * register leaves the loop holding the word as it came (a denormal's bits among them, a zero to the rules), which
 * the code after the loop compares. k: the section's b0 b1 b2 a1 a2 and x1 x2 y1 y2, the floor's word, the mark,
 * the value. out: n outputs and the value picked. */
void rq_floor(const float *k, const float *in, float *out, unsigned n)
{
    struct rq_section s;
    rq_set(&s, k, k + 5);
    const unsigned *w = (const unsigned *)k;
    const float mark = k[10];
    float f = 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        union {
            unsigned u;
            float f;
        } v;
        v.u = w[9];
        __asm__ volatile("" : "+r"(v.u));
        f = v.f;
        const float y = rq_step(&s, in[i]);
        if (y == mark) break;
        out[i] = y < f ? f : y;
    }
    out[n] = f > 0.0f ? k[11] : -k[11];
}

static void rq_fixed(struct rq_section *f, float b0, float b1, float b2, float a1, float a2, const float *state)
{
    const float c[5] = {b0, b1, b2, a1, a2};
    rq_set(f, c, state);
}

/* rq_biquad with constant coefficients, most with mantissa bit 1 set: their products are short where exact (an
 * input of 1.0 or 1.5 times a power of two, where three times a mantissa of bit 0 clear below 4/3 stays a
 * float). k: the gain, the clamp's bounds, then each section's x1 x2 y1 y2 to start from (both channels). in,
 * out: n pairs. */
void rq_weights(const float *k, const float *in, float *out, unsigned n)
{
    struct rq_section s[4];
    for (int c = 0; c < 2; ++c) {
        rq_fixed(&s[c * 2], 0x1.0cccccp0f, 0x1.333334p-2f, -0.7f, -0x1.333334p-1f, 0x1.333334p-3f, k + 3 + c * 8);
        rq_fixed(&s[c * 2 + 1], 0.7f, -0x1.0cccccp0f, 0x1.333334p-2f, 0.2f, -0x1.333334p-2f, k + 7 + c * 8);
    }
    rq_channels(s, k[0], k[1], k[2], in, out, n);
}
