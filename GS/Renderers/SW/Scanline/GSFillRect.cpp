// Sprites that only store a constant: depth and colour over a rectangle, block by block where the
// rectangle covers whole blocks.
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"
#include "GS/Renderers/SW/Scanline/GSScanlineMath.h"
#include "GS/Renderers/SW/Scanline/GSScanlineMemory.h"

#include <algorithm>

#include <emmintrin.h>

using namespace gs_scanline;

namespace {

struct Fill {
    u8* vm;
    const s32 (*rows)[2];
    const s32 (*cols)[2];
    int which; // 0 frame, 1 depth
    bool half; // 16-bit pixels
    u32 value, mask;

    u32 unit(int x, int y) const {
        return static_cast<u32>(rows[y][which] + cols[x >> 2][which] + static_cast<s32>(kQuadOffset[x & 3])) & kUnitMask;
    }
    void pixel(int x, int y) const {
        const u32 a = unit(x, y);
        if (half) {
            const u32 v = mask ? (read16(vm, a) & mask) | (value & ~mask) : value;
            write16(vm, a, v);
        } else {
            const u32 v = mask ? (read32(vm, a) & mask) | (value & ~mask) : value;
            write32(vm, a, v);
        }
    }
    void pixels(int l, int t, int r, int b) const {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) pixel(x, y);
    }
    // A block's 256 bytes lie together (256-byte aligned) at the address of its top-left pixel. An
    // unmasked fill only stores: reading the block first would wait for lines that are then all
    // overwritten, and with several workers those lines often sit in a neighbouring band's cache.
    template <class T>
    void fill_block(u8* p) const {
        if (!mask) {
            const __m128i v = sizeof(T) == 2 ? _mm_set1_epi16(static_cast<short>(value))
                                             : _mm_set1_epi32(static_cast<int>(value));
            for (int i = 0; i < 16; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(p) + i, v);
            return;
        }
        constexpr int n = 256 / sizeof(T);
        T words[n];
        std::memcpy(words, p, sizeof words);
        const T v = static_cast<T>(value), m = static_cast<T>(mask);
        for (T& w : words) w = static_cast<T>((w & m) | (v & ~m));
        std::memcpy(p, words, sizeof words);
    }
    void block(int x, int y) const {
        u8* p = vm + ((unit(x, y) & ~0x7Fu) << 1);
        if (half)
            fill_block<u16>(p);
        else
            fill_block<u32>(p);
    }
    void rect(const GSVector4i& r) const {
        const int bw = half ? 16 : 8;
        const int il = (r.left + bw - 1) & ~(bw - 1), ir = r.right & ~(bw - 1);
        const int it = (r.top + 7) & ~7, ib = r.bottom & ~7;
        if (il >= ir || it >= ib) {
            pixels(r.left, r.top, r.right, r.bottom);
            return;
        }
        for (int y = it; y < ib; y += 8)
            for (int x = il; x < ir; x += bw) block(x, y);
        pixels(r.left, r.top, r.right, it);
        pixels(r.left, ib, r.right, r.bottom);
        pixels(r.left, it, il, ib);
        pixels(ir, it, r.right, ib);
    }
};

} // namespace

void GSDrawScanline::FillRect(const GSVector4i& r, const GSVertexSW& v, GSScanlineLocalData& local) {
    const GSScanlineDrawParams& g = *local.global_data;
    const GSScanlineKey key = g.selector;
    if (key.zw && g.zm[0] != ~0u) {
        const bool half = key.zpsm == 2;
        const u32 z = v.sprite_depth();
        Fill{g.local_memory, g.row_offsets, g.column_offsets, 1, half, half ? z & 0xFFFF : z,
             half ? g.zm[0] & 0xFFFF : g.zm[0]}
            .rect(r);
    }
    if (key.fwrite && g.fm[0] != ~0u) {
        u32 c = 0;
        for (int i = 0; i < 4; ++i) c |= static_cast<u32>(std::clamp(cvtt(v.c[i]) >> 7, 0, 255)) << (8 * i);
        if (key.fba) c |= 0x80000000u;
        const bool half = key.fpsm == 2;
        if (half) c = to_rgb5a1(c) & 0xFFFF;
        Fill{g.local_memory, g.row_offsets, g.column_offsets, 0, half, c, half ? g.fm[0] & 0xFFFF : g.fm[0]}.rect(r);
    }
}
