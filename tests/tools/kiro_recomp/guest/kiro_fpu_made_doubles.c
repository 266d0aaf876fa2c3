/* Three one-pole sections carried from pass to pass, left early where the last output meets a mark, beside a
 * register that each pass sets from a general register's word (MTC1) and stores the pass after, never reading
 * it as a value: run under round toward zero, the loop's copy makes that register's double only on its ways
 * out. Inside a loop of two, whose code past the inner loop compares the register with zero: the word as it
 * came (a denormal's bits among them, a zero to the rules, not to the host). k: b0 a1 b1 a2 b2 a3, the sections'
 * starts, the word, the mark, the value picked. out: two words a pass and the sum of the values picked. */
void md_word(const float *k, const float *in, float *out, unsigned n)
{
    const unsigned *w = (const unsigned *)k;
    const float b0 = k[0], a1 = k[1], b1 = k[2], a2 = k[3], b2 = k[4], a3 = k[5];
    const float mark = k[10];
    float picked = 0.0f;
    for (unsigned j = 0; j < 2; ++j) {
        float y1 = k[6], y2 = k[7], y3 = k[8];
        float f = 0.0f;
        for (unsigned i = 0; i < n; ++i) {
            out[2 * i] = f;
            __asm__ volatile("mtc1 %1, %0" : "=f"(f) : "r"(w[9]));
            y1 = b0 * in[i] + a1 * y1;
            y2 = b1 * y1 + a2 * y2;
            y3 = b2 * y2 + a3 * y3;
            if (y3 == mark) break;
            out[2 * i + 1] = y3;
        }
        picked += f == 0.0f ? k[11] : -k[11];
    }
    out[2 * n] = picked;
}
