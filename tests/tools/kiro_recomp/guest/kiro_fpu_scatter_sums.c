/* Loops that scatter sums into a table through an index list of bytes: each pass loads a record's word at an
 * address built from a loaded byte, adds to it and stores it back, as a mesh's normals are summed at the corners
 * of its faces or values are binned. The table comes first; the inputs hold the pass's values, then the bytes. */

/* Face normals summed at their three corners: records of a position and a normal (six words), the corners
 * picked by three bytes a face. */
void ss_normals(float *mesh, const float *in, float *out, int n)
{
    const unsigned char *k = (const unsigned char *)in;
    for (int t = 0; t < n; ++t) {
        float *a = &mesh[k[t * 3] * 6], *b = &mesh[k[t * 3 + 1] * 6], *c = &mesh[k[t * 3 + 2] * 6];
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        a[3] += nx;
        a[4] += ny;
        a[5] += nz;
        b[3] += nx;
        b[4] += ny;
        b[5] += nz;
        c[3] += nx;
        c[4] += ny;
        c[5] += nz;
        out[t] = nx + nz;
    }
}

/* Weighted values summed into sixteen bins of four words picked by a byte's low bits: the bin's weight (never
 * stored to), the sum, the sum of squares; each pass gives the bin's new sum times its weight. */
void ss_bins(float *bins, const float *in, float *out, int n)
{
    const unsigned char *pick = (const unsigned char *)(in + n);
    for (int i = 0; i < n; ++i) {
        float *b = &bins[(pick[i] & 15) * 4];
        const float v = in[i] * b[0];
        const float s = b[1] - v;
        b[1] = s;
        b[2] = v * in[i] + b[2];
        out[i] = s * b[0];
    }
}

/* Products kept in the bins instead of sums: no bound follows from the passes. */
void ss_scaled(float *bins, const float *in, float *out, int n)
{
    const unsigned char *pick = (const unsigned char *)(in + n);
    for (int i = 0; i < n; ++i) {
        float *b = &bins[(pick[i] & 15) * 4];
        const float s = b[1] * in[i];
        b[1] = s;
        out[i] = s + b[0];
    }
}

/* Sums whose squares are given: the product lies near the range's end once the sums outgrow the words the
 * table held. */
void ss_squares(float *bins, const float *in, float *out, int n)
{
    const unsigned char *pick = (const unsigned char *)(in + n);
    for (int i = 0; i < n; ++i) {
        float *b = &bins[(pick[i] & 15) * 4];
        const float s = b[1] + in[i];
        b[1] = s;
        out[i] = s * s;
    }
}
