/* Loops whose proven copy ticks as the loop's own copy does (an inner loop run as copies of its body, a search
 * that leaves from inside its pass), with products of any mantissa and differences of any sign and distance.
 * Parameters come in memory (k). */
#include "kiro_bench_root.h"

/* Items weighed against four rows of a table (k[0..11]) until a row's difference falls below k[12]; each
 * item's last difference goes to out. */
void zm_rows(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        float d = 0.0f;
        for (int p = 0; p < 4; ++p) {
            d = x * k[p * 3] - y * k[p * 3 + 1] + k[p * 3 + 2];
            if (d < k[12]) break;
        }
        out[i] = d;
    }
}

/* Pairs weighed by three rows of a table (k[0..8]) until a pair's sum is k[9]: the loop leaves from inside its
 * pass, the pairs seen counted after the sums. */
void zm_search(const float *k, const float *in, float *out, int n)
{
    int i = 0;
    for (; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        float d = 0.0f;
        for (int p = 0; p < 3; ++p)
            d = d * k[p * 3] + x * k[p * 3 + 1] - y * k[p * 3 + 2];
        out[i] = d;
        if (d == k[9]) break;
    }
    out[n] = (float)i;
}

/* zm_search's shape with a quotient in each row and the root of the pair's square length in each item: the
 * divider rounds to nearest under either mode. */
void zm_quotients(const float *k, const float *in, float *out, int n)
{
    int i = 0;
    for (; i < n; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        float d = 0.0f;
        for (int p = 0; p < 3; ++p)
            d = d * k[p * 3] + x * k[p * 3 + 1] - y / k[p * 3 + 2];
        out[i] = d + bench_root(x * x + y * y);
        if (d == k[9]) break;
    }
    out[n] = (float)i;
}
