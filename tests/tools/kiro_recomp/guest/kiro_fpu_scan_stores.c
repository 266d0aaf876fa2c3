/* Loops entered once a ray on the same points keep the way in's scan (and measure) of their words from one ray to
 * the next; the loop around stores into the points between the rays, in ways that must end what was kept: a word
 * through a pointer of its own, a word's bytes one at a time, and a word stored by a helper it calls. The stored
 * words come from k[7], a word of exponent 255 or a zero exponent now and then, over point r's x after ray r.
 * Parameters come in memory (k): the first ray's origin and direction, the nearest distance to start from (k[6]),
 * the rays' step in x (k[8]). out: each ray's nearest point ahead, its index and the sum of the distances to the
 * points ahead. */
#define HELPER __attribute__((noinline, noclone))

/* Whether point p lies ahead of the ray (k: origin, direction); its distance along the ray into *d where it
 * does. */
HELPER int ks_hit(const float *k, const float *p, float *d)
{
    const float along = (p[0] - k[0]) * k[3] + (p[1] - k[1]) * k[4] + (p[2] - k[2]) * k[5];
    if (along <= 0.0f) return 0;
    *d = along;
    return 1;
}

/* The nearest of n points ahead of the ray, into out[0..2]. */
static inline __attribute__((always_inline)) void ks_nearest(const float *ray, const float *k, const float *in,
                                                              float *out, int n)
{
    float nearest = k[6], sum = 0.0f;
    int hit = -1;
    for (int i = 0; i < n; ++i) {
        float d;
        if (ks_hit(ray, &in[3 * i], &d)) {
            sum += d;
            if (d < nearest) {
                nearest = d;
                hit = i;
            }
        }
    }
    out[0] = nearest;
    out[1] = (float)hit;
    out[2] = sum;
}

/* After ray r, k[7] over point r's x (the last one's past the last), through a pointer the loop around steps
 * itself. */
void ks_pointer(const float *k, const float *in, float *out, int n)
{
    float ray[6] = {k[0], k[1], k[2], k[3], k[4], k[5]};
    float *w = (float *)in;
    for (int r = 0; r < 4; ++r) {
        ks_nearest(ray, k, in, &out[3 * r], n);
        ray[0] += k[8];
        *w = k[7];
        if (r + 1 < n) w += 3;
    }
}

/* The same with k[7]'s two high bytes (its sign, exponent and high mantissa) over those of the word, a byte at a
 * time. */
void ks_byte(const float *k, const float *in, float *out, int n)
{
    const unsigned char *from = (const unsigned char *)&k[7];
    float ray[6] = {k[0], k[1], k[2], k[3], k[4], k[5]};
    unsigned char *w = (unsigned char *)in;
    for (int r = 0; r < 4; ++r) {
        ks_nearest(ray, k, in, &out[3 * r], n);
        ray[0] += k[8];
        w[3] = from[3];
        w[2] = from[2];
        w[1] = from[1];
        w[0] = from[0];
        if (r + 1 < n) w += 12;
    }
}

/* Stores k[7] over t's word i: a helper the loop around calls. */
HELPER void ks_put(float *t, int i, const float *k)
{
    t[i] = k[7];
}

/* The same with the helper storing the word. */
void ks_helper(const float *k, const float *in, float *out, int n)
{
    float ray[6] = {k[0], k[1], k[2], k[3], k[4], k[5]};
    for (int r = 0; r < 4; ++r) {
        ks_nearest(ray, k, in, &out[3 * r], n);
        ray[0] += k[8];
        ks_put((float *)in, 3 * (r < n ? r : n - 1), k);
    }
}
