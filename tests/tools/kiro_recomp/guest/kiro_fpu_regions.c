/* Branchy float loops whose passes gcc sends through blocks it places past the loop: each such block goes back
 * into the body, round to the head, or out of the loop. Parameters come in memory (k); the data (in) is updated
 * in place as well as read, and out gets a value a pass. */

/* Agents of four words that seek, flee or wander by compares of their distances (the shape of an AI update). */
void g_agents(const float *k, float *in, float *out, int n)
{
    const float tx = k[0], ty = k[1];
    for (int i = 0; i < n; ++i) {
        float *a = &in[i * 4];
        const float dx = tx - a[0], dy = ty - a[1];
        const float d = (dx < 0.0f ? -dx : dx) + (dy < 0.0f ? -dy : dy);
        if (a[2] < 2.5f) {
            a[0] -= dx * 0.0625f;
            a[1] -= dy * 0.0625f;
            a[2] += 0.5f;
            a[3] = 2.0f;
        } else if (d < 0.5f) {
            a[2] -= 1.5f;
            a[3] = 1.0f;
        } else if (d < 3.0f) {
            a[0] += dx * 0.125f;
            a[1] += dy * k[2];
            a[3] = 3.0f;
        } else {
            a[0] += (a[3] > 1.5f ? 0.25f : -0.25f);
            a[1] += dx > dy ? 0.5f : -0.5f;
            /* The next agent's words: past the inputs on the last pass. */
            a[2] = a[2] > 9.0f ? 9.0f : a[2] + a[5] * k[3];
            a[7] = a[2];
        }
        if (a[3] == 2.0f && a[2] > 6.0f) a[3] = 0.0f;
        out[i] = d;
    }
}

/* The same update over 16 agents in rounds (n / 16 of them), the target moving between rounds: the pass's first
 * load sits in the back branch's likely slot, and the ways round from past the loop run it before the head. */
void g_swarm(const float *k, float *in, float *out, int n)
{
    float tx = k[0], ty = k[1];
    for (int r = 0; r < n / 16; ++r) {
        for (int i = 0; i < 16; ++i) {
            float *a = &in[i * 4];
            const float dx = tx - a[0], dy = ty - a[1];
            const float d = (dx < 0.0f ? -dx : dx) + (dy < 0.0f ? -dy : dy);
            if (a[2] < 2.5f) {
                a[0] -= dx * 0.0625f;
                a[1] -= dy * 0.0625f;
                a[2] += 0.5f;
                a[3] = 2.0f;
            } else if (d < 0.5f) {
                a[2] -= 1.5f;
                a[3] = 1.0f;
            } else if (d < 3.0f) {
                a[0] += dx * 0.125f;
                a[1] += dy * 0.125f;
                a[3] = 3.0f;
            } else {
                a[0] += (a[3] > 1.5f ? 0.25f : -0.25f);
                a[1] += dx > dy ? 0.5f : -0.5f;
                a[2] = a[2] > 9.0f ? 9.0f : a[2] + 0.125f;
            }
            if (a[3] == 2.0f && a[2] > 6.0f) a[3] = 0.0f;
        }
        out[r] = tx;
        tx = tx > 4.0f ? -4.0f : tx + 0.75f;
        ty = ty < -4.0f ? 4.0f : ty - 0.5f;
    }
}
