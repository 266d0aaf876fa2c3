/* Loops that convert their counter, or the counter shifted, to floats (a grid's coordinates from its index):
 * the counter starts anywhere (first) and runs n passes. Parameters come in memory (k). */

/* Up: the counter, its eighth and its half, scaled, summed with a factor. */
void cc_up(const float *k, float *out, int first, int n)
{
    const int last = first + n;
    for (int i = first; i != last; ++i) {
        const float x = (float)(i >> 3), y = (float)i, z = (float)(i >> 1);
        out[0] = x * k[0] + k[1];
        out[1] = y * k[2] - z;
        out += 2;
    }
}

/* Down: the counter steps down, its quarter converted beside it. */
void cc_down(const float *k, float *out, int first, int n)
{
    const int last = first - n;
    for (int i = first; i != last; --i) {
        out[0] = (float)(i >> 2) * k[0] + (float)i * k[1];
        ++out;
    }
}
