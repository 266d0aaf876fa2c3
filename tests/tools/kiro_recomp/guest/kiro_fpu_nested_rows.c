/* Loop nests whose inner loop of a few passes holds one of its own. Parameters come in memory (k). */

/* Each point's outer product with a row of three, the rows and the columns loops of their own (a matrix
 * product's shape): the column loop's copies run in each copy of the row loop. */
void n_outer(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 3];
        float *o = &out[i * 9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                o[r * 3 + c] = p[r] * k[c] + k[3 + c] * p[c];
    }
}
