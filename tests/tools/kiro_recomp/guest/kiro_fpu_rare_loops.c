/* Loops whose passes run an inner loop only in a rare case (a degenerate input): the inner loop keeps the
 * pass's registers where the pass holds them. Parameters come in memory (k). */

/* A pair of rows solved through its determinant; near zero, a row of one value instead, filled by a loop of
 * too many passes to run as copies. */
static int rl_pair(const float *a, float *b, float near, float fill, float scale)
{
    const float det = a[0] * a[3] - a[1] * a[2];
    if (det > -near && det < near) {
        for (int j = 0; j < 12; ++j) b[j] = (j % 5) == 0 ? fill : 0.0f;
        return 0;
    }
    const float inv = scale / det;
    b[0] = a[3] * inv;
    b[1] = -a[1] * inv;
    b[2] = -a[2] * inv;
    b[3] = a[0] * inv;
    b[4] = a[0] * a[0] - a[1] * inv;
    b[5] = a[1] * a[3] + a[2] * inv;
    b[6] = a[2] * a[2] - a[3] * inv;
    b[7] = a[3] * a[0] + a[1] * a[2];
    b[8] = (a[0] + a[3]) * inv;
    b[9] = (a[1] - a[2]) * inv;
    b[10] = det * scale;
    b[11] = det - scale;
    return 1;
}

/* The pairs solved, their count at the end. */
void rl_solve(const float *k, const float *in, float *out, int n)
{
    int solved = 0;
    for (int i = 0; i < n; ++i) solved += rl_pair(in + 4 * i, out + 12 * i + 1, k[0], k[1], k[2]);
    out[0] = (float)solved;
}
