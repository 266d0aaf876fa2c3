/*
 * Builds the shared constant table at compile time, repeating each uniform value across its whole
 * vector and computing the mask and offset rows by index.
 */
#include "GS/Renderers/SW/JIT/GSScanlineConstants.h"

namespace {
constexpr u32 N = ~0u;
template <class T, size_t L>
constexpr void fill(T (&a)[L], T v) {
    for (T& x : a) x = v;
}
constexpr GSScanlineConstants Make() {
    GSScanlineConstants c{};
    const u32 masks[8][4] = {{0, 0, 0, 0}, {N, 0, 0, 0}, {N, N, 0, 0}, {N, N, N, 0},
                             {0, N, N, N}, {0, 0, N, N}, {0, 0, 0, N}, {0, 0, 0, 0}};
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 4; ++i) c.test_mask[r][i] = masks[r][i];
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 8; ++i) {
            // A set lane is masked out. With skip 3, lanes 0 to 2 are set; with steps -3 the row
            // is 12, so k is 4 and lanes 5 to 7 are set.
            c.test_mask8[k][i] = i < k ? N : 0;
            // Row 15 + min(steps, 0): steps = pixels left after this group, so lanes >= 8 + steps are masked.
            c.test_mask8[8 + k][i] = i >= k + 1 ? N : 0;
            c.lane_offset8[k][i] = static_cast<float>((i & 3) - (k & 3));
        }
    fill(c.four, 4.0f);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) c.lane_offset[k][i] = static_cast<float>(i - k);
    // Float bit patterns, highest power first, the order in which the level-of-detail code
    // evaluates them. It multiplies the result by m - 1, so an exact power of two yields its
    // exponent with no polynomial error.
    const u32 coef[3] = {0x3E515A4Bu, 0xBF8649E9u, 0x401221A2u};
    for (int j = 0; j < 3; ++j) fill(c.log2_coef[j], coef[j]);
    fill(c.one, 1.0f);
    fill(c.four_pd, 4.0);
    fill(c.zoverflow_bias, -2147483648.4999995);
    fill(c.sign, 0x80000000u);
    fill(c.low16, 0xFFFFu);
    fill(c.high16, 0xFFFF0000u);
    fill(c.lo8x2, 0x00FF00FFu);
    fill(c.alpha_byte, 0xFF000000u);
    for (int z = 0; z < 4; ++z) fill(c.zclamp[z], 0xFFFFFFFFu >> (8 * z));
    fill(c.w255, u16{255});
    fill(c.w128, u16{128});
    fill(c.w1, u16{1});
    fill(c.half_texel, 0x8000u);
    fill(c.rgb5a1_rb, 0x00F800F8u);
    fill(c.rgb5a1_ga, 0x8000F800u);
    fill(c.bias127, 127u);
    fill(c.mantissa, 0x007FFFFFu);
    fill(c.six, 6);
    fill(c.one_int, 1);
    fill(c.c16_r, 0x1Fu);
    fill(c.c16_b, 0x7C00u);
    fill(c.c16_g, 0x3E0u);
    fill(c.c16_a, 0x8000u);
    return c;
}
} // namespace

// constinit rules out run-time initialisation, so no start-up order can expose an unfilled table.
alignas(32) constinit const GSScanlineConstants g_scanline_constants = Make();
