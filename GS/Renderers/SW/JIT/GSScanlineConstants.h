#pragma once
// The read-only vectors shared by the generated set-up and span routines.

#include "common/Types.h"

// Every uniform vector holds eight lanes for the 8-pixel build; four-lane code reads the first half.
struct alignas(32) GSScanlineConstants {
    u32 test_mask[8][4];     // rows 0-3 by skip, 4-7 by 7 + min(steps, 0)
    alignas(32) u32 test_mask8[16][8]; // the 8-pixel rows: 0-7 by skip, 8-15 by 15 + min(steps, 0)
    alignas(32) float four[8];           // pixels per group
    float lane_offset[4][4]; // i - k by skip k
    // The 8-pixel skips k: each quad as the 4-pixel skip k mod 4 has it, (i mod 4) - (k mod 4).
    alignas(32) float lane_offset8[8][8];
    alignas(32) u32 log2_coef[3][8];
    alignas(32) float one[8];
    alignas(32) double four_pd[4];
    alignas(32) double zoverflow_bias[4]; // -2147483648.4999995
    alignas(32) u32 sign[8];              // 0x80000000: unsigned order, the alpha bit of fba
    alignas(32) u32 low16[8];             // 0x0000FFFF
    alignas(32) u32 high16[8];            // 0xFFFF0000: the alpha halves of green/alpha
    alignas(32) u32 lo8x2[8];             // 0x00FF00FF
    alignas(32) u32 alpha_byte[8];        // 0xFF000000
    alignas(32) u32 zclamp[4][8]; // 0xFFFFFFFF >> 8 x depth format class
    alignas(32) u16 w255[16];
    alignas(32) u16 w128[16];
    alignas(32) u16 w1[16];
    alignas(32) u32 half_texel[8];        // 0x8000
    alignas(32) u32 rgb5a1_rb[8];         // 0x00F800F8
    alignas(32) u32 rgb5a1_ga[8];         // 0x8000F800
    alignas(32) u32 bias127[8];
    alignas(32) u32 mantissa[8]; // 0x007FFFFF
    alignas(32) s32 six[8];
    alignas(32) s32 one_int[8];
    alignas(32) u32 c16_r[8];
    alignas(32) u32 c16_b[8];
    alignas(32) u32 c16_g[8];
    alignas(32) u32 c16_a[8]; // fields of a 16-bit destination
};

extern const GSScanlineConstants g_scanline_constants;
