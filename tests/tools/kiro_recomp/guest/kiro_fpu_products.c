/* Float loops whose passes divide words by constants, as gcc writes x % 101 and x / 7 (MULT or MULTU, MFHI, then
 * shifts and subtractions), and convert the results to floats. Parameters come in memory (k). */

/* Remainders and quotients of loaded words, signed and unsigned, as floats; the pass's last HI and LO stay. */
void m_fill(const float *k, const int *in, float *out, int n)
{
    const float a = k[0], b = k[1];
    for (int i = 0; i < n; ++i) {
        const int w = in[i];
        out[3 * i] = (float)(w % 101) * a - b;
        out[3 * i + 1] = (float)(w / 7) * b;
        out[3 * i + 2] = (float)(int)((unsigned)w % 10u) + a;
    }
}

/* A table from the counter, as a benchmark's set-up fills one. */
void m_table(const float *k, const int *in, float *out, int n)
{
    (void)in;
    const float a = k[0], b = k[1];
    for (int i = 0; i < n; ++i) out[i] = (float)((i * 37) % 101) * a - b;
}

/* Each pass reads the HI the pass before left (its passes must not run side by side). */
void m_carried(const float *k, const int *in, float *out, int n)
{
    const float a = k[0];
    __asm__ __volatile__("mult %0, %1" : : "r"(n), "r"(n));
    for (int i = 0; i < n; ++i) {
        int h;
        __asm__ __volatile__("mfhi %0\n\tmult %1, %2" : "=&r"(h) : "r"(in[i]), "r"(i + 1));
        out[i] = (float)(h & 255) * a;
    }
}
