/* Loops whose sums and products form a chain of dependent ones through a value carried from pass to pass, in
 * the function's own code (a helper called each pass, two ways round): what the chain forms run. */
#define CHAIN_HELPER __attribute__((noinline))

CHAIN_HELPER static float ch_pull(float stretch, float v, float give)
{
    const float f = -0.5f * stretch - 0.25f * v;
    return stretch > give ? f - 0.125f * (stretch - give) : f;
}

/* Nodes of four floats (x, v, rest, give), each pulled by the one before it as that one has just moved, the
 * speed clamped to [k[1], k[2]]; k[0] the step, k[3] the first node's position. */
void ch_follow(const float *k, float *nodes, unsigned n)
{
    const float dt = k[0], lo = k[1], hi = k[2];
    float prev = k[3];
    for (unsigned i = 0; i < n; ++i) {
        float *p = nodes + 4 * i;
        const float stretch = p[0] - prev - p[2];
        float v = p[1] + ch_pull(stretch, p[1], p[3]) * dt;
        v = v < lo ? lo : v > hi ? hi : v;
        p[1] = v;
        p[0] += v * dt;
        prev = p[0];
    }
}

CHAIN_HELPER static float ch_scale(float x, float s)
{
    return x * s;
}

/* A value scaled by each pair's first word and added to, growing past every range or shrinking to the flush
 * within the passes, clamped to [k[2], k[3]]; each pass stores it over the pair's second word. */
void ch_grow(const float *k, float *pairs, unsigned n)
{
    float x = k[0];
    const float w = k[1], lo = k[2], hi = k[3];
    for (unsigned i = 0; i < n; ++i) {
        float *p = pairs + 2 * i;
        float y = (ch_scale(x, p[0]) + p[1] * w) * 0.75f - p[0];
        y = y < lo ? lo : y > hi ? hi : y;
        p[1] = y;
        x = y + x * w;
    }
}

int main(void)
{
    return 0;
}
