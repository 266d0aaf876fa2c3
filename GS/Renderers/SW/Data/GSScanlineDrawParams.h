#pragma once
// The per-draw parameter block (the scanline global data), the per-primitive local data of the scanline
// functions, and the types of the set-up and span functions.

#include "GS/Renderers/SW/Data/GSScanlineKey.h"
#include "GS/Renderers/SW/Data/GSVertexSW.h"
#include "common/Types.h"

// Where a frame or depth buffer lies; the span functions address it through the row and column tables.
struct GSBufferAddressing {
    u32 base_block = 0; // in blocks
    u32 width = 0;      // in units of 64 pixels
    u32 psm = 0;
};

// One row of the expanded DIMX matrix: red/blue as eight 16-bit lanes (d0, d0, d1, d1, ...), then
// green/alpha as four 32-bit lanes (dk in the low half).
struct alignas(16) GSDitherRow {
    s16 rb[8];
    u32 ga[4];
};
static_assert(sizeof(GSDitherRow) == 32);

struct alignas(32) GSScanlineDrawParams {
    GSScanlineKey selector = GSScanlineKey::From(GSScanlineKey::kInitial);
    u8* local_memory = nullptr;          // the 4 MiB of GS local memory
    const u8* level_base[7] = {};        // texels of mip levels 0-6 (32-bit, or 8-bit indices with tlu)
    const u32* clut = nullptr;           // 256 32-bit colours
    const GSDitherRow* dither_table = nullptr; // four rows, one per y mod 4
    GSBufferAddressing frame_offset, depth_offset;
    const s32 (*row_offsets)[2] = nullptr;    // per y: {frame, depth} in 16-bit units
    const s32 (*column_offsets)[2] = nullptr; // per quad column x / 4: {frame, depth}
    // The uniform vectors hold eight lanes, the width of the 8-pixel build; four-lane code reads the first half.
    alignas(32) u32 alpha_ref[8] = {};
    alignas(32) u16 alpha_fix[16] = {}; // ALPHA.FIX x 128
    alignas(16) u16 wrap_min[8] = {};  // u in lanes 0-3, v in 4-7: repeat mask, region mask or lower bound
    alignas(16) u16 wrap_max[8] = {};  // region-repeat OR value, 0 (repeat) or upper bound
    alignas(16) u16 wrap_quad[8] = {}; // u min, v min, u max, v max in lanes 0-3
    alignas(16) u32 wrap_select[4] = {}; // all ones for the repeat kinds: u, u, v, v
    alignas(16) u32 wrap_select_inv[4] = {};
    alignas(32) u32 fm[8] = {}; // frame write mask: set bits are kept
    alignas(32) u32 zm[8] = {};
    alignas(32) u32 fog_rb[8] = {};
    alignas(32) u32 fog_ga[8] = {};
    alignas(16) float lod_max[4] = {};
    alignas(16) float lod_bias[4] = {};
    alignas(16) float lod_scale[4] = {};
    alignas(16) s32 fixed_level[4] = {};
    alignas(16) u16 fixed_level_frac[8] = {};
};

// Written per primitive by the set-up function, read by the span function.
struct alignas(32) GSScanlineLocalData {
    union Lanes {
        float f[4];
        s32 i[4];
    };
    // Offsets of each lane of the first quad from the span's start, per skip k = left mod 4.
    struct alignas(16) SkipOffsets {
        float z[4];
        Lanes s, t; // u and v as integers with fst
        float q[4];
        u32 rb[4]; // (red, blue) 16-bit pairs
        u32 ga[4]; // (green, alpha)
        u32 f[4];  // fog in both halves
        u32 reserved[4];
    } skip_offsets[4] = {};
    // Change over one quad.
    struct alignas(16) GroupStep {
        double z[2];
        Lanes stq;   // s, t, q, fog (u, v as integers with fst)
        u32 c[4];    // lane 0 (red, blue), lane 1 (green, alpha), lanes 2-3 repeat them
        u32 f[4];    // fog in both halves
    } group_step = {};
    alignas(16) u32 flat_rb[4] = {};
    alignas(16) u32 flat_ga[4] = {};
    alignas(16) u32 sprite_z[4] = {};
    alignas(16) u32 sprite_f[4] = {};
    // Scratch of the span function.
    alignas(16) double z_pair01[2] = {};
    alignas(16) u32 z_int[4] = {};
    alignas(16) u32 zbuf_values[4] = {};
    alignas(16) u16 sprite_v_frac[8] = {};
    alignas(16) u16 coverage[8] = {};
    // Wrap bounds of the draw's constant level of detail: u four times then v four times.
    alignas(16) u16 level_wrap_min[8] = {};
    alignas(16) u16 level_wrap_max[8] = {};
    const GSScanlineDrawParams* global_data = nullptr;

    // The 8-pixel build's records, the same fields eight lanes wide, skip k = left mod 8. Each quad holds
    // what the 4-pixel record of skip k mod 4 holds and the step is the quad step (its spans step quad
    // by quad); four-lane values read through per-128-bit-lane shuffles are held twice.
    union alignas(32) Lanes8 {
        float f[8];
        s32 i[8];
    };
    struct alignas(32) Wide {
        struct alignas(32) SkipOffsets {
            float z[8];
            Lanes8 s, t;
            float q[8];
            u32 rb[8], ga[8], f[8], reserved[8];
        } skip_offsets[8] = {};
        struct alignas(32) GroupStep {
            double z[4]; // over one quad
            Lanes8 stq;  // s, t, q, fog twice
            u32 c[8];   // (red, blue), (green, alpha), repeated
            u32 f[8];
        } group_step = {};
        alignas(32) u32 flat_rb[8] = {};
        alignas(32) u32 flat_ga[8] = {};
        alignas(32) u32 sprite_z[8] = {};
        alignas(32) u32 sprite_f[8] = {};
        // Scratch of the span function.
        alignas(32) u32 z_int[8] = {};
        alignas(32) u32 zbuf_values[8] = {};
        alignas(32) u16 coverage[16] = {};
    } wide;
};

using GSSetupPrimFn = void (*)(const GSVertexSW* vertices, const u16* indices, const GSVertexSW& gradient,
                               GSScanlineLocalData& local);
using GSDrawScanlineFn = void (*)(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData& local);
