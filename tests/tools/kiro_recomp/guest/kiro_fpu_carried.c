/* Loops that carry a float from pass to pass in a register, each calling a small helper: a point that follows
 * the one before it as that one has just moved, its pull clamped, and a value scaled and added to every pass,
 * which may grow past any range or shrink towards zero over the passes. Parameters come in memory (k). */

__attribute__((noinline)) static float c_pull(float stretch, float gain)
{
    return stretch > 0.0f ? stretch * gain : stretch * gain * 0.5f;
}

/* Each point pulled towards the one before it as that one has just moved, the pull clamped. */
void c_follow(const float *k, const float *in, float *out, int n)
{
    const float gain = k[0], rest = k[1], most = k[2];
    float prev = k[3];
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        float d = c_pull(x - prev - rest, gain);
        if (d > most) d = most;
        if (d < -most) d = -most;
        prev = x + d;
        out[i] = prev;
    }
}

__attribute__((noinline)) static float c_scale(float s, float g)
{
    return s * g;
}

/* A value scaled (by a helper) and added to each pass: with a large scale it grows past every range, with a
 * small one and small inputs it shrinks towards the least normal value. */
void c_grow(const float *k, const float *in, float *out, int n)
{
    const float g = k[0], h = k[1];
    float s = k[2];
    for (int i = 0; i < n; ++i) {
        s = c_scale(s, g) + in[i] * h;
        out[i] = s;
    }
}
