/* Loop nests whose proven copy needs bounds that follow the inner loop's copies one by one (sums and products
 * over the inner passes), floats that the compiler parks in general registers between uses, and constants whose
 * address the code builds well before the loops. Parameters come in memory (k). */

/* Points lit by three lights: a quotient by one plus the squared distance, clamped from below, summed over the
 * lights into three colour channels that start from the ambient light. */
void nb_lights(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float *p = &in[i * 6], *nrm = &in[i * 6 + 3];
        float r = k[18], g = k[19], b = k[20];
        for (int l = 0; l < 3; ++l) {
            const float dx = k[l * 3] - p[0], dy = k[l * 3 + 1] - p[1], dz = k[l * 3 + 2] - p[2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            float q = (dx * nrm[0] + dy * nrm[1] + dz * nrm[2]) / (1.0f + d2);
            if (q < 0.0f) q = 0.0f;
            r += q * k[9 + l * 3];
            g += q * k[10 + l * 3];
            b += q * k[11 + l * 3];
        }
        out[i * 3] = r;
        out[i * 3 + 1] = g;
        out[i * 3 + 2] = b;
    }
}

/* A value squared once per inner pass: its exponent doubles at every copy, so a bound that missed a copy would
 * let the last square overflow or flush unclamped. */
void nb_grow(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        float s = in[i * 2], u = in[i * 2 + 1];
        for (int j = 0; j < 3; ++j) {
            s = s * s * k[j];
            u = u * k[j + 3] + s * k[j + 6];
        }
        out[i * 2] = s;
        out[i * 2 + 1] = u;
    }
}

/* A float the compiler parks in a general register and brings back in the inner loop, beside one scaled by
 * 2^100 through its bits (an integer add to the exponent): what the general register holds after the add is no
 * longer the float the FPU register held. */
void nb_parked(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float t = in[i * 2] * k[0];
        union {
            float f;
            int w;
        } bits;
        bits.f = t;
        bits.w += 100 << 23;
        const float big = bits.f;
        float acc = k[1] * in[i * 2 + 1], other = k[9];
        for (int j = 0; j < 3; ++j) {
            acc = acc * t * k[2 + j];
            other = other * k[5 + j] + acc * big;
            out[i * 4 + j] = other;
        }
        out[i * 4 + 3] = acc;
    }
}

/* A scale by 2^120 in the register that held the float's bits, which the inner loop reads. */
void nb_scaled(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        union {
            float f;
            int w;
        } bits;
        bits.f = in[i * 2] * k[0];
        bits.w += 120 << 23;
        const float big = bits.f;
        float acc = k[1] * in[i * 2 + 1], other = k[9];
        for (int j = 0; j < 3; ++j) {
            acc = acc * k[2 + j];
            other = other * k[5 + j] + acc * big;
            out[i * 4 + j] = other;
        }
        out[i * 4 + 3] = acc;
    }
}

/* Products and sums by constants the loop's check finds in their registers, one whose mantissa has bit 1 set
 * (its products with a power of two are exact, and so one unit short) and ones where it is clear. */
void nb_constants(const float *k, const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i) {
        float a = in[i * 2], b = in[i * 2 + 1];
        for (int j = 0; j < 3; ++j) {
            a = a * 0x1.800004p1f + b * 5.0f;
            b = b * 3.0f - a * k[j];
            out[i * 4 + j] = a - 0.375f;
        }
        out[i * 4 + 3] = b;
    }
}
