/* r_levels' clamps, the low way (a jump's slot) moving its zero in and both ways joining in one block that reads
 * the level: where the ramp's scale lies far above the offsets, the middle way's level and the offset lie far
 * apart there, and only the zero's join with the ramp's bound keeps that block's sums off the measured forms. */
#include "kiro_ramp_level.h"

void r_joins(const float *k, const float *in, float *out, int n)
{
    const float hi = k[1], top = k[2], step = k[3], w = k[0];
    for (int i = 0; i < n; ++i) {
        const float x = in[i * 2] * step, offset = in[i * 2 + 1];
        const float level = ramp_level(x, offset, hi, top);
        const float d = level - offset;
        out[i * 4] = d;
        out[i * 4 + 1] = d * w + level;
        out[i * 4 + 2] = (level + w) / hi;
        out[i * 4 + 3] = (d + offset) * (level - w);
    }
}
