/* Running sums of products, as a compiler lays them out: the sums that a loop's proven copy may hold as host
 * floats and add with the host's rounding set toward zero, beside sums it must not hold so (one a pass stores,
 * one beside a quotient). Parameters come in memory (k); the sums start from k and come back there. Every probe
 * takes the same arguments (b follows a), out only where it stores. */

/* A dot product from a start value. */
void z_dot(float *k, const float *a, float *out, int n)
{
    const float *b = a + n;
    float s = k[0];
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    k[1] = s;
}

/* Two sums at once: products added to one, values taken from the other. */
void z_two(float *k, const float *a, float *out, int n)
{
    const float *b = a + n;
    const float w = k[0];
    float p = k[1], q = k[2];
    for (int i = 0; i < n; ++i) {
        p = p + a[i] * w;
        q = q - b[i];
    }
    k[3] = p;
    k[4] = q;
}

/* A weighted sum over records of four words, with a sum that each pass takes from its value (s = x - s). */
void z_weighted(float *k, const float *a, float *out, int n)
{
    const float *b = a + 4 * n;
    const float u = k[0], v = k[1];
    float s = k[2], t = k[3];
    for (int i = 0; i < n; ++i) {
        const float *p = &a[i * 4], *q = &b[i * 4];
        s += p[0] * u + p[1] * q[1] - p[2] * v;
        t = q[3] - t;
    }
    k[4] = s;
    k[5] = t;
}

/* Prefix sums: each pass stores the sum, which so is read beside its own sum. */
void z_prefix(float *k, const float *a, float *out, int n)
{
    const float *b = a + n;
    float s = k[0];
    for (int i = 0; i < n; ++i) {
        s += a[i] * b[i];
        out[i] = s;
    }
    k[1] = s;
}

/* A sum of quotients: the divider rounds to nearest, so no sum of this loop is held. */
void z_quotients(float *k, const float *a, float *out, int n)
{
    const float *b = a + n;
    const float c = k[0];
    float s = k[1];
    for (int i = 0; i < n; ++i) s += a[i] / (c + b[i] * b[i]);
    k[2] = s;
}

/* Products by powers of two, squares and their sum beside a running sum: forms never short, sums of one sign. */
void z_scaled(float *k, const float *a, float *out, int n)
{
    const float *b = a + n;
    float s = k[0];
    for (int i = 0; i < n; ++i) s += a[i] * 0.5f - (b[i] * b[i] + a[i] * a[i]) * 0.25f;
    k[1] = s;
}
