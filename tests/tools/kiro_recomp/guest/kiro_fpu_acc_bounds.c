/* Float loops whose results come through the accumulator and reciprocal roots and go on into more arithmetic:
 * where the loads and parameters are bounded, ACC's bound and a reciprocal root's follow, so that the loop's
 * proven copy leaves out the tests of what comes after. Each chain is one asm statement: the compiler does not
 * know ACC. Parameters come in memory (k). */

/* A squared length, a reciprocal root of it plus a constant (never a zero), one of it alone (a zero now and
 * then), and what comes of those: a product, a scaled word; products of loaded values through ACC. */
void b_norm(const float *k, const float *in, float *out, int n)
{
    const float k0 = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[4 * i], y = in[4 * i + 1], z = in[4 * i + 2], w = in[4 * i + 3];
        float len2, q, r;
        __asm__ __volatile__("mula.s %1, %1\n\tmadda.s %2, %2\n\tmadd.s %0, %3, %3"
                             : "=&f"(len2)
                             : "f"(x), "f"(y), "f"(z));
        const float t = len2 + 0.5f;
        __asm__ __volatile__("rsqrt.s %0, %1, %2" : "=f"(q) : "f"(k0), "f"(t));
        __asm__ __volatile__("rsqrt.s %0, %1, %2" : "=f"(r) : "f"(w), "f"(len2));
        float m;
        __asm__ __volatile__("mula.s %1, %2\n\tmsuba.s %3, %4\n\tmadd.s %0, %4, %2"
                             : "=&f"(m)
                             : "f"(x), "f"(w), "f"(y), "f"(z));
        out[4 * i] = q * x - w;
        out[4 * i + 1] = r;
        ((int *)out)[4 * i + 2] = (int)(q * w * 256.0f);
        out[4 * i + 3] = m * q;
    }
}

/* Differences through ACC: a square plus a constant's square less another square (of either sign), its
 * reciprocal root, and a sum, a difference and a square through ADDA, MSUBA and MADD, and a word of that. */
void b_diff(const float *k, const float *in, float *out, int n)
{
    const float k0 = k[0], c = 0.75f;
    for (int i = 0; i < n; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        float d, s, q;
        __asm__ __volatile__("mula.s %1, %1\n\tmadda.s %2, %2\n\tmsub.s %0, %3, %3"
                             : "=&f"(d)
                             : "f"(x), "f"(c), "f"(y));
        __asm__ __volatile__("adda.s %1, %2\n\tmsuba.s %1, %3\n\tmadd.s %0, %2, %2"
                             : "=&f"(s)
                             : "f"(x), "f"(y), "f"(k0));
        __asm__ __volatile__("rsqrt.s %0, %1, %2" : "=f"(q) : "f"(k0), "f"(d));
        out[4 * i] = d * s;
        out[4 * i + 1] = s - x;
        out[4 * i + 2] = q;
        ((int *)out)[4 * i + 3] = (int)(s * 8.0f);
    }
}

/* A constant that reaches the loop through a move into another register, under a reciprocal root, and a word
 * of the root scaled. */
void b_moved(const float *k, const float *in, float *out, int n)
{
    const float k0 = k[0];
    float one = 1.0f, c;
    __asm__("mov.s %0, %1" : "=f"(c) : "f"(one));
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        float q;
        const float t = x * x + c;
        __asm__ __volatile__("rsqrt.s %0, %1, %2" : "=f"(q) : "f"(k0), "f"(t));
        out[2 * i] = q * x + one;
        ((int *)out)[2 * i + 1] = (int)(q * 64.0f);
    }
}
