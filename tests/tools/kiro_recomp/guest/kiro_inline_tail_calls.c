/* Loops whose passes call helpers that end by jumping to another helper (gcc's sibling calls): a scale that
 * ends in a clamp, a weight that ends in the scale (two jumps, one forward and one back in memory), and a
 * step that returns on one way and ends in the clamp on the other. Parameters come in memory (k). Its own
 * file, last among the probes', so that no other probe's function moves. */
#define HELPER __attribute__((noinline, noclone))

/* p's two values held to [k[1], k[2]]. */
HELPER void tc_clamp(float *p, const float *k)
{
    p[0] = p[0] < k[1] ? k[1] : p[0] > k[2] ? k[2] : p[0];
    p[1] = p[1] < k[1] ? k[1] : p[1] > k[2] ? k[2] : p[1];
}

HELPER void tc_scale(float *p, const float *k);

/* p weighed by how far its two values lie apart, then scaled. */
HELPER void tc_weigh(float *p, const float *k)
{
    const float d = p[0] - p[1];
    p[0] += d * k[3];
    p[1] -= d * d * k[3];
    tc_scale(p, k);
}

/* p scaled by k[0] about its mean, then clamped. */
HELPER void tc_scale(float *p, const float *k)
{
    const float m = (p[0] + p[1]) * 0.5f;
    p[0] = m + (p[0] - m) * k[0];
    p[1] = m + (p[1] - m) * k[0];
    tc_clamp(p, k);
}

/* A point past k[4] stops there; any other steps by k[0] and is clamped. */
HELPER void tc_step(float *p, const float *k)
{
    if (p[0] * p[1] > k[4]) {
        p[0] = k[4];
        return;
    }
    p[0] += p[1] * k[0];
    tc_clamp(p, k);
}

/* Pairs moved from in to out by one of the helpers, the results summed. */
void tc_scaled(const float *k, const float *in, float *out, int n)
{
    float s = k[5];
    for (int i = 0; i < n; ++i) {
        out[2 * i] = in[2 * i];
        out[2 * i + 1] = in[2 * i + 1];
        tc_scale(&out[2 * i], k);
        s += out[2 * i] - out[2 * i + 1];
    }
    out[2 * n] = s;
}

void tc_weighed(const float *k, const float *in, float *out, int n)
{
    float s = k[5];
    for (int i = 0; i < n; ++i) {
        out[2 * i] = in[2 * i] * k[6];
        out[2 * i + 1] = in[2 * i + 1];
        tc_weigh(&out[2 * i], k);
        s += out[2 * i + 1] * out[2 * i];
    }
    out[2 * n] = s;
}

void tc_stepped(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = in[2 * i];
        out[2 * i + 1] = in[2 * i + 1] + k[5];
        tc_step(&out[2 * i], k);
    }
}
