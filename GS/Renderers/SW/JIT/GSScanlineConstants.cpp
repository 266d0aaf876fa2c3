#include "GS/Renderers/SW/JIT/GSScanlineConstants.h"

namespace {
constexpr u32 N = ~0u;
template <class T>
constexpr void fill4(T (&a)[4], T v) {
    for (T& x : a) x = v;
}
constexpr GSScanlineConstants Make() {
    GSScanlineConstants c{};
    const u32 masks[8][4] = {{0, 0, 0, 0}, {N, 0, 0, 0}, {N, N, 0, 0}, {N, N, N, 0},
                             {0, N, N, N}, {0, 0, N, N}, {0, 0, 0, N}, {0, 0, 0, 0}};
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 4; ++i) c.test_mask[r][i] = masks[r][i];
    fill4(c.four, 4.0f);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) c.lane_offset[k][i] = static_cast<float>(i - k);
    const u32 coef[3] = {0x3E515A4Bu, 0xBF8649E9u, 0x401221A2u};
    for (int j = 0; j < 3; ++j) fill4(c.log2_coef[j], coef[j]);
    fill4(c.one, 1.0f);
    c.four_pd[0] = c.four_pd[1] = 4.0;
    c.zoverflow_bias[0] = c.zoverflow_bias[1] = -2147483648.4999995;
    fill4(c.sign, 0x80000000u);
    fill4(c.low16, 0xFFFFu);
    fill4(c.high16, 0xFFFF0000u);
    fill4(c.lo8x2, 0x00FF00FFu);
    fill4(c.alpha_byte, 0xFF000000u);
    for (int z = 0; z < 4; ++z) fill4(c.zclamp[z], 0xFFFFFFFFu >> (8 * z));
    for (int i = 0; i < 8; ++i) {
        c.w255[i] = 255;
        c.w128[i] = 128;
        c.w1[i] = 1;
    }
    fill4(c.half_texel, 0x8000u);
    fill4(c.rgb5a1_rb, 0x00F800F8u);
    fill4(c.rgb5a1_ga, 0x8000F800u);
    fill4(c.bias127, 127u);
    fill4(c.mantissa, 0x007FFFFFu);
    fill4(c.six, 6);
    fill4(c.one_int, 1);
    fill4(c.c16_r, 0x1Fu);
    fill4(c.c16_b, 0x7C00u);
    fill4(c.c16_g, 0x3E0u);
    fill4(c.c16_a, 0x8000u);
    return c;
}
} // namespace

alignas(16) constinit const GSScanlineConstants g_scanline_constants = Make();
