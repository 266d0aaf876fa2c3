/*
 * Chooses the pixel kernels for the processor and does the macroblock work around them in plain
 * loops. The two store functions run the active inverse DCT and put the result where place says;
 * the others widen, threshold, sign or index a whole macroblock. The chosen kernel table is the
 * only state kept between calls, and it is picked on first use unless IpuSelectKernels came
 * earlier.
 */
#include "core/ee/ipu/IpuPixels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ipu_sse41 {
// A const at namespace scope is local to its source file by default; extern lets these names refer
// to the tables of the separately built kernels.
extern const IpuPixelKernels kKernels;
}
namespace ipu_avx {
extern const IpuPixelKernels kKernels;
}
namespace ipu_avx2 {
extern const IpuPixelKernels kKernels;
}

namespace {

std::atomic<const IpuPixelKernels*> g_active{nullptr};

// The place of block index's first sample and its row step, in a plane of width 16 (luminance) or 8.
struct Place {
    int plane;  // 0 Y, 1 Cb, 2 Cr
    int offset; // first sample
    int step;   // samples from one block row to the next
};

// With field DCT, blocks 0 and 1 hold the even lines and 2 and 3 the odd ones. Block 3 starts at 8
// * 16 + 8 = 136 with step 16 in frame order, and at 16 + 8 = 24 with step 32 in field order.
// Chroma ignores the flag.
Place place(int index, bool field_dct) {
    if (index == 4) return {1, 0, 8};
    if (index == 5) return {2, 0, 8};
    const int column = (index & 1) * 8;
    const int row = index < 2 ? 0 : (field_dct ? 1 : 8);
    return {0, row * 16 + column, field_dct ? 32 : 16};
}

template <typename T>
T* plane_of(T* y, T* cb, T* cr, int plane) {
    return plane == 0 ? y : plane == 1 ? cb : cr;
}

} // namespace

const IpuPixelKernels& IpuKernels(IpuIsa isa) {
    switch (isa) {
    case IpuIsa::Avx2: return ipu_avx2::kKernels;
    case IpuIsa::Avx: return ipu_avx::kKernels;
    default: return ipu_sse41::kKernels;
    }
}

IpuIsa IpuHostIsa() {
    // The widest set is tested first, since a processor with AVX2 also reports AVX.
    if (__builtin_cpu_supports("avx2")) return IpuIsa::Avx2;
    if (__builtin_cpu_supports("avx")) return IpuIsa::Avx;
    return IpuIsa::Sse41;
}

const IpuPixelKernels& IpuActiveKernels() {
    const IpuPixelKernels* k = g_active.load(std::memory_order_acquire);
    if (!k) {
        k = &IpuKernels(IpuHostIsa());
        g_active.store(k, std::memory_order_release);
    }
    return *k;
}

// The choice is not checked against the processor, so the caller must pass a set it can run.
void IpuSelectKernels(IpuIsa isa) { g_active.store(&IpuKernels(isa), std::memory_order_release); }

void IpuStoreIntraBlock(s16* block, int index, bool field_dct, IpuMacroblock8& mb) {
    IpuActiveKernels().idct(block);
    const Place p = place(index, field_dct);
    u8* out = plane_of(mb.y, mb.cb, mb.cr, p.plane) + p.offset;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) out[r * p.step + c] = static_cast<u8>(std::clamp<s32>(block[8 * r + c], 0, 255));
    // The next block decoded into this buffer starts from zero coefficients.
    std::memset(block, 0, 64 * sizeof(s16));
}

void IpuStoreNonIntraBlock(s16* block, int index, bool field_dct, IpuMacroblock16& mb) {
    IpuActiveKernels().idct(block);
    const Place p = place(index, field_dct);
    s16* out = plane_of(mb.y, mb.cb, mb.cr, p.plane) + p.offset;
    // Samples here may be negative, so they are copied without a clamp.
    for (int r = 0; r < 8; r++) std::memcpy(out + r * p.step, block + 8 * r, 8 * sizeof(s16));
    std::memset(block, 0, 64 * sizeof(s16));
}

void IpuWidenMacroblock(const IpuMacroblock8& in, IpuMacroblock16& out) {
    for (int i = 0; i < 256; i++) out.y[i] = in.y[i];
    for (int i = 0; i < 64; i++) {
        out.cb[i] = in.cb[i];
        out.cr[i] = in.cr[i];
    }
}

// The comparisons are strict and TH0 goes first. With 16 and 32, (10, 5, 15) becomes all zero,
// (20, 5, 15) only gets alpha 0x40 and (40, 0, 0) stays. A threshold of 256 matches every pixel.
void IpuApplyThresholds(IpuRgb32& rgb, u16 th0, u16 th1) {
    if (th0 == 0 && th1 == 0) return;
    for (auto& p : rgb.px) {
        const auto below = [&p](u16 t) { return p[0] < t && p[1] < t && p[2] < t; };
        if (th0 != 0 && below(th0))
            std::memset(p, 0, 4);
        else if (below(th1))
            p[3] = 0x40;
    }
}

// Flipping the top bit subtracts 128: 0 becomes -128 and 255 becomes 127 as signed bytes. Alpha is
// left alone.
void IpuSignRgb32(IpuRgb32& rgb) {
    for (auto& p : rgb.px) {
        p[0] ^= 0x80;
        p[1] ^= 0x80;
        p[2] ^= 0x80;
    }
}

void IpuRgb16ToIndx4(const IpuRgb16& in, const u16* palette, IpuIndx4& out) {
    const auto nearest = [palette](u16 px) {
        int best = 0;
        s32 best_d = 0x7FFFFFFF;
        for (int i = 0; i < 16; i++) {
            s32 d = 0;
            for (int shift : {0, 5, 10}) {
                const s32 diff = static_cast<s32>((px >> shift) & 31) - static_cast<s32>((palette[i] >> shift) & 31);
                d += diff * diff;
            }
            // Equal distances keep the lower index, so of duplicate palette entries the first
            // wins. Bit 15 takes no part.
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        return best;
    };
    // The even pixel goes in the low nibble: indices 5 and then 9 make 0x95.
    for (int y = 0; y < 16; y++)
        for (int k = 0; k < 8; k++)
            out.rows[y][k] = static_cast<u8>((nearest(in.px[16 * y + 2 * k + 1]) << 4) | nearest(in.px[16 * y + 2 * k]));
}
