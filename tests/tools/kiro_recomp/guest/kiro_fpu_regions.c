/* Branchy float loops whose passes gcc sends through blocks it places past the loop: each such block goes back
 * into the body, round to the head, or out of the loop. Parameters come in memory (k); the data (in) is updated
 * in place as well as read, and out gets a value a pass. */
#include "kiro_bench_root.h"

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

/* Fog over 16 vertices in rounds (n / 16 of them), the near plane moving between rounds: a factor from each
 * vertex's depth (an array of its own), clamped to [0, 1] by two compares (gcc puts the clamped ways past the
 * back branch, which falls into them, one through a word it sets before the head), the colours (three words a
 * vertex) blended, turned to words, clamped and stored as bytes, the factor as an unsigned byte. */
void g_fog(const float *k, float *in, float *out, int n)
{
    const float scale = k[1], fog_r = 0.5f, fog_g = 0.625f, fog_b = 0.75f;
    const float *depth = &in[48];
    unsigned char *o = (unsigned char *)out;
    float near = k[0];
    unsigned h = 0;
    for (int r = 0; r < n / 16; ++r) {
        for (int i = 0; i < 16; ++i) {
            float f = (depth[i] - near) * scale;
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            const float keep = 1.0f - f, *c = &in[i * 3];
            int red = (int)((c[0] * keep + fog_r * f) * 255.0f);
            int green = (int)((c[1] * keep + fog_g * f) * 255.0f);
            int blue = (int)((c[2] * keep + fog_b * f) * 255.0f);
            red = red < 0 ? 0 : red > 255 ? 255 : red;
            green = green < 0 ? 0 : green > 255 ? 255 : green;
            blue = blue < 0 ? 0 : blue > 255 ? 255 : blue;
            o[i * 4] = (unsigned char)red;
            o[i * 4 + 1] = (unsigned char)green;
            o[i * 4 + 2] = (unsigned char)blue;
            o[i * 4 + 3] = (unsigned char)(f * 128.0f);
        }
        for (int i = 0; i < 64; i += 5) h = h * 31u + o[i];
        out[16 + r] = (float)(int)(h & 0xFFFF);
        near += 0.25f;
    }
}

/* A rational arccosine, its sign taken by a branch. */
static float reach_acos(float c)
{
    const float a = c < 0.0f ? -c : c;
    const float v = bench_root(1.0f - a) * (1.5707288f + a * (-0.2121144f + a * (0.0742610f - 0.0187293f * a)));
    return c < 0.0f ? 3.14159265f - v : v;
}

/* Two-bone reaches towards targets of three words, each with its bones' lengths: a root, the reach clamped to
 * what the bones span, quotients clamped to [-1, 1] and two arccosines, whose blocks past the loop (the clamps'
 * and the signs' other ways) only go back into the body; a target at the root skips the pass. */
void g_reach(const float *k, float *in, float *out, int n)
{
    const float near = k[0], margin = k[1];
    for (int i = 0; i < n; ++i) {
        const float *t = &in[i * 5];
        const float d2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
        if (d2 < near) continue;
        const float l1 = t[3], l2 = t[4];
        const float gap = l1 > l2 ? l1 - l2 : l2 - l1;
        const float r = bench_root(d2), lo = gap + margin, hi = l1 + l2 - margin;
        const float d = r < lo ? lo : r > hi ? hi : r;
        const float knee = (l1 * l1 + l2 * l2 - d * d) / (2.0f * l1 * l2);
        const float hip = (l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d);
        out[i * 2] = reach_acos(knee < -1.0f ? -1.0f : knee > 1.0f ? 1.0f : knee);
        out[i * 2 + 1] = reach_acos(hip < -1.0f ? -1.0f : hip > 1.0f ? 1.0f : hip);
    }
}
