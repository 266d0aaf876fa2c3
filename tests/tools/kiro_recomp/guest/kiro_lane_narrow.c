/* Passes whose stores are bytes and halfwords of converted products: whole words of a pass, or not. */

/* A halfword and two bytes, one word a pass. */
void n_pack(const float *k, const float *in, unsigned char *out, int n)
{
    const float a = k[0], b = k[1];
    for (int i = 0; i < n; ++i) {
        const int x = (int)(in[i * 2] * a), y = (int)(in[i * 2 + 1] * b);
        unsigned char *o = &out[i * 4];
        *(unsigned short *)o = (unsigned short)x;
        o[2] = (unsigned char)y;
        o[3] = (unsigned char)(x + y);
    }
}

/* Eight bytes a pass, two whole words. */
void n_wide(const float *k, const float *in, unsigned char *out, int n)
{
    const float a = k[0], b = k[1];
    for (int i = 0; i < n; ++i) {
        const int x = (int)(in[i * 2] * a), y = (int)(in[i * 2 + 1] * b);
        unsigned char *o = &out[i * 8];
        o[0] = (unsigned char)x;
        o[1] = (unsigned char)y;
        o[2] = (unsigned char)(x - y);
        o[3] = (unsigned char)(x + y);
        o[4] = (unsigned char)(x >> 8);
        o[5] = (unsigned char)(y >> 8);
        o[6] = (unsigned char)(x ^ y);
        o[7] = (unsigned char)(x & y);
    }
}

/* Three bytes of each pass's four: the fourth keeps what memory held. */
void n_gap(const float *k, const float *in, unsigned char *out, int n)
{
    const float a = k[0], b = k[1];
    for (int i = 0; i < n; ++i) {
        const int x = (int)(in[i * 2] * a), y = (int)(in[i * 2 + 1] * b);
        unsigned char *o = &out[i * 4];
        o[0] = (unsigned char)x;
        o[1] = (unsigned char)y;
        o[3] = (unsigned char)(x + y);
    }
}
