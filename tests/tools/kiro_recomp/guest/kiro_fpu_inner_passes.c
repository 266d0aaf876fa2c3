/* Loop nests whose inner loop runs a fixed number of passes (5 to 8) over rows of a wide table picked by a masked
 * index, inside rounds that store into the table between them: the enclosing loop's copies may run the inner
 * loop as that many copies of its body, so that its way in checks and scans once for every inner pass.
 * Parameters come in memory (k): k[0] a float, the number of objects n as the word k[2], the rounds as k[3]. */
#include "kiro_bench_root.h"

#define U_ROWS 512

/* Spheres (4 words) and boxes (6 words) against the 8 rows (i + 37 q) & 511: contacts and a sum of depths. A
 * pass whose spheres are apart goes straight on to the box test; one whose boxes are apart to the next pass. */
void u_contacts(const float *k, float *spheres, const float *boxes, float *out)
{
    const int n = ((const int *)k)[2], rounds = ((const int *)k)[3];
    unsigned contacts = 0;
    float depth = 0.0f;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < n; ++i) {
            const float *s = &spheres[i * 4], *a = &boxes[i * 6];
            for (int q = 1; q <= 8; ++q) {
                const int j = (i + q * 37) & (U_ROWS - 1);
                const float *t = &spheres[j * 4], *b = &boxes[j * 6];
                const float dx = s[0] - t[0], dy = s[1] - t[1], dz = s[2] - t[2], rr = s[3] + t[3];
                const float d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < rr * rr) {
                    ++contacts;
                    depth += rr - bench_root(d2);
                }
                if (a[0] <= b[3] && b[0] <= a[3] && a[1] <= b[4] && b[1] <= a[4] && a[2] <= b[5] && b[2] <= a[5])
                    contacts += 3;
            }
        }
        spheres[(r * 4) % (U_ROWS * 4)] += k[0];
    }
    out[0] = depth;
    ((unsigned *)out)[1] = contacts;
}

/* Six rows (5 i + 11 q) & 511 per object: a pass whose distance passes the row's limit goes on to the next one,
 * the others add to a sum. Each round ends with a store of the sum's part into a row the next round reads. */
void u_six(const float *k, float *t, const float *obj, float *out)
{
    const int n = ((const int *)k)[2], rounds = ((const int *)k)[3];
    float acc = 0.0f;
    unsigned hits = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < n; ++i) {
            const float *s = &obj[i * 4];
            for (int q = 0; q < 6; ++q) {
                const float *row = &t[((i * 5 + q * 11) & (U_ROWS - 1)) * 4];
                const float d = s[0] * row[0] - s[1] * row[1];
                if (d > row[2]) continue;
                acc += (d * row[3] + s[2]) * 0.0625f;
                ++hits;
            }
        }
        t[(((r + 1) * 11) & (U_ROWS - 1)) * 4 + 3] = acc * k[0];
    }
    out[0] = acc;
    ((unsigned *)out)[1] = hits;
}
