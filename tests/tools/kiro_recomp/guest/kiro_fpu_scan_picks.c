/* Loops that write results into the records they read: each pass loads some of its record's words, updates
 * one in place, and stores others, some of them loaded back after a store through another pointer (which may
 * reach them). Parameters come in memory (k). */

/* Records of eight words: 0-2 loaded, 3 loaded and stored, 4 and 5 stored and loaded back past the store to
 * out, 6 and 7 only stored. */
void sp_records(const float *k, float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        float *r = &in[i * 8];
        const float x = r[0] * k[0], y = r[1] * k[1], z = r[2] * k[2];
        r[4] = x * y + z;
        r[5] = y * z - x;
        out[i] = x + y * k[3];
        const float s = r[4] * k[4] + r[5] * k[5];
        r[3] = r[3] * k[6] + s;
        r[6] = s * z;
        r[7] = s * x + k[7];
    }
}

/* Records of four words through two pointers: each pass stores its word 0 into the next record's word 3
 * through `ahead` and loads its own word 3 through `in`, so that every pass but the first loads a word the
 * pass before stored; words 1-2 neither loaded nor stored. */
void sp_ahead(const float *k, float *in, float *out, int n)
{
    float *ahead = in + 4;
    for (int i = 0; i < n; ++i) {
        const float *r = &in[i * 4];
        const float a = r[0];
        out[i] = (a * k[0] + r[3] * k[1]) * k[2] + k[3];
        ahead[i * 4 + 3] = a;
    }
}
