/* A loop of rows around a rotated row loop, as a cloth's step lays them out: gcc enters each row's loop past its
 * head, with a jump from the outer loop into the pass's first part. Parameters come in memory (k). */

/* Each point pulled by its neighbours in the rows above and below (2 * n + 4 floats apart), its speed kept
 * within 0.75, speeds and positions stored to a second grid; k[3] holds the number of rows as a word. */
void rw_grid(const float *k, const float *in, float *out, int n)
{
    const float pull = k[0], damp = k[1], drop = k[2];
    const int rows = ((const int *)k)[3];
    const int row = 2 * n + 4;
    for (int y = 1; y <= rows; ++y) {
        const float *p = in + y * row;
        float *o = out + (y - 1) * row, *v = out + rows * row + (y - 1) * row;
        for (int x = 1; x <= n; ++x) {
            const int i = 2 * x;
            const float px = p[i], py = p[i + 1];
            const float fx = (p[i - 2] + p[i + 2] - 2.0f * px) + (p[i - row] + p[i + row] - 2.0f * px);
            const float fy = (p[i - 1] + p[i + 3] - 2.0f * py) + (p[i - row + 1] + p[i + row + 1] - 2.0f * py) + drop;
            float vx = (v[i] + fx * pull) * damp, vy = (v[i + 1] + fy * pull) * damp;
            if (vx > 0.75f) vx = 0.75f;
            if (vx < -0.75f) vx = -0.75f;
            if (vy > 0.75f) vy = 0.75f;
            if (vy < -0.75f) vy = -0.75f;
            v[i] = vx;
            v[i + 1] = vy;
            o[i] = px + vx;
            o[i + 1] = py + vy;
        }
    }
}
