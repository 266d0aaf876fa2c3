#pragma once
// The read-only vectors shared by the generated set-up and span routines.

#include "common/Types.h"

struct alignas(16) GSScanlineConstants {
    u32 test_mask[8][4];     // rows 0-3 by skip, 4-7 by 7 + min(steps, 0)
    float four[4];           // pixels per group
    float lane_offset[4][4]; // i - k by skip k
    u32 log2_coef[3][4];
    float one[4];
    double four_pd[2];
    double zoverflow_bias[2]; // -2147483648.4999995
    u32 sign[4];              // 0x80000000: unsigned order, the alpha bit of fba
    u32 low16[4];             // 0x0000FFFF
    u32 high16[4];            // 0xFFFF0000: the alpha halves of green/alpha
    u32 lo8x2[4];             // 0x00FF00FF
    u32 alpha_byte[4];        // 0xFF000000
    u32 zclamp[4][4];         // 0xFFFFFFFF >> 8 x depth format class
    u16 w255[8];
    u16 w128[8];
    u16 w1[8];
    u32 half_texel[4];        // 0x8000
    u32 rgb5a1_rb[4];         // 0x00F800F8
    u32 rgb5a1_ga[4];         // 0x8000F800
    u32 bias127[4];
    u32 mantissa[4]; // 0x007FFFFF
    s32 six[4];
    s32 one_int[4];
    u32 c16_r[4], c16_b[4], c16_g[4], c16_a[4]; // fields of a 16-bit destination
};

extern const GSScanlineConstants g_scanline_constants;
