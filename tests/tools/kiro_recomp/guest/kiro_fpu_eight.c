/* Float loops whose lanes run eight passes a group where enough are left, and four or one by one past them:
 * words in a row, 16-byte records in and out, words converted, 12-byte records and quotients. Parameters come
 * in memory (k). */

/* A product and a sum a pass, a word in and a word out. */
void e_scale(const float *k, const float *in, float *out, int n)
{
    const float a = k[0], b = k[1];
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * a + b;
}

/* A record of four words through a matrix of factors into a record of four words. */
void e_records(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 4], y = in[i * 4 + 1], z = in[i * 4 + 2], w = in[i * 4 + 3];
        out[i * 4] = x * k[0] + y * k[1] + z * k[2];
        out[i * 4 + 1] = x * k[3] - y * k[4] + w;
        out[i * 4 + 2] = y * k[5] + z * k[6] - w * k[7];
        out[i * 4 + 3] = z - x * k[8];
    }
}

/* A value scaled to a word, the word clamped and back to a value; the words hashed in a chain from pass to pass,
 * stored past the outputs. */
void e_convert(const float *k, const float *in, float *out, int n)
{
    const float s = k[0], t = k[1];
    unsigned h = 0;
    for (int i = 0; i < n; ++i) {
        const int w = (int)(in[i] * s);
        const int c = w < -64 ? -64 : w > 255 ? 255 : w;
        h = h * 31 + (unsigned)w;
        out[i] = (float)c * t;
    }
    ((unsigned *)out)[n] = h;
}

/* A quotient by a record's first word stored as it is (no later form tests its range), a weighted sum clamped
 * below: records of three words in and out. */
void e_normal(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 3], y = in[i * 3 + 1], z = in[i * 3 + 2];
        const float s = (k[1] + y * k[0]) / x;
        const float l = x * k[2] + y * k[3] + z * k[4];
        const float c = l < 0.0f ? 0.0f : l;
        out[i * 3] = s;
        out[i * 3 + 1] = y * k[5] + c;
        out[i * 3 + 2] = z - x * k[2];
    }
}
