/* Loops whose sums' operands are near only for some data: products and sums of words loaded over the passes
 * and of small tables read whole, whose exponents and lowest bits the way in can measure. Each stores its
 * results and counts those above a parameter, as a game counts what it keeps (gcc then fills the back
 * branch's likely slot with the next pass's first load). Parameters come in memory (k). */
#include "kiro_bench_root.h"

/* Neighbours summed, then a scaled third one added: where two neighbours cancel, the first sum may lie far
 * below the product (its lowest bit is all that bounds it). */
void ns_pairs(const float *k, const float *in, float *out, int n)
{
    int above = 0;
    for (int i = 0; i < n; ++i) {
        const float d = (in[i] + in[i + 1]) + in[i + 2] * k[0];
        out[i] = d;
        if (d > k[1]) ++above;
    }
    out[n] = (float)above;
}

/* Rows of four, each pair's products taken apart or summed by a table's weights. */
void ns_rows(const float *k, const float *in, float *out, int n)
{
    int above = 0;
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 4];
        const float d = p[0] * k[0] - p[1] * k[1], e = p[2] * k[2] + p[3] * k[3];
        out[i * 2] = d;
        out[i * 2 + 1] = e;
        if (d > k[4]) ++above;
    }
    out[2 * n] = (float)above;
}

/* Differences of squares: both of a clear sign, so of two signs, and twice as far apart as the words; the
 * second takes a table's word of any size. */
void ns_squares(const float *k, const float *in, float *out, int n)
{
    int above = 0;
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 2];
        const float d = p[0] * p[0] - p[1] * p[1], e = p[0] * p[0] - k[1] * k[1];
        out[i * 2] = d;
        out[i * 2 + 1] = e;
        if (d > k[0]) ++above;
    }
    out[2 * n] = (float)above;
}

/* The table's own products and differences (which may cancel) carried through two sums into each item's: the
 * table is read whole every pass. */
void ns_table(const float *k, const float *in, float *out, int n)
{
    int above = 0;
    for (int i = 0; i < n; ++i) {
        const float d = ((k[0] * k[1] - k[2] * k[3]) + k[4] * k[5]) + in[i] * k[6];
        out[i] = d;
        if (d > k[7]) ++above;
    }
    out[n] = (float)above;
}
