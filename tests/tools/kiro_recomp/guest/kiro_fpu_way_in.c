/* Loops whose proven copy's way in tests only what the proof rests on: a ray's nearest hit over nine-word
 * triangles through a helper run in place, whose constants come from read-only data through an address it
 * builds itself, whose distance comes back through the caller's stack slot, and whose nearest distance starts
 * from a parameter that the pass only compares and moves. Parameters come in memory (k). */
#define HELPER __attribute__((noinline, noclone))

/* Defined out of gcc's sight, so that it loads them and never folds them. */
__asm__(".section .rodata.way_in,\"a\"\n"
        "\t.align 2\n"
        "\t.globl wi_eps\n"
        "wi_eps:\n"
        "\t.word 0x38D1B717\n" /* 1e-4 */
        "\t.globl wi_one\n"
        "wi_one:\n"
        "\t.word 0x3F800000\n"
        "\t.previous\n");
extern const float wi_eps, wi_one;

/* k: the ray's origin and direction. */
HELPER int wi_hit(const float *k, const float *t, float *d)
{
    const float e1x = t[3] - t[0], e1y = t[4] - t[1], e1z = t[5] - t[2];
    const float e2x = t[6] - t[0], e2y = t[7] - t[1], e2z = t[8] - t[2];
    const float px = k[4] * e2z - k[5] * e2y, py = k[5] * e2x - k[3] * e2z, pz = k[3] * e2y - k[4] * e2x;
    const float det = e1x * px + e1y * py + e1z * pz;
    if (det > -wi_eps && det < wi_eps) return 0;
    const float inv = wi_one / det;
    const float sx = k[0] - t[0], sy = k[1] - t[1], sz = k[2] - t[2];
    const float u = (sx * px + sy * py + sz * pz) * inv;
    if (u < 0.0f || u > wi_one) return 0;
    const float qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
    const float v = (k[3] * qx + k[4] * qy + k[5] * qz) * inv;
    if (v < 0.0f || u + v > wi_one) return 0;
    const float dist = (e2x * qx + e2y * qy + e2z * qz) * inv;
    if (dist <= 0.0f) return 0;
    *d = dist;
    return 1;
}

/* k[6]: the distance to start from, k[8] the sum's, k[9] the corners' weight. out: the nearest distance, the
 * triangle's index (-1: none), the sum of the distances hit (the slot's word in the pass's own arithmetic) and
 * the sum of the first corners' depths by the weight (a parameter in a register, in a product). */
static inline __attribute__((always_inline)) void nearest_hit(const float *k, const float *in, float *out, int n)
{
    const float weight = k[9];
    float nearest = k[6], sum = k[8], depth = 0.0f;
    int hit = -1;
    for (int i = 0; i < n; ++i) {
        float d;
        depth += in[9 * i + 2] * weight;
        if (wi_hit(k, &in[9 * i], &d)) {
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
    out[3] = depth;
}

void wi_nearest(const float *k, const float *in, float *out, int n)
{
    nearest_hit(k, in, out, n);
}

/* The same with k[7] written over the threshold first: the word the passes load is no longer the file's. */
void wi_rewrite(const float *k, const float *in, float *out, int n)
{
    volatile float *eps = (volatile float *)&wi_eps; /* (the file's word is const to gcc) */
    const float own = *eps;
    *eps = k[7];
    nearest_hit(k, in, out, n);
    *eps = own;
}

/* Four rays, each against every triangle: the inner loop is entered once a ray on the same triangles, which
 * the loop around writes between them (k[7] over the first triangle's second corner after the first ray).
 * k[8]: the rays' step in x. out: each ray's nearest distance and triangle. */
void wi_rays(const float *k, const float *in, float *out, int n)
{
    float ray[6] = {k[0], k[1], k[2], k[3], k[4], k[5]};
    for (int r = 0; r < 4; ++r) {
        float nearest = k[6];
        int hit = -1;
        for (int i = 0; i < n; ++i) {
            float d;
            if (wi_hit(ray, &in[9 * i], &d) && d < nearest) {
                nearest = d;
                hit = i;
            }
        }
        out[2 * r] = nearest;
        out[2 * r + 1] = (float)hit;
        ray[0] += k[8];
        if (r == 0) ((float *)in)[4] = k[7];
    }
}
