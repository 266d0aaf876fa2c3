/* Float loops whose passes run through the accumulator, as the compilers games were built with write every
 * a*b+c: products into ACC and sums onto it (MULA, MADDA, MSUBA, ADDA, SUBA), results taken from it (MADD,
 * MSUB), a reciprocal root and conversions to words. Each chain is one asm statement: the compiler does not
 * know ACC. Parameters come in memory (k). */

/* A dot product with a term taken away, then that ACC plus a product and minus a square: x*k0 + y*k1 - z*k2,
 * ACC + x*y and ACC - z*z per pass. */
void a_dot(const float *k, const float *in, float *out, int n)
{
    const float k0 = k[0], k1 = k[1], k2 = k[2];
    for (int i = 0; i < n; ++i) {
        const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        float r, s;
        __asm__ __volatile__("mula.s %2, %3\n\tmadda.s %4, %5\n\tmsuba.s %6, %7\n\tmadd.s %0, %2, %4\n\t"
                             "msub.s %1, %6, %6"
                             : "=&f"(r), "=&f"(s)
                             : "f"(x), "f"(k0), "f"(y), "f"(k1), "f"(z), "f"(k2));
        out[2 * i] = r;
        out[2 * i + 1] = s;
    }
}

/* A sum and a difference through ACC, a product onto each, the second's reciprocal root by the first, and the
 * first scaled and converted to a word: out holds the root, the first result and the word per pass. */
void a_root(const float *k, const float *in, float *out, int n)
{
    const float k0 = k[0], k1 = k[1];
    for (int i = 0; i < n; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        float r, s, q;
        __asm__ __volatile__("adda.s %2, %3\n\tmadd.s %0, %2, %4\n\tsuba.s %2, %3\n\tmadd.s %1, %3, %4"
                             : "=&f"(r), "=&f"(s)
                             : "f"(x), "f"(y), "f"(k0));
        __asm__ __volatile__("rsqrt.s %0, %1, %2" : "=f"(q) : "f"(s), "f"(r));
        out[3 * i] = q;
        out[3 * i + 1] = r;
        ((int *)out)[3 * i + 2] = (int)(r * k1);
    }
}

/* A running sum in ACC across the passes (each pass reads the ACC the one before left): its passes must not
 * run side by side. */
void a_carried(const float *k, const float *in, float *out, int n)
{
    __asm__ __volatile__("mula.s %0, %1" : : "f"(k[0]), "f"(k[1]));
    for (int i = 0; i < n; ++i) {
        float r;
        __asm__ __volatile__("madda.s %1, %2\n\tmadd.s %0, %1, %1" : "=f"(r) : "f"(in[2 * i]), "f"(in[2 * i + 1]));
        out[i] = r;
    }
}
