// One build of the upload kernels; GS_KERNELS_NS names it. Whole blocks go through a per-format table of
// in-block unit offsets, what is left of a call (edges, part rows, part bands) pixel by pixel.
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSLocalMemory/GSLocalMemoryKernels.h"

#include <array>
#include <cstring>

namespace GS_KERNELS_NS {
namespace {

struct BlockOffsets {
    u32 w = 0, h = 0;
    std::array<u16, 512> off{};
};

// The unit offset of every pixel of a block from the block's first pixel; the same in every block.
const BlockOffsets& block_offsets(u32 psm) {
    static const std::array<BlockOffsets, 64> table = [] {
        std::array<BlockOffsets, 64> t{};
        for (u32 p = 0; p < 64; ++p) {
            const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[p];
            BlockOffsets& b = t[p];
            b.w = e.blockSize[0];
            b.h = e.blockSize[1];
            const u32 first = GSLocalMemory::PixelAddress(p, 0, 0, 0, 32);
            for (u32 y = 0; y < b.h; ++y)
                for (u32 x = 0; x < b.w; ++x)
                    b.off[y * b.w + x] = static_cast<u16>(GSLocalMemory::PixelAddress(p, x, y, 0, 32) - first);
        }
        return t;
    }();
    return table[psm & 63];
}

template <u32 Bits> u32 take(const u8* src, u32 i) {
    if constexpr (Bits == 32) {
        u32 v;
        std::memcpy(&v, src + 4 * i, 4);
        return v;
    } else if constexpr (Bits == 24) {
        return src[3 * i] | src[3 * i + 1] << 8 | src[3 * i + 2] << 16;
    } else if constexpr (Bits == 16) {
        return src[2 * i] | src[2 * i + 1] << 8;
    } else if constexpr (Bits == 8) {
        return src[i];
    } else {
        return (src[i / 2] >> ((i & 1) * 4)) & 15;
    }
}

// Stores of the formats that own their whole unit; the partial ones merge through the entry.
template <u32 Bits, bool Partial> inline void store(GSLocalMemory& m, const GSLocalMemory::psm_t& e, u32 a, u32 v) {
    if constexpr (Partial) e.writePixelAt(m, a, v);
    else if constexpr (Bits == 32) m.vm32()[a & 0xFFFFF] = v;
    else if constexpr (Bits == 16) m.vm16()[a & 0x1FFFFF] = static_cast<u16>(v);
    else if constexpr (Bits == 8) m.vm8()[a & 0x3FFFFF] = static_cast<u8>(v);
    else {
        u8& b = m.vm8()[(a >> 1) & 0x3FFFFF];
        const u32 shift = (a & 1) * 4;
        b = static_cast<u8>((b & ~(15u << shift)) | ((v & 15) << shift));
    }
}

// Rows [y0, y0 + rows) of columns [x0, x1), pixel by pixel; s is pixel (l, y0) of the source.
template <u32 Bits> void write_span(GSLocalMemory& m, const GSLocalMemory::psm_t& e, const u8* s, size_t pitch, u32 l,
                                    u32 x0, u32 x1, int y0, int rows, u32 bp, u32 bw) {
    for (int j = 0; j < rows; ++j) {
        const u8* row = s + pitch * static_cast<size_t>(j);
        for (u32 x = x0; x < x1; ++x) e.writePixel(m, static_cast<int>(x & 2047), y0 + j, take<Bits>(row, x - l), bp, bw);
    }
}

// Whole blocks of rows [y0, y0 + rows) (a multiple of the block height, y0 on a band) over [la, ra).
template <u32 Bits, bool Partial>
void write_blocks(GSLocalMemory& m, const GSLocalMemory::psm_t& e, u32 psm, const u8* s, size_t pitch, u32 l, u32 la,
                  u32 ra, int y0, int rows, u32 bp, u32 bw) {
    const BlockOffsets& bo = block_offsets(psm);
    for (int by = 0; by < rows; by += static_cast<int>(bo.h)) {
        for (u32 bx = la; bx < ra; bx += bo.w) {
            const u32 base = GSLocalMemory::PixelAddress(psm, static_cast<int>(bx), y0 + by, bp, bw);
            for (u32 j = 0; j < bo.h; ++j) {
                const u8* row = s + pitch * static_cast<size_t>(by + static_cast<int>(j));
                const u16* off = &bo.off[j * bo.w];
                for (u32 i = 0; i < bo.w; ++i) store<Bits, Partial>(m, e, base + off[i], take<Bits>(row, bx - l + i));
            }
        }
    }
}

struct Regs {
    u32 bp, bw, psm, l, w;
};

Regs regs_of(u64 blt, u64 pos, u64 reg) {
    return {static_cast<u32>(blt >> 32) & 0x3FFF, static_cast<u32>(blt >> 48) & 0x3F, static_cast<u32>(blt >> 56) & 0x3F,
            static_cast<u32>(pos >> 32) & 0x7FF, static_cast<u32>(reg) & 0xFFF};
}

// The block-template upload of the formats that own whole units.
template <u32 Bits>
size_t upload_image(GSLocalMemory& m, int& tx, int& ty, const u8* src, size_t len, u64 blt, u64 pos, u64 reg) {
    const Regs t = regs_of(blt, pos, reg);
    if (t.w == 0) return len;
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[t.psm];
    size_t done = 0;
    const u32 r = t.l + t.w;
    if (static_cast<u32>(tx) != t.l) {
        const size_t n = std::min(len, (static_cast<size_t>(r - static_cast<u32>(tx)) * Bits) / 8);
        const size_t used = GSLocalMemory::UploadPixels(m, tx, ty, src, n, blt, pos, reg);
        src += used;
        len -= used;
        done += used;
        if (static_cast<u32>(tx) != t.l) return done + GSLocalMemory::UploadPixels(m, tx, ty, src, len, blt, pos, reg);
    }
    const u32 bwid = e.blockSize[0], bhei = e.blockSize[1];
    const u32 la = (t.l + bwid - 1) / bwid * bwid, ra = r / bwid * bwid;
    // Odd 4-bit rows do not start on a byte: the stream goes pixel by pixel.
    const bool whole_bytes = (static_cast<size_t>(t.w) * Bits) % 8 == 0;
    const size_t pitch = static_cast<size_t>(t.w) * Bits / 8;
    int h = whole_bytes ? static_cast<int>(len / pitch) : 0;
    if (ra > la && ra - la >= bwid && h > 0 && r <= 2048) {
        const u8* s = src;
        const size_t bytes = pitch * static_cast<size_t>(h);
        src += bytes;
        len -= bytes;
        done += bytes;
        write_span<Bits>(m, e, s, pitch, t.l, t.l, la, ty, h, t.bp, t.bw);
        write_span<Bits>(m, e, s, pitch, t.l, ra, r, ty, h, t.bp, t.bw);
        const int top = std::min<int>(h, static_cast<int>(bhei - (static_cast<u32>(ty) % bhei)) % static_cast<int>(bhei));
        if (top > 0) {
            write_span<Bits>(m, e, s, pitch, t.l, la, ra, ty, top, t.bp, t.bw);
            s += pitch * static_cast<size_t>(top);
            ty += top;
            h -= top;
        }
        const int middle = h / static_cast<int>(bhei) * static_cast<int>(bhei);
        if (middle > 0) {
            write_blocks<Bits, false>(m, e, t.psm, s, pitch, t.l, la, ra, ty, middle, t.bp, t.bw);
            s += pitch * static_cast<size_t>(middle);
            ty += middle;
            h -= middle;
        }
        if (h > 0) {
            write_span<Bits>(m, e, s, pitch, t.l, la, ra, ty, h, t.bp, t.bw);
            ty += h;
        }
    }
    if (len > 0) done += GSLocalMemory::UploadPixels(m, tx, ty, src, len, blt, pos, reg);
    return done;
}

// The formats with part of a 32-bit word: whole 8 x 8 blocks only when the whole call is aligned.
template <u32 Bits>
size_t upload_image_partial(GSLocalMemory& m, int& tx, int& ty, const u8* src, size_t len, u64 blt, u64 pos, u64 reg) {
    const Regs t = regs_of(blt, pos, reg);
    if (t.w == 0) return len;
    const size_t pitch = static_cast<size_t>(t.w) * Bits / 8;
    const bool aligned = static_cast<u32>(tx) == t.l && t.l % 8 == 0 && ty % 8 == 0 && (t.l + t.w) % 8 == 0 &&
                         t.l + t.w <= 2048 && len % pitch == 0 && (len / pitch) % 8 == 0;
    if (!aligned) return GSLocalMemory::UploadPixels(m, tx, ty, src, len, blt, pos, reg);
    const int rows = static_cast<int>(len / pitch);
    write_blocks<Bits, true>(m, GSLocalMemory::m_psm[t.psm], t.psm, src, pitch, t.l, t.l, t.l + t.w, ty, rows, t.bp, t.bw);
    ty += rows;
    return len;
}

} // namespace

void InstallUploadKernels() {
    // Codes of no format keep the per-pixel writer, which leaves them alone.
    for (GSLocalMemory::psm_t& e : GSLocalMemory::m_psm) e.uploadImage = GSLocalMemory::UploadPixels;
    const struct {
        u32 psm;
        GSLocalMemory::UploadImage kernel;
    } rows[] = {{PSMCT32, upload_image<32>},          {PSMCT24, upload_image_partial<24>},
                {PSMCT16, upload_image<16>},          {PSMCT16S, upload_image<16>},
                {PSMT8, upload_image<8>},             {PSMT4, upload_image<4>},
                {PSMT8H, upload_image_partial<8>},    {PSMT4HL, upload_image_partial<4>},
                {PSMT4HH, upload_image_partial<4>},   {PSMZ32, upload_image<32>},
                {PSMZ24, upload_image_partial<24>},   {PSMZ16, upload_image<16>},
                {PSMZ16S, upload_image<16>}};
    for (const auto& row : rows) GSLocalMemory::m_psm[row.psm].uploadImage = row.kernel;
}

} // namespace GS_KERNELS_NS
