/* A rotated pass whose ways move other values in: a ramp clamped at both ends (the low end an offset of the
 * pass's own), the low way's level a zero, the high way's a parameter that may lie far above the ramp's values,
 * the level then less the offset (sums of operands far apart where the high way is taken), and the offset's
 * quotient by the high end. Parameters come in memory (k). */
#include "kiro_ramp_level.h"

void r_levels(const float *k, const float *in, float *out, int n)
{
    const float hi = k[1], top = k[2], step = k[3];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2] * step, offset = in[i * 2 + 1];
        const float level = ramp_level(x, offset, hi, top);
        out[i * 2] = level - offset;
        out[i * 2 + 1] = offset / hi;
    }
}
