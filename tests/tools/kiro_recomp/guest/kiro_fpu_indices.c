/* Float loops that pick rows of a table by an index they load (a byte or a halfword), as a compiler lays them
 * out: the table, then two coordinates per pass, then the indices, all off one pointer (in), so that a round
 * can place an index past the table's end, into the coordinates or beyond. Parameters come in memory (k). */

#define I_ROWS 32

/* out = (row . (x, y, 1), row' . (y, x, 1)) for the row the pass's byte picks. */
void i_rows(const float *k, const float *in, float *out, int n)
{
    const float *p = in + I_ROWS * 4;
    const unsigned char *ix = (const unsigned char *)(p + 2 * n);
    const float s = k[0], c = k[1];
    for (int i = 0; i < n; ++i) {
        const float *r = &in[ix[i] * 4];
        const float x = p[i * 2], y = p[i * 2 + 1];
        out[i * 2] = r[0] * x + r[1] * y + r[2] * s;
        out[i * 2 + 1] = r[3] * y - r[1] * x + c;
    }
}

/* Two rows of three picked by two halfwords of the pass (a blend of two bones). */
void i_pairs(const float *k, const float *in, float *out, int n)
{
    const float *p = in + I_ROWS * 4;
    const unsigned short *ix = (const unsigned short *)(p + 2 * n);
    const float w = k[0], v = k[1];
    for (int i = 0; i < n; ++i) {
        const float *a = &in[ix[i * 2] * 3], *b = &in[ix[i * 2 + 1] * 3];
        const float x = p[i * 2], y = p[i * 2 + 1];
        out[i * 2] = (a[0] * x + a[1] * y + a[2]) * w + (b[0] * x + b[1] * y + b[2]) * v;
        out[i * 2 + 1] = a[1] * y - b[0] * x;
    }
}
