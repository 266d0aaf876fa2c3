/* Loops over items whose inner loop over a few planes or slabs ends at the first one that rejects the item (an
 * early exit), the kept items' indices gathered into a list. Parameters come in memory (k). */
#include "kiro_bench_root.h"

struct e_plane {
    float nx, ny, nz, d;
};

/* Spheres (x, y, z and radius in rows of n words) against six planes in a local array (gcc keeps the inner
 * loop's pointer in a stack slot, stored and loaded again each pass, and goes round by a likely branch); the
 * visible ones' indices go to out, the count of planes they cross after them. */
void e_planes(const float *k, const float *in, int *out, int n)
{
    const float *xs = in, *ys = in + n, *zs = in + 2 * n, *rs = in + 3 * n;
    struct e_plane planes[6] = {
        {0.75f, 0.0f, 0.5f, 2.0f},  {-0.75f, 0.0f, 0.5f, 2.0f}, {0.0f, 0.75f, 0.5f, 1.0f},
        {0.0f, -0.75f, 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f, -1.0f},  {0.0f, 0.0f, -1.0f, 48.0f},
    };
    planes[0].nx = k[0];
    planes[2].ny = k[1];
    planes[5].d = k[2];
    int visible = 0, crossing = 0;
    for (int i = 0; i < n; ++i) {
        const float x = xs[i], y = ys[i], z = zs[i], radius = rs[i];
        int kept = 1, cuts = 0;
        for (int p = 0; p < 6; ++p) {
            const float dist = planes[p].nx * x + planes[p].ny * y + planes[p].nz * z + planes[p].d;
            if (dist < -radius) {
                kept = 0;
                break;
            }
            if (dist < radius) cuts = 1;
        }
        if (kept) {
            out[visible++] = i;
            crossing += cuts;
        }
    }
    out[n] = visible;
    out[n + 1] = crossing;
}

/* Points against four slabs of a table in memory (k[4..19]), the first slab that holds the point ending the
 * search (a plain back branch, the exit forward past the loop); the misses' indices and slab sums go to out. */
void e_slabs(const float *k, const float *in, float *out, int n)
{
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        float sum = k[0];
        const float *s = &k[4];
        for (int p = 0; p < 4; ++p, s += 4) {
            const float t = s[0] * x + s[1] * y - s[2];
            sum += t * s[3];
            if (t < 0.0f) goto next;
        }
        out[2 * kept] = (float)i;
        out[2 * kept + 1] = sum;
        ++kept;
    next:;
    }
    out[2 * n] = (float)kept;
}

/* Items scaled by the weights of a small table in memory (k[0..7]) until the first product below k[8] ends the
 * search; each item's last product goes to out (the weights are the products' ft). */
void e_weights(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        float x = in[i];
        for (int p = 0; p < 8; ++p) {
            x = x * k[p];
            if (x < k[8]) break;
        }
        out[i] = x;
    }
}
