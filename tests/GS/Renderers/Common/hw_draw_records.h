/*
 * Fixes the memory layout of a hardware draw's vertex and the bit positions of its pixel selector
 * in one place, so that tests can build vertices and set selector fields by name. Everything here
 * is plain data: the size check guards the vertex, and the selector table is read as word, shift
 * and width.
 */
#pragma once
// Pieces of hardware draw records the device tests share: the 32-byte vertex as the devices read it, and
// every field of the pixel selector with its place (word, first bit, width).

#include "common/Types.h"

namespace hw_draw_test {

// The offsets are s,t 0, rgba 8, q 12, x,y 16, z 20, u,v 24 and fog 28. They agree with the input
// layout the device test expects, so members must not be reordered.
struct Vertex {
    float s = 0, t = 0;
    u8 rgba[4] = {};
    float q = 1.0f;
    // Four fraction bits: 24 stands for 1.5.
    u16 x = 0, y = 0; // 12.4 fixed point
    u32 z = 0;
    u16 u = 0, v = 0; // 12.4 texels
    u8 fog[4] = {};
};
static_assert(sizeof(Vertex) == 32);

// A field's mask is ((1 << bits) - 1) << shift within its word; channel, 3 bits at shift 4, gives
// 0x70 in word 2.
struct PixelSelectorField {
    const char* name;
    u32 word, shift, bits;
};
// Listed in bit order without overlap, and no field crosses a word: rov_depth needs two bits, so
// it starts word 3 and leaves bit 31 of word 2 free.
inline constexpr PixelSelectorField kPixelSelectorFields[] = {
    {"aem_fmt", 0, 0, 2}, {"pal_fmt", 0, 2, 2}, {"dst_fmt", 0, 4, 2}, {"depth_fmt", 0, 6, 2}, {"aem", 0, 8, 1},
    {"fba", 0, 9, 1}, {"fog", 0, 10, 1}, {"iip", 0, 11, 1}, {"date", 0, 12, 3}, {"atst", 0, 15, 3},
    {"afail", 0, 18, 3}, {"ztst", 0, 21, 2}, {"fst", 0, 23, 1}, {"tfx", 0, 24, 3}, {"tcc", 0, 27, 1},
    {"wms", 0, 28, 2}, {"wmt", 0, 30, 2}, {"adjs", 1, 0, 1}, {"adjt", 1, 1, 1}, {"ltf", 1, 2, 1},
    {"shuffle", 1, 3, 1}, {"shuffle_same", 1, 4, 1}, {"real16src", 1, 5, 1}, {"process_ba", 1, 6, 2},
    {"process_rg", 1, 8, 2}, {"shuffle_across", 1, 10, 1}, {"write_rg", 1, 11, 1}, {"fbmask", 1, 12, 1},
    {"blend_a", 1, 13, 2}, {"blend_b", 1, 15, 2}, {"blend_c", 1, 17, 2}, {"blend_d", 1, 19, 2},
    {"fixed_one_a", 1, 21, 1}, {"blend_hw", 1, 22, 3}, {"a_masked", 1, 25, 1}, {"colclip_hw", 1, 26, 1},
    {"rta_correction", 1, 27, 1}, {"rta_source_correction", 1, 28, 1}, {"colclip", 1, 29, 1},
    {"blend_mix", 1, 30, 2}, {"round_inv", 2, 0, 1}, {"pabe", 2, 1, 1}, {"no_color", 2, 2, 1},
    {"no_color1", 2, 3, 1}, {"channel", 2, 4, 3}, {"dither", 2, 7, 2}, {"dither_adjust", 2, 9, 1},
    {"zclamp", 2, 10, 1}, {"zfloor", 2, 11, 1}, {"tcoffsethack", 2, 12, 1}, {"depth_shuffle_hle", 2, 13, 1},
    {"depth_shuffle_masked_hle", 2, 14, 1}, {"tex_is_fb", 2, 15, 1}, {"automatic_lod", 2, 16, 1},
    {"manual_lod", 2, 17, 1}, {"point_sampler", 2, 18, 1}, {"region_rect", 2, 19, 1}, {"scanmsk", 2, 20, 2},
    {"aa1", 2, 22, 2}, {"abe", 2, 24, 1}, {"sw_aniso", 2, 25, 5}, {"rov_color", 2, 30, 1}, {"rov_depth", 3, 0, 2},
};

} // namespace hw_draw_test
