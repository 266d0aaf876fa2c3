/* A loop whose pass calls a helper with a rare block that gcc places past the helper's returns, jumping back
 * into it (its own file, last among the probes', so that no other probe's function moves). */
#define HELPER __attribute__((noinline, noclone))

/* A helper whose rare way (a point out of reach of its target: pulled back, then eased toward the next target
 * along) gcc places past the returns, jumping back into the common way; the way into it a likely branch whose
 * slot divides. Then the point eased toward the target and its height clamped to the target's limits. t: rows
 * of four words (x, y, floor, ceiling); k: reach, ease. */
HELPER void il_pull(float *p, const float *t, const float *k)
{
    const float dx = t[0] - p[0], dy = t[1] - p[1];
    const float d2 = dx * dx + dy * dy;
    if (__builtin_expect(d2 > k[0] * k[0], 0)) {
        const float pull = 1.0f - k[0] * k[0] / d2;
        p[0] += dx * pull;
        p[1] += dy * pull;
        t += 4;
    }
    p[0] += (t[0] - p[0]) * k[1];
    const float y = p[1] + (t[1] - p[1]) * k[1];
    p[1] = y < t[2] ? t[2] : y > t[3] ? t[3] : y;
}

/* Points following their targets (one more target than points), the heights summed. */
void il_leash(const float *k, const float *in, float *out, int n)
{
    float s = k[2];
    for (int i = 0; i < n; ++i) {
        il_pull(&out[2 * i], &in[4 * i], k);
        s += out[2 * i + 1];
    }
    out[2 * n] = s;
}
