#pragma once
// The pixel side of the IPU: the exact integer inverse DCT of a coefficient block, the placement of blocks
// in the macroblock areas, YCbCr to RGB32, the alpha thresholds, RGB32 to RGB16 with dithering, 4-bit
// palette indexing and the signed output of IDEC. Every result is defined bit for bit; the kernels are
// built once per instruction set and give the same bytes on each.

#include "common/Types.h"

struct IpuMacroblock8 {
    u8 y[256];
    u8 cb[64];
    u8 cr[64];
};
struct IpuMacroblock16 {
    s16 y[256];
    s16 cb[64];
    s16 cr[64];
};
// 16x16 pixels of the bytes R, G, B, A, rows of 16.
struct IpuRgb32 {
    u8 px[256][4];
};
// Bits 0-4 red, 5-9 green, 10-14 blue, 15 alpha.
struct IpuRgb16 {
    u16 px[256];
};
struct IpuIndx4 {
    u8 rows[16][8];
};
static_assert(sizeof(IpuMacroblock8) == 24 * 16 && sizeof(IpuMacroblock16) == 48 * 16);
static_assert(sizeof(IpuRgb32) == 64 * 16 && sizeof(IpuRgb16) == 32 * 16 && sizeof(IpuIndx4) == 8 * 16);

enum class IpuIsa : u8 { Sse41, Avx, Avx2 };

// The kernels of one instruction set.
struct IpuPixelKernels {
    // In place: storage order in (rows and columns hold frequencies 0, 2, 4, 6, 1, 3, 5, 7), raster order out.
    void (*idct)(s16* block);
    void (*yuv_to_rgb32)(const IpuMacroblock8& in, IpuRgb32& out);
    void (*rgb32_to_rgb16)(const IpuRgb32& in, IpuRgb16& out, bool dither);
};
const IpuPixelKernels& IpuKernels(IpuIsa isa);
// The best set this processor runs.
IpuIsa IpuHostIsa();
// The kernels the IPU uses; the host's best unless a test chose others.
const IpuPixelKernels& IpuActiveKernels();
void IpuSelectKernels(IpuIsa isa);

// Transforms the block and stores it at its place (0-3 luminance, 4 Cb, 5 Cr), then zeroes it: intra
// samples clamped to 0..255 into the 8-bit area, non-intra ones as they are into the 16-bit area.
void IpuStoreIntraBlock(s16* block, int index, bool field_dct, IpuMacroblock8& mb);
void IpuStoreNonIntraBlock(s16* block, int index, bool field_dct, IpuMacroblock16& mb);
// Every byte of the 8-bit area zero-extended into the 16-bit area.
void IpuWidenMacroblock(const IpuMacroblock8& in, IpuMacroblock16& out);
// TH0 and TH1 have 9 significant bits.
void IpuApplyThresholds(IpuRgb32& rgb, u16 th0, u16 th1);
void IpuSignRgb32(IpuRgb32& rgb);
void IpuRgb16ToIndx4(const IpuRgb16& in, const u16* palette16, IpuIndx4& out);
