// One build of the upload, download and texture kernels; GS_KERNELS_NS names it. Whole blocks of the 32- and 16-bit
// layouts go a column at a time through vector shuffles, other whole blocks through a per-format table of
// in-block unit offsets, what is left of a call (edges, part rows, part bands) pixel by pixel.
#include "GS/GSLocalMemory/GSClut.h"
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSLocalMemory/GSLocalMemoryKernels.h"

#include <array>
#include <cstring>
#include <immintrin.h>

namespace GS_KERNELS_NS {
namespace {

struct BlockOffsets {
    u32 w = 0, h = 0;
    std::array<u16, 512> off{};
    // The block is four columns of two rows each, laid out as the 32-bit or the 16-bit column, or of four
    // rows each, as the 8-bit or the 4-bit column.
    bool columns32 = false, columns16 = false, columns8 = false, columns4 = false;
};

bool has_columns8(const BlockOffsets& b) {
    if (b.w != 16 || b.h != 16) return false;
    for (u32 y = 0; y < 16; ++y) {
        const u32 c = y / 4, r = y % 4;
        for (u32 x = 0; x < 16; ++x) {
            const u32 at = 64 * c + ((16 * ((x % 8) / 2) + 4 * (x % 2) + 32 * ((r / 2) ^ (c % 2))) % 64) + r / 2 +
                           8 * (r % 2) + 2 * (x / 8);
            if (b.off[y * 16 + x] != at) return false;
        }
    }
    return true;
}

// An 8-bit column holds four rows of 16 bytes: each 16-byte unit takes four bytes of every row, rows 0 and
// 2 on alternate bytes of its first half, rows 1 and 3 of its second. One row pair is turned by half a
// column: rows 2-3 of even columns, rows 0-1 of odd ones. kCol8[t] gathers a row's bytes unit by unit,
// turned (t = 1) or not.
constexpr std::array<std::array<u8, 16>, 2> kCol8 = {{{0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15},
                                                      {4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3, 11}}};
constexpr std::array<std::array<u8, 16>, 2> kCol8Back = [] {
    std::array<std::array<u8, 16>, 2> inv{};
    for (u32 t = 0; t < 2; ++t)
        for (u8 i = 0; i < 16; ++i) inv[t][kCol8[t][i]] = i;
    return inv;
}();

inline __m128i mask_of(const std::array<u8, 16>& m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data())); }

bool has_columns4(const BlockOffsets& b) {
    if (b.w != 32 || b.h != 16) return false;
    for (u32 y = 0; y < 16; ++y) {
        const u32 c = y / 4, r = y % 4;
        for (u32 x = 0; x < 32; ++x) {
            const u32 at = 128 * c + ((32 * ((x % 8) / 2) + 8 * (x % 2) + 64 * ((r / 2) ^ (c % 2))) % 128) + r / 2 +
                           16 * (r % 2) + 2 * ((x / 8) % 4);
            if (b.off[y * 32 + x] != at) return false;
        }
    }
    return true;
}

// A 4-bit column: each 16-byte unit takes four bytes of every row (bytes u, u + 4, u + 8, u + 12, or of the
// unit half a column away when turned); rows 0-1 give the low nibbles, rows 2-3 the high ones, the low
// nibbles of the four bytes first, then their high nibbles.
constexpr std::array<std::array<u8, 16>, 2> kCol4 = {{{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
                                                      {2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13}}};
constexpr std::array<std::array<u8, 16>, 2> kCol4Back = [] {
    std::array<std::array<u8, 16>, 2> inv{};
    for (u32 t = 0; t < 2; ++t)
        for (u8 i = 0; i < 16; ++i) inv[t][kCol4[t][i]] = i;
    return inv;
}();

inline void write_column4(u8* dst, const u8* row, size_t pitch, bool odd) {
    const __m128i ma = mask_of(kCol4[odd]), mb = mask_of(kCol4[!odd]);
    const __m128i lo = _mm_set1_epi8(0x0F), hi = _mm_set1_epi8(static_cast<char>(0xF0));
    auto rowv = [&](u32 r, __m128i m) { return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + r * pitch)), m); };
    const __m128i p0 = rowv(0, ma), p1 = rowv(1, ma), p2 = rowv(2, mb), p3 = rowv(3, mb);
    // Low nibbles of a row pair's bytes, then their high nibbles; the first row of the pair in the low half.
    auto low_of = [&](__m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(a, lo), _mm_slli_epi16(_mm_and_si128(b, lo), 4)); };
    auto high_of = [&](__m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(a, 4), lo), _mm_and_si128(b, hi)); };
    const __m128i x0 = low_of(p0, p2), x1 = high_of(p0, p2), y0 = low_of(p1, p3), y1 = high_of(p1, p3);
    const __m128i xa = _mm_unpacklo_epi32(x0, x1), xb = _mm_unpackhi_epi32(x0, x1);
    const __m128i ya = _mm_unpacklo_epi32(y0, y1), yb = _mm_unpackhi_epi32(y0, y1);
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out, _mm_unpacklo_epi64(xa, ya));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(xa, ya));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(xb, yb));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(xb, yb));
}

inline void read_column4(const u8* src, u8* row, size_t pitch, bool odd) {
    const __m128i* in = reinterpret_cast<const __m128i*>(src);
    const __m128i u0 = _mm_loadu_si128(in), u1 = _mm_loadu_si128(in + 1), u2 = _mm_loadu_si128(in + 2),
                  u3 = _mm_loadu_si128(in + 3);
    const __m128i lo = _mm_set1_epi8(0x0F), hi = _mm_set1_epi8(static_cast<char>(0xF0));
    // Back to the low-nibble and high-nibble words of each row pair.
    const __m128i xa = _mm_shuffle_epi32(_mm_unpacklo_epi64(u0, u1), 0xD8), xb = _mm_shuffle_epi32(_mm_unpacklo_epi64(u2, u3), 0xD8);
    const __m128i ya = _mm_shuffle_epi32(_mm_unpackhi_epi64(u0, u1), 0xD8), yb = _mm_shuffle_epi32(_mm_unpackhi_epi64(u2, u3), 0xD8);
    const __m128i x0 = _mm_unpacklo_epi64(xa, xb), x1 = _mm_unpackhi_epi64(xa, xb);
    const __m128i y0 = _mm_unpacklo_epi64(ya, yb), y1 = _mm_unpackhi_epi64(ya, yb);
    auto first_of = [&](__m128i l, __m128i h) { return _mm_or_si128(_mm_and_si128(l, lo), _mm_slli_epi16(_mm_and_si128(h, lo), 4)); };
    auto second_of = [&](__m128i l, __m128i h) { return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(l, 4), lo), _mm_and_si128(h, hi)); };
    const __m128i ma = mask_of(kCol4Back[odd]), mb = mask_of(kCol4Back[!odd]);
    auto put_row = [&](u32 r, __m128i v, __m128i m) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + r * pitch), _mm_shuffle_epi8(v, m));
    };
    put_row(0, first_of(x0, x1), ma);
    put_row(1, first_of(y0, y1), ma);
    put_row(2, second_of(x0, x1), mb);
    put_row(3, second_of(y0, y1), mb);
}

inline void write_column8(u8* dst, const u8* row, size_t pitch, bool odd) {
    const __m128i ma = mask_of(kCol8[odd]), mb = mask_of(kCol8[!odd]);
    auto rowv = [&](u32 r, __m128i m) { return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + r * pitch)), m); };
    const __m128i p0 = rowv(0, ma), p1 = rowv(1, ma), p2 = rowv(2, mb), p3 = rowv(3, mb);
    const __m128i a = _mm_unpacklo_epi8(p0, p2), b = _mm_unpacklo_epi8(p1, p3);
    const __m128i c = _mm_unpackhi_epi8(p0, p2), d = _mm_unpackhi_epi8(p1, p3);
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out, _mm_unpacklo_epi64(a, b));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(c, d));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(c, d));
}

inline void read_column8(const u8* src, u8* row, size_t pitch, bool odd) {
    const __m128i* in = reinterpret_cast<const __m128i*>(src);
    const __m128i u0 = _mm_loadu_si128(in), u1 = _mm_loadu_si128(in + 1), u2 = _mm_loadu_si128(in + 2),
                  u3 = _mm_loadu_si128(in + 3);
    // Even bytes (rows 0 or 1) to the low half, odd bytes (rows 2 or 3) to the high half.
    const __m128i split = mask_of(kCol8Back[0]);
    const __m128i a = _mm_shuffle_epi8(_mm_unpacklo_epi64(u0, u1), split), b = _mm_shuffle_epi8(_mm_unpackhi_epi64(u0, u1), split);
    const __m128i c = _mm_shuffle_epi8(_mm_unpacklo_epi64(u2, u3), split), d = _mm_shuffle_epi8(_mm_unpackhi_epi64(u2, u3), split);
    const __m128i ma = mask_of(kCol8Back[odd]), mb = mask_of(kCol8Back[!odd]);
    auto put_row = [&](u32 r, __m128i v, __m128i m) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + r * pitch), _mm_shuffle_epi8(v, m));
    };
    put_row(0, _mm_unpacklo_epi64(a, c), ma);
    put_row(1, _mm_unpacklo_epi64(b, d), ma);
    put_row(2, _mm_unpackhi_epi64(a, c), mb);
    put_row(3, _mm_unpackhi_epi64(b, d), mb);
}

bool has_columns16(const BlockOffsets& b) {
    static constexpr u16 kRow[2][16] = {{0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27},
                                        {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31}};
    if (b.w != 16 || b.h != 8) return false;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
            if (b.off[y * 16 + x] != 32 * (y / 2) + kRow[y & 1][x]) return false;
    return true;
}

bool has_columns32(const BlockOffsets& b) {
    static constexpr u16 kRow[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};
    if (b.w != 8 || b.h != 8) return false;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            if (b.off[y * 8 + x] != 16 * (y / 2) + kRow[y & 1][x]) return false;
    return true;
}

#if defined(__AVX2__)
inline __m256i load32(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// A 32-bit column: the two rows' 8-byte pieces alternate over its 64 bytes.
inline void write_column32(u8* dst, const u8* row0, const u8* row1) {
    const __m256i a = load32(row0), b = load32(row1);
    const __m256i lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(d, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(d + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
}

// 16-bit rows: pixels 0-7 of both rows interleaved with their 8-15, then the 8-byte pieces in column order.
inline void write_column16(u8* dst, const u8* row0, const u8* row1) {
    const __m256i a = load32(row0), b = load32(row1);
    const __m256i first = _mm256_permute2x128_si256(a, b, 0x20), second = _mm256_permute2x128_si256(a, b, 0x31);
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(d, _mm256_permute4x64_epi64(_mm256_unpacklo_epi16(first, second), 0xD8));
    _mm256_storeu_si256(d + 1, _mm256_permute4x64_epi64(_mm256_unpackhi_epi16(first, second), 0xD8));
}
#else
inline __m128i load16(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The rows' 8-byte pieces alternate: (a0, b0) (a1, b1) ... over the column's 64 bytes.
inline void store_column(u8* dst, __m128i a0, __m128i a1, __m128i b0, __m128i b1) {
    __m128i* d = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(d, _mm_unpacklo_epi64(a0, b0));
    _mm_storeu_si128(d + 1, _mm_unpackhi_epi64(a0, b0));
    _mm_storeu_si128(d + 2, _mm_unpacklo_epi64(a1, b1));
    _mm_storeu_si128(d + 3, _mm_unpackhi_epi64(a1, b1));
}

inline void write_column32(u8* dst, const u8* row0, const u8* row1) {
    store_column(dst, load16(row0), load16(row0 + 16), load16(row1), load16(row1 + 16));
}

// 16-bit rows: pixels 0-7 interleaved with 8-15 first.
inline void write_column16(u8* dst, const u8* row0, const u8* row1) {
    const __m128i a0 = load16(row0), a1 = load16(row0 + 16), b0 = load16(row1), b1 = load16(row1 + 16);
    store_column(dst, _mm_unpacklo_epi16(a0, a1), _mm_unpackhi_epi16(a0, a1), _mm_unpacklo_epi16(b0, b1),
                 _mm_unpackhi_epi16(b0, b1));
}
#endif

// The unit offset of every pixel of a block from the block's first pixel; the same in every block.
// Four 24-bit pixels from src + at (reading bytes at .. at + 15) to 32-bit words with a zero top byte.
inline __m128i expand24(const u8* src, int at, int skip) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
    const __m128i m = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128),
                                   _mm_set1_epi8(static_cast<char>(skip)));
    return _mm_shuffle_epi8(v, m);
}

// Two rows of eight 24-bit pixels into a 32-bit column, keeping the top byte of every word; no source
// byte past a row's 24 is read.
inline void merge_column24(u8* dst, const u8* row0, const u8* row1) {
    const __m128i a0 = expand24(row0, 0, 0), a1 = expand24(row0, 8, 4), b0 = expand24(row1, 0, 0), b1 = expand24(row1, 8, 4);
    const __m128i units[4] = {_mm_unpacklo_epi64(a0, b0), _mm_unpackhi_epi64(a0, b0), _mm_unpacklo_epi64(a1, b1),
                              _mm_unpackhi_epi64(a1, b1)};
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (u32 i = 0; i < 4; ++i) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + 16 * i);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(d), keep), units[i]));
    }
}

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
            b.columns32 = e.bitsPerPixel == 32 && has_columns32(b);
            b.columns16 = e.bitsPerPixel == 16 && has_columns16(b);
            b.columns8 = e.bitsPerPixel == 8 && has_columns8(b);
            b.columns4 = e.bitsPerPixel == 4 && has_columns4(b);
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
            if constexpr ((Bits == 32 || Bits == 16) && !Partial) {
                // A block is 256 bytes on a 256-byte boundary, so it never wraps the memory.
                constexpr u32 units = 2048 / Bits;
                if ((Bits == 32 ? bo.columns32 : bo.columns16) && (base & (units - 1)) == 0) {
                    u8* block = m.vm8() + (static_cast<size_t>(base) * (Bits / 8) & (GSLocalMemory::kSize - 1));
                    const u8* row = s + pitch * static_cast<size_t>(by) + static_cast<size_t>(bx - l) * (Bits / 8);
                    for (u32 c = 0; c < 4; ++c, row += 2 * pitch, block += 64) {
                        if constexpr (Bits == 32) write_column32(block, row, row + pitch);
                        else write_column16(block, row, row + pitch);
                    }
                    continue;
                }
            }
            if constexpr (Bits == 24) {
                if (bo.columns32 && (base & 63) == 0) {
                    u8* block = m.vm8() + (static_cast<size_t>(base) * 4 & (GSLocalMemory::kSize - 1));
                    const u8* row = s + pitch * static_cast<size_t>(by) + static_cast<size_t>(bx - l) * 3;
                    for (u32 c = 0; c < 4; ++c, row += 2 * pitch, block += 64) merge_column24(block, row, row + pitch);
                    continue;
                }
            }
            if constexpr ((Bits == 8 || Bits == 4) && !Partial) {
                // 4-bit rows go a byte at a time: the source must start on a byte.
                const bool columns = Bits == 8 ? bo.columns8 : bo.columns4 && ((bx - l) & 1) == 0;
                if (columns && (base & (2048 / Bits - 1)) == 0) {
                    u8* block = m.vm8() + (static_cast<size_t>(base) * Bits / 8 & (GSLocalMemory::kSize - 1));
                    const u8* row = s + pitch * static_cast<size_t>(by) + (bx - l) * Bits / 8;
                    for (u32 c = 0; c < 4; ++c) {
                        if constexpr (Bits == 8) write_column8(block + 64 * c, row + 4 * c * pitch, pitch, c & 1);
                        else write_column4(block + 64 * c, row + 4 * c * pitch, pitch, c & 1);
                    }
                    continue;
                }
            }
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

// Texel conversions of the texture kernels: the stored word as it is, 24-bit colour with TEXA's alpha,
// 16-bit colour widened with TEXA's two alphas, and the palette colour of an index in the word's high bits.
enum class Texels { Raw, Rgb24, Rgb16, Pal8H, Pal4HL, Pal4HH };

#if defined(__AVX2__)
using Vec = __m256i;
inline Vec vset(u32 v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline Vec vand(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec vor(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline Vec vandnot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
inline Vec veq(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
template <int N> inline Vec vshl(Vec a) { return _mm256_slli_epi32(a, N); }
template <int N> inline Vec vshr(Vec a) { return _mm256_srli_epi32(a, N); }
inline Vec vblend(Vec a, Vec b, Vec m) { return _mm256_blendv_epi8(a, b, m); }
inline Vec vlookup(const u32* table, Vec i) { return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), i, 4); }
inline void vstore(u8* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec vload(const u32* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
#else
using Vec = __m128i;
inline Vec vset(u32 v) { return _mm_set1_epi32(static_cast<int>(v)); }
inline Vec vand(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec vor(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec vandnot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
inline Vec veq(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
template <int N> inline Vec vshl(Vec a) { return _mm_slli_epi32(a, N); }
template <int N> inline Vec vshr(Vec a) { return _mm_srli_epi32(a, N); }
inline Vec vblend(Vec a, Vec b, Vec m) { return _mm_blendv_epi8(a, b, m); }
inline Vec vlookup(const u32* table, Vec i) {
    return _mm_setr_epi32(static_cast<int>(table[_mm_extract_epi32(i, 0)]), static_cast<int>(table[_mm_extract_epi32(i, 1)]),
                          static_cast<int>(table[_mm_extract_epi32(i, 2)]), static_cast<int>(table[_mm_extract_epi32(i, 3)]));
}
inline void vstore(u8* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec vload(const u32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif
constexpr u32 kLanes = sizeof(Vec) / 4;

struct TexaVec {
    Vec ta0, ta1;
    bool aem;
    const u32* palette;
    TexaVec(u64 texa, const u32* pal)
        : ta0(vset(static_cast<u32>(texa & 0xFF) << 24)), ta1(vset(static_cast<u32>((texa >> 32) & 0xFF) << 24)),
          aem((texa >> 15) & 1), palette(pal) {}
};

template <Texels T> inline Vec texels_of(Vec v, const TexaVec& t) {
    const Vec zero = vset(0);
    if constexpr (T == Texels::Raw) {
        return v;
    } else if constexpr (T == Texels::Rgb24) {
        const Vec rgb = vand(v, vset(0xFFFFFF));
        return vor(rgb, t.aem ? vandnot(veq(rgb, zero), t.ta0) : t.ta0);
    } else if constexpr (T == Texels::Pal8H) {
        return vlookup(t.palette, vshr<24>(v));
    } else if constexpr (T == Texels::Pal4HL) {
        return vlookup(t.palette, vand(vshr<24>(v), vset(15)));
    } else if constexpr (T == Texels::Pal4HH) {
        return vlookup(t.palette, vshr<28>(v));
    } else {
        const Vec rgb = vor(vor(vshl<3>(vand(v, vset(0x1F))), vshl<6>(vand(v, vset(0x3E0)))), vshl<9>(vand(v, vset(0x7C00))));
        const Vec a = vblend(t.ta0, t.ta1, veq(vand(v, vset(0x8000)), vset(0x8000)));
        return vor(rgb, t.aem ? vandnot(veq(vand(v, vset(0xFFFF)), zero), a) : a);
    }
}

// A 16-bit column (64 bytes) as its rows' halves: row 0 pixels 0-7 and 8-15, then row 1's.
inline void column16_rows(const u8* col, __m128i (&rows)[4]) {
#if defined(__AVX2__)
    const __m256i d01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i d23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + 32));
    // Even halfwords of each 8-byte half first: pixels 0-3 and 8-11 of a row come apart.
    const __m256i mask = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12,
                                          13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i pr = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(d01, 0xD8), mask);
    const __m256i qs = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(d23, 0xD8), mask);
    const __m256i lo = _mm256_unpacklo_epi64(pr, qs), hi = _mm256_unpackhi_epi64(pr, qs);
    rows[0] = _mm256_castsi256_si128(lo);
    rows[1] = _mm256_castsi256_si128(hi);
    rows[2] = _mm256_extracti128_si256(lo, 1);
    rows[3] = _mm256_extracti128_si256(hi, 1);
#else
    const __m128i d0 = load16(col), d1 = load16(col + 16), d2 = load16(col + 32), d3 = load16(col + 48);
    const __m128i mask = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m128i p = _mm_shuffle_epi8(_mm_unpacklo_epi64(d0, d1), mask), r = _mm_shuffle_epi8(_mm_unpackhi_epi64(d0, d1), mask);
    const __m128i q = _mm_shuffle_epi8(_mm_unpacklo_epi64(d2, d3), mask), s = _mm_shuffle_epi8(_mm_unpackhi_epi64(d2, d3), mask);
    rows[0] = _mm_unpacklo_epi64(p, q);
    rows[1] = _mm_unpackhi_epi64(p, q);
    rows[2] = _mm_unpacklo_epi64(r, s);
    rows[3] = _mm_unpackhi_epi64(r, s);
#endif
}

// One column (64 bytes) to its two rows of texels: 8 words or 16 halfwords each.
template <u32 Bits, Texels T> inline void read_column(const u8* col, u8* out0, u8* out1, const TexaVec& t) {
    if constexpr (Bits == 16) {
        __m128i rows[4];
        column16_rows(col, rows);
        u8* const outs[4] = {out0, out0 + 32, out1, out1 + 32};
        for (int i = 0; i < 4; ++i) {
#if defined(__AVX2__)
            vstore(outs[i], texels_of<T>(_mm256_cvtepu16_epi32(rows[i]), t));
#else
            vstore(outs[i], texels_of<T>(_mm_cvtepu16_epi32(rows[i]), t));
            vstore(outs[i] + 16, texels_of<T>(_mm_cvtepu16_epi32(_mm_srli_si128(rows[i], 8)), t));
#endif
        }
        return;
    }
#if defined(__AVX2__)
    const __m256i d01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i d23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + 32));
    vstore(out0, texels_of<T>(_mm256_permute4x64_epi64(_mm256_unpacklo_epi64(d01, d23), 0xD8), t));
    vstore(out1, texels_of<T>(_mm256_permute4x64_epi64(_mm256_unpackhi_epi64(d01, d23), 0xD8), t));
#else
    const __m128i d0 = load16(col), d1 = load16(col + 16), d2 = load16(col + 32), d3 = load16(col + 48);
    vstore(out0, texels_of<T>(_mm_unpacklo_epi64(d0, d1), t));
    vstore(out0 + 16, texels_of<T>(_mm_unpacklo_epi64(d2, d3), t));
    vstore(out1, texels_of<T>(_mm_unpackhi_epi64(d0, d1), t));
    vstore(out1 + 16, texels_of<T>(_mm_unpackhi_epi64(d2, d3), t));
#endif
}

// Texture kernels. Each format has a kernel of one block; the rectangle kernels walk the rectangle block by
// block, one block-number computation each, and hand every block to it.

inline const u8* block_bytes(const GSLocalMemory& m, u32 block) {
    return m.vm8() + (static_cast<size_t>(block & 0x3FFF) << 8);
}

// 32-bit layouts (the 24-bit colours and the high-bit indices among them): 8 x 8 texels.
template <Texels T> void unpack_block32(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64 texa) {
    const TexaVec t(texa, m.clut().Table32());
    const u8* b = block_bytes(m, block);
    for (u32 c = 0; c < 4; ++c, b += 64, dst += 2 * static_cast<ptrdiff_t>(pitch)) read_column<32, T>(b, dst, dst + pitch, t);
}

// 16-bit layouts: 16 x 8 texels.
void unpack_block16(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64 texa) {
    const TexaVec t(texa, nullptr);
    const u8* b = block_bytes(m, block);
    for (u32 c = 0; c < 4; ++c, b += 64, dst += 2 * static_cast<ptrdiff_t>(pitch))
        read_column<16, Texels::Rgb16>(b, dst, dst + pitch, t);
}

// The 16-bit values of a block as they are, two bytes a texel.
void unpack_block16_raw(const GSLocalMemory& m, u32 block, u8* dst, int pitch) {
    const u8* b = block_bytes(m, block);
    for (u32 c = 0; c < 4; ++c, b += 64, dst += 2 * static_cast<ptrdiff_t>(pitch)) {
        __m128i rows[4];
        column16_rows(b, rows);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), rows[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), rows[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch), rows[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch + 16), rows[3]);
    }
}

// 8-bit indices: 16 x 16, one byte each.
void unpack_indices_block8(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64) {
    const u8* b = block_bytes(m, block);
    for (u32 c = 0; c < 4; ++c) read_column8(b + 64 * c, dst + 4 * c * static_cast<ptrdiff_t>(pitch), static_cast<size_t>(pitch), c & 1);
}

// 4-bit indices: 32 x 16, one byte each, the low nibble of a stored byte the left texel.
void unpack_indices_block4(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64) {
    const u8* b = block_bytes(m, block);
    const __m128i lo = _mm_set1_epi8(0x0F);
    for (u32 c = 0; c < 4; ++c) {
        alignas(16) u8 packed[64];
        read_column4(b + 64 * c, packed, 16, c & 1);
        for (u32 r = 0; r < 4; ++r) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(packed + 16 * r));
            const __m128i a = _mm_and_si128(v, lo), h = _mm_and_si128(_mm_srli_epi16(v, 4), lo);
            u8* out = dst + static_cast<ptrdiff_t>(4 * c + r) * pitch;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(a, h));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(a, h));
        }
    }
}

// Indices in the high bits of 32-bit words: 8 x 8, one byte each.
template <int Shift, u32 Mask> void unpack_indices_block_high(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64) {
    const TexaVec raw(0, nullptr);
    alignas(32) u32 words[64];
    const u8* b = block_bytes(m, block);
    for (u32 c = 0; c < 4; ++c)
        read_column<32, Texels::Raw>(b + 64 * c, reinterpret_cast<u8*>(words + 16 * c), reinterpret_cast<u8*>(words + 16 * c + 8), raw);
    const __m128i mask = _mm_set1_epi32(static_cast<int>(Mask));
    for (u32 r = 0; r < 8; ++r, dst += pitch) {
        const __m128i a = _mm_and_si128(_mm_srli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(words + 8 * r)), Shift), mask);
        const __m128i h = _mm_and_si128(_mm_srli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(words + 8 * r + 4)), Shift), mask);
        const __m128i w16 = _mm_packs_epi32(a, h);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(w16, w16));
    }
}

#if defined(__AVX2__)
// The form for processors whose gathers are slow: one palette entry inserted a texel.
inline Vec vlookup_inserted(const u32* table, Vec i) {
    alignas(32) u32 k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), i);
    return _mm256_setr_epi32(static_cast<int>(table[k[0]]), static_cast<int>(table[k[1]]), static_cast<int>(table[k[2]]),
                             static_cast<int>(table[k[3]]), static_cast<int>(table[k[4]]), static_cast<int>(table[k[5]]),
                             static_cast<int>(table[k[6]]), static_cast<int>(table[k[7]]));
}
inline Vec vwiden_bytes(const u8* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
#else
inline Vec vlookup_inserted(const u32* table, Vec i) { return vlookup(table, i); }
inline Vec vwiden_bytes(const u8* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
}
#endif

// 8-bit colours: the block's indices, then their palette entries a vector at a time.
template <bool Gather> void unpack_block8(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64 texa) {
    alignas(32) u8 idx[256];
    unpack_indices_block8(m, block, idx, 16, texa);
    const u32* palette = m.clut().Table32();
    for (u32 j = 0; j < 16; ++j, dst += pitch)
        for (u32 i = 0; i < 16; i += kLanes) {
            const Vec k = vwiden_bytes(idx + 16 * j + i);
            vstore(dst + 4 * i, Gather ? vlookup(palette, k) : vlookup_inserted(palette, k));
        }
}

// 4-bit colours: the 16-entry palette as four 16-byte planes, one a colour byte, each looked up by a byte
// shuffle; 16 texels a step.
struct PalettePlanes {
    __m128i plane[4];
    explicit PalettePlanes(const u32* palette) {
        alignas(16) u8 bytes[4][16];
        for (u32 i = 0; i < 16; ++i)
            for (u32 k = 0; k < 4; ++k) bytes[k][i] = static_cast<u8>(palette[i] >> (8 * k));
        for (u32 k = 0; k < 4; ++k) plane[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[k]));
    }
    void Lookup16(__m128i idx, u8* out) const {
        const __m128i r = _mm_shuffle_epi8(plane[0], idx), g = _mm_shuffle_epi8(plane[1], idx);
        const __m128i b = _mm_shuffle_epi8(plane[2], idx), a = _mm_shuffle_epi8(plane[3], idx);
        const __m128i rg0 = _mm_unpacklo_epi8(r, g), rg1 = _mm_unpackhi_epi8(r, g);
        const __m128i ba0 = _mm_unpacklo_epi8(b, a), ba1 = _mm_unpackhi_epi8(b, a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg0, ba0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg0, ba0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(rg1, ba1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(rg1, ba1));
    }
};

void unpack_block4(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64 texa) {
    alignas(32) u8 idx[512];
    unpack_indices_block4(m, block, idx, 32, texa);
    const PalettePlanes planes(m.clut().Table32());
    for (u32 j = 0; j < 16; ++j, dst += pitch)
        for (u32 i = 0; i < 32; i += 16) planes.Lookup16(_mm_load_si128(reinterpret_cast<const __m128i*>(idx + 32 * j + i)), dst + 4 * i);
}

// The high-nibble indices through the same planes.
template <int Shift> void unpack_block4h(const GSLocalMemory& m, u32 block, u8* dst, int pitch, u64 texa) {
    alignas(16) u8 idx[64];
    unpack_indices_block_high<Shift, 15>(m, block, idx, 8, texa);
    const PalettePlanes planes(m.clut().Table32());
    for (u32 j = 0; j < 8; j += 2, dst += 2 * static_cast<ptrdiff_t>(pitch)) {
        alignas(16) u8 two_rows[64];
        planes.Lookup16(_mm_load_si128(reinterpret_cast<const __m128i*>(idx + 8 * j)), two_rows);
        std::memcpy(dst, two_rows, 32);
        std::memcpy(dst + pitch, two_rows + 32, 32);
    }
}

using BlockKernel = void (*)(const GSLocalMemory&, u32, u8*, int, u64);

// A block-aligned rectangle through a block kernel; Bytes per output texel. A format whose blocks do not
// start on a block boundary of its addressing unit (PS24's) goes texel by texel.
template <BlockKernel Block, int W, int H, u32 Bytes>
void unpack_rect(const GSLocalMemory& m, u32 psm, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch, u64 texa) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
    constexpr int w = W, h = H;
    const u32 units = e.unitsPerBlock;
    for (int by = r.top; by < r.bottom; by += h) {
        for (int bx = r.left; bx < r.right; bx += w) {
            u8* out = dst + static_cast<ptrdiff_t>(by - r.top) * pitch + static_cast<ptrdiff_t>(bx - r.left) * Bytes;
            const u32 base = GSLocalMemory::PixelAddress(psm, bx & 2047, by, bp, bw);
            if (base % units == 0) {
                Block(m, base / units, out, pitch, texa);
                continue;
            }
            for (int y = by; y < by + h; ++y)
                for (int x = bx; x < bx + w; ++x) {
                    u8* at = out + static_cast<ptrdiff_t>(y - by) * pitch + static_cast<ptrdiff_t>(x - bx) * Bytes;
                    if constexpr (Bytes == 1) *at = static_cast<u8>(e.readPixel(m, x & 2047, y, bp, bw));
                    else GSLocalMemory::UnpackTexels(m, psm, bp, bw, {x, y, x + 1, y + 1}, at, pitch, texa);
                }
        }
    }
}

// PS24: 24-bit colours packed three bytes a texel into the 16-bit layout. The 16-bit values go out first,
// two bytes a texel, then every row is widened in place from its right end, alpha 0. A row of w texels
// takes the bytes of 3w / 2 values, so the first step reads that far right (the widened row has room).
void unpack_texture_ps24(const GSLocalMemory& m, u32, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch, u64) {
    const int w = r.width();
    const int right = r.left + (3 * w / 2 + 15) / 16 * 16;
    for (int by = r.top; by < r.bottom; by += 8)
        for (int bx = r.left; bx < right; bx += 16) {
            const u32 base = GSLocalMemory::PixelAddress(PSMCT16, bx & 2047, by, bp, bw);
            unpack_block16_raw(m, base / 128, dst + static_cast<ptrdiff_t>(by - r.top) * pitch + (bx - r.left) * 2, pitch);
        }
    for (int y = 0; y < r.height(); ++y) {
        u8* row = dst + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = w - 1; x >= 0; --x) {
            const u32 v = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
}

// Downloads: local memory to host rows packed at the format's texel width (4-bit pixels low nibble first).

template <u32 Bits> inline void put(u8* row, u32 i, u32 v) {
    if constexpr (Bits == 32) {
        std::memcpy(row + 4 * i, &v, 4);
    } else if constexpr (Bits == 24) {
        row[3 * i] = static_cast<u8>(v);
        row[3 * i + 1] = static_cast<u8>(v >> 8);
        row[3 * i + 2] = static_cast<u8>(v >> 16);
    } else if constexpr (Bits == 16) {
        const u16 h = static_cast<u16>(v);
        std::memcpy(row + 2 * i, &h, 2);
    } else if constexpr (Bits == 8) {
        row[i] = static_cast<u8>(v);
    } else {
        u8& b = row[i / 2];
        const u32 shift = (i & 1) * 4;
        b = static_cast<u8>((b & ~(15u << shift)) | ((v & 15) << shift));
    }
}

// The unit at an address; the formats with part of a word go through the entry.
template <u32 Bits, bool Partial> inline u32 fetch(const GSLocalMemory& m, const GSLocalMemory::psm_t& e, u32 a) {
    if constexpr (Partial) return e.readPixelAt(m, a);
    else if constexpr (Bits == 32) return m.vm32()[a & 0xFFFFF];
    else if constexpr (Bits == 16) return m.vm16()[a & 0x1FFFFF];
    else if constexpr (Bits == 8) return m.vm8()[a & 0x3FFFFF];
    else return (m.vm8()[(a >> 1) & 0x3FFFFF] >> ((a & 1) * 4)) & 15;
}

// Rows [y0, y0 + rows) of columns [x0, x1), pixel by pixel; d is pixel (l, y0) of the destination.
template <u32 Bits> void read_span(const GSLocalMemory& m, const GSLocalMemory::psm_t& e, u8* d, size_t pitch, u32 l,
                                   u32 x0, u32 x1, int y0, int rows, u32 bp, u32 bw) {
    for (int j = 0; j < rows; ++j) {
        u8* row = d + pitch * static_cast<size_t>(j);
        for (u32 x = x0; x < x1; ++x) put<Bits>(row, x - l, e.readPixel(m, static_cast<int>(x & 2047), y0 + j, bp, bw));
    }
}

// Eight 32-bit words to their low three bytes, 24 bytes stored.
inline void pack24(const u8* words, u8* out) {
    const __m128i mask = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), mask);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 16)), mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(b, 4));
}

// One column of a 32- or 16-bit layout to its two host rows.
template <u32 Bits> inline void download_column(const u8* col, u8* row0, u8* row1) {
    if constexpr (Bits == 16) {
        __m128i rows[4];
        column16_rows(col, rows);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row0), rows[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row0 + 16), rows[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row1), rows[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row1 + 16), rows[3]);
    } else {
        const TexaVec raw(0, nullptr);
        if constexpr (Bits == 32) {
            read_column<32, Texels::Raw>(col, row0, row1, raw);
        } else {
            alignas(32) u8 words[2][32];
            read_column<32, Texels::Raw>(col, words[0], words[1], raw);
            pack24(words[0], row0);
            pack24(words[1], row1);
        }
    }
}

// Whole blocks of rows [y0, y0 + rows) (a multiple of the block height, y0 on a band) over [la, ra).
template <u32 Bits, bool Partial>
void read_blocks(const GSLocalMemory& m, const GSLocalMemory::psm_t& e, u32 psm, u8* d, size_t pitch, u32 l, u32 la,
                 u32 ra, int y0, int rows, u32 bp, u32 bw) {
    const BlockOffsets& bo = block_offsets(psm);
    constexpr u32 kUnitBits = Bits == 24 ? 32 : Bits;
    for (int by = 0; by < rows; by += static_cast<int>(bo.h)) {
        for (u32 bx = la; bx < ra; bx += bo.w) {
            const u32 base = GSLocalMemory::PixelAddress(psm, static_cast<int>(bx), y0 + by, bp, bw);
            u8* row = d + pitch * static_cast<size_t>(by) + static_cast<size_t>(bx - l) * Bits / 8;
            if constexpr (Bits == 32 || Bits == 24 || Bits == 16) {
                constexpr u32 units = 2048 / kUnitBits;
                if ((kUnitBits == 32 ? bo.columns32 : bo.columns16) && (base & (units - 1)) == 0) {
                    const u8* block = m.vm8() + (static_cast<size_t>(base) * (kUnitBits / 8) & (GSLocalMemory::kSize - 1));
                    for (u32 c = 0; c < 4; ++c, row += 2 * pitch, block += 64) download_column<Bits>(block, row, row + pitch);
                    continue;
                }
            }
            if constexpr ((Bits == 8 || Bits == 4) && !Partial) {
                const bool columns = Bits == 8 ? bo.columns8 : bo.columns4 && ((bx - l) & 1) == 0;
                if (columns && (base & (2048 / Bits - 1)) == 0) {
                    const u8* block = m.vm8() + (static_cast<size_t>(base) * Bits / 8 & (GSLocalMemory::kSize - 1));
                    for (u32 c = 0; c < 4; ++c) {
                        if constexpr (Bits == 8) read_column8(block + 64 * c, row + 4 * c * pitch, pitch, c & 1);
                        else read_column4(block + 64 * c, row + 4 * c * pitch, pitch, c & 1);
                    }
                    continue;
                }
            }
            for (u32 j = 0; j < bo.h; ++j) {
                u8* out = d + pitch * static_cast<size_t>(by + static_cast<int>(j));
                const u16* off = &bo.off[j * bo.w];
                for (u32 i = 0; i < bo.w; ++i) put<Bits>(out, bx - l + i, fetch<Bits, Partial>(m, e, base + off[i]));
            }
        }
    }
}

// A download in whole rows: edges and part bands pixel by pixel, whole blocks through the block path.
template <u32 Bits, bool Partial>
void download_image(const GSLocalMemory& m, int& tx, int& ty, u8* dst, size_t len, u64 blt, u64 pos, u64 reg) {
    const Regs t{static_cast<u32>(blt) & 0x3FFF, static_cast<u32>(blt >> 16) & 0x3F, static_cast<u32>(blt >> 24) & 0x3F,
                 static_cast<u32>(pos) & 0x7FF, static_cast<u32>(reg) & 0xFFF};
    const u32 r = t.l + t.w;
    const size_t pitch = static_cast<size_t>(t.w) * Bits / 8;
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[t.psm];
    const u32 bwid = e.blockSize[0], bhei = e.blockSize[1];
    const u32 la = (t.l + bwid - 1) / bwid * bwid, ra = r / bwid * bwid;
    // Odd 4-bit rows do not end on a byte, and a read from inside a row goes on from there: pixel by pixel.
    const bool whole_rows = t.w != 0 && static_cast<u32>(tx) == t.l && (static_cast<size_t>(t.w) * Bits) % 8 == 0;
    int h = whole_rows ? static_cast<int>(len / pitch) : 0;
    if (ra > la && h > 0 && r <= 2048) {
        u8* d = dst;
        const size_t bytes = pitch * static_cast<size_t>(h);
        dst += bytes;
        len -= bytes;
        read_span<Bits>(m, e, d, pitch, t.l, t.l, la, ty, h, t.bp, t.bw);
        read_span<Bits>(m, e, d, pitch, t.l, ra, r, ty, h, t.bp, t.bw);
        const int top = std::min<int>(h, static_cast<int>(bhei - (static_cast<u32>(ty) % bhei)) % static_cast<int>(bhei));
        if (top > 0) {
            read_span<Bits>(m, e, d, pitch, t.l, la, ra, ty, top, t.bp, t.bw);
            d += pitch * static_cast<size_t>(top);
            ty += top;
            h -= top;
        }
        const int middle = h / static_cast<int>(bhei) * static_cast<int>(bhei);
        if (middle > 0) {
            read_blocks<Bits, Partial>(m, e, t.psm, d, pitch, t.l, la, ra, ty, middle, t.bp, t.bw);
            d += pitch * static_cast<size_t>(middle);
            ty += middle;
            h -= middle;
        }
        if (h > 0) {
            read_span<Bits>(m, e, d, pitch, t.l, la, ra, ty, h, t.bp, t.bw);
            ty += h;
        }
    }
    if (len > 0) GSLocalMemory::DownloadPixels(m, tx, ty, dst, len, blt, pos, reg);
}

} // namespace

void InstallKernels(bool slow_gather) {
    using M = GSLocalMemory;
    constexpr auto texture32 = unpack_rect<unpack_block32<Texels::Raw>, 8, 8, 4>;
    M::downloadImageAny = M::DownloadPixels;
    // Codes of no format take the 32-bit kernels; their downloads, by the per-pixel reader, move nothing.
    for (M::psm_t& e : M::m_psm) {
        e.uploadImage = upload_image<32>;
        e.downloadImage = M::DownloadPixels;
        e.unpackTexture = e.unpackTextureIndices = texture32;
        e.unpackTextureBlock = e.unpackTextureBlockIndices = unpack_block32<Texels::Raw>;
    }
    const struct {
        u32 psm;
        M::UploadImage upload;
        M::DownloadImage download;
        M::UnpackTexture texture, indices;
        M::UnpackTextureBlock block, block_indices;
    } rows[] = {
        {PSMCT32, upload_image<32>, download_image<32, false>, texture32, texture32, unpack_block32<Texels::Raw>,
         unpack_block32<Texels::Raw>},
        {PSMCT24, upload_image_partial<24>, download_image<24, true>, unpack_rect<unpack_block32<Texels::Rgb24>, 8, 8, 4>,
         unpack_rect<unpack_block32<Texels::Rgb24>, 8, 8, 4>, unpack_block32<Texels::Rgb24>, unpack_block32<Texels::Rgb24>},
        {PSMCT16, upload_image<16>, download_image<16, false>, unpack_rect<unpack_block16, 16, 8, 4>,
         unpack_rect<unpack_block16, 16, 8, 4>, unpack_block16, unpack_block16},
        {PSMT8, upload_image<8>, download_image<8, false>, unpack_rect<unpack_block8<true>, 16, 16, 4>,
         unpack_rect<unpack_indices_block8, 16, 16, 1>, unpack_block8<true>, unpack_indices_block8},
        {PSMT4, upload_image<4>, download_image<4, false>, unpack_rect<unpack_block4, 32, 16, 4>,
         unpack_rect<unpack_indices_block4, 32, 16, 1>, unpack_block4, unpack_indices_block4},
        {PSMT8H, upload_image_partial<8>, download_image<8, true>, unpack_rect<unpack_block32<Texels::Pal8H>, 8, 8, 4>,
         unpack_rect<unpack_indices_block_high<24, 255>, 8, 8, 1>, unpack_block32<Texels::Pal8H>,
         unpack_indices_block_high<24, 255>},
        {PSMT4HL, upload_image_partial<4>, download_image<4, true>, unpack_rect<unpack_block4h<24>, 8, 8, 4>,
         unpack_rect<unpack_indices_block_high<24, 15>, 8, 8, 1>, unpack_block4h<24>, unpack_indices_block_high<24, 15>},
        {PSMT4HH, upload_image_partial<4>, download_image<4, true>, unpack_rect<unpack_block4h<28>, 8, 8, 4>,
         unpack_rect<unpack_indices_block_high<28, 15>, 8, 8, 1>, unpack_block4h<28>, unpack_indices_block_high<28, 15>},
    };
    for (const auto& row : rows) {
        M::psm_t& e = M::m_psm[row.psm];
        e.uploadImage = row.upload;
        e.downloadImage = row.download;
        e.unpackTexture = row.texture;
        e.unpackTextureIndices = row.indices;
        e.unpackTextureBlock = row.block;
        e.unpackTextureBlockIndices = row.block_indices;
    }
    // The depth formats share the colour formats' texture kernels (their layout's XOR is in the block
    // numbers); C_16S differs from C_16 only in its block arrangement, which the callers apply.
    const auto share = [](u32 psm, u32 like, M::UploadImage upload) {
        M::psm_t& e = M::m_psm[psm];
        const M::psm_t& l = M::m_psm[like];
        e.uploadImage = upload;
        e.downloadImage = l.downloadImage;
        e.unpackTexture = l.unpackTexture;
        e.unpackTextureIndices = l.unpackTextureIndices;
        e.unpackTextureBlock = l.unpackTextureBlock;
        e.unpackTextureBlockIndices = l.unpackTextureBlockIndices;
    };
    share(PSMCT16S, PSMCT16, upload_image<16>);
    share(PSMZ32, PSMCT32, upload_image<32>);
    share(PSMZ24, PSMCT24, upload_image_partial<24>);
    share(PSMZ16, PSMCT16, upload_image<16>);
    share(PSMZ16S, PSMCT16, upload_image<16>);
    // PS24 has its own colour kernel only; its uploads stay with the per-pixel writer.
    M::m_psm[PSGPU24].uploadImage = M::UploadPixels;
    M::m_psm[PSGPU24].unpackTexture = unpack_texture_ps24;
    if (slow_gather) {
        M::m_psm[PSMT8].unpackTexture = unpack_rect<unpack_block8<false>, 16, 16, 4>;
        M::m_psm[PSMT8].unpackTextureBlock = unpack_block8<false>;
    }
}

} // namespace GS_KERNELS_NS
