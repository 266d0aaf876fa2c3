/*
 * Owns the GS local memory and turns pixel coordinates of each storage format into places in it.
 * Per-format facts and function pointers sit in the static table m_psm, which the constructor
 * fills and InitPsmFunctions then equips with the kernels of one instruction set. On top of that
 * are block and page arithmetic for rectangles, image transfers that resume across calls, and
 * texture reads that use the block kernels where alignment allows and single texels elsewhere. As
 * the table is static, constructing another GSLocalMemory sets the kernels for every instance.
 */
#include "GS/GSLocalMemory/GSLocalMemory.h"

#include "GS/GSLocalMemory/GSLocalMemoryKernels.h"
#include "GS/GSLocalMemory/GSWrappedMemory.h"
#include "common/Assertions.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

void fill_psm_table();

namespace {
// The build whose kernels the shared table holds.
std::atomic<u32> g_kernel_build{0};
std::atomic<bool> g_kernel_slow_gather{false};
} // namespace

GSLocalMemory::DownloadImage GSLocalMemory::downloadImageAny = GSLocalMemory::DownloadPixels;

// Build 0 is SSE4, 1 is AVX, and 2 or anything above it is AVX2.
void GSLocalMemory::InitPsmFunctions(u32 build, bool slow_gather) {
    g_kernel_build = std::min<u32>(build, 2);
    g_kernel_slow_gather = slow_gather;
    switch (g_kernel_build) {
    case 0: gs_kernels_sse4::InstallKernels(slow_gather); break;
    case 1: gs_kernels_avx::InstallKernels(slow_gather); break;
    default: {
        if (!slow_gather) {
            gs_kernels_avx2::InstallKernels(false);
            break;
        }
        // Slow gathers: P_8H keeps the 128-bit AVX build's texture kernels.
        gs_kernels_avx::InstallKernels(true);
        // Copied before the AVX2 install replaces the entry. Only the two unpack functions are put
        // back afterwards; the other fields of the entry stay as the AVX2 install left them.
        const psm_t p8h = m_psm[PSMT8H];
        gs_kernels_avx2::InstallKernels(true);
        m_psm[PSMT8H].unpackTexture = p8h.unpackTexture;
        m_psm[PSMT8H].unpackTextureBlock = p8h.unpackTextureBlock;
        break;
    }
    }
}

u32 GSLocalMemory::KernelBuild() { return g_kernel_build; }
bool GSLocalMemory::KernelSlowGather() { return g_kernel_slow_gather; }

GSLocalMemory::GSLocalMemory(u32 kernel_build, bool slow_gather) {
    m_clut = std::make_unique<GSClut>(this);
    m_vm8 = static_cast<u8*>(GSAllocateWrappedMemory(kSize, kMirrors));
    if (!m_vm8) {
        ReportAssertionFailure("GS/GSLocalMemory", __LINE__, "GSLocalMemory", "Failed to allocate GS memory storage.");
        // The destructor does not run when a constructor throws. That is harmless here with
        // nothing allocated, but a throw added further down would leak the memory.
        throw std::bad_alloc();
    }
    std::memset(m_vm8, 0, kSize);
    // The table is filled first, and the kernels are then installed into its entries.
    fill_psm_table();
    InitPsmFunctions(kernel_build, slow_gather);
}

GSLocalMemory::~GSLocalMemory() { GSFreeWrappedMemory(m_vm8, kSize, kMirrors); }

// The result counts units of the format's unitBits, not bytes. It adds the start of the page row,
// the offset of the line within its page and the offset of the column, wraps at the end of memory,
// and applies unitXor last.
u32 GSLocalMemory::PixelAddress(u32 psm, int x, int y, u32 bp, u32 bw) {
    const psm_t& e = m_psm[psm & 63];
    const u32 units_mask = (kSize * 8 / e.unitBits) - 1;
    // bw counts 64 pixels, so a format with pages 128 wide has half as many pages per row: 10
    // gives 5. A bw of 1 gives 0 there, and all page rows then fall on the same pages.
    const u32 pages_per_row = bw >> (e.pageShiftX - 6);
    const u32 uy = static_cast<u32>(y);
    const u32 page_row = ((uy >> e.pageShiftY) * pages_per_row) & 0x1FF;
    const u32 base = (bp * e.unitsPerBlock + page_row * e.unitsPerBlock * 32) & units_mask;
    const u32 a = base + e.rowOffsets[uy & e.pageSizeMask[1]] +
                  static_cast<u32>(e.columnOffsets[uy & e.columnTableMask][static_cast<u32>(x) & 4095]);
    return (a & units_mask) ^ e.unitXor;
}

// Shifting by five less than the page shift and clearing the low five bits gives the page number
// times 32, the blocks in a page: with pages 64 wide, x = 130 gives 65, then 64, which is two
// pages. The sum may pass 0x3FFF, so callers mask it.
static u32 block_of(u32 bp, u32 bw, const GSLocalMemory::psm_t& e, int x, int y) {
    const u32 ux = static_cast<u32>(x), uy = static_cast<u32>(y);
    return (bp + ((ux >> (e.pageShiftX - 5)) & 0x3FE0) +
            ((uy >> (e.pageShiftY - 5)) & 0x3FE0) * (bw >> (e.pageShiftX - 6)) +
            e.blockOrder[(uy >> e.blockShiftY) & 7][(ux >> e.blockShiftX) & 7]) ^
           e.blockXor;
}

u32 GSLocalMemory::GetStartBlockAddress(u32 bp, u32 bw, u32 psm, const GSVector4i& r) {
    const psm_t& e = m_psm[psm & 63];
    const u32 b = block_of(bp, bw, e, r.left, r.top);
    const bool aligned = (r.left & e.pageSizeMask[0]) == 0 && (r.top & e.pageSizeMask[1]) == 0;
    // On a page corner the result drops to the page's first block, because blockXor can put a
    // block other than the lowest in that corner.
    return aligned ? (b & 0x3FE0) : (b & 0x3FFF);
}

u32 GSLocalMemory::GetEndBlockAddress(u32 bp, u32 bw, u32 psm, const GSVector4i& r) {
    const psm_t& e = m_psm[psm & 63];
    // right and bottom are exclusive, so the last pixel inside the rectangle is the one looked up.
    u32 b = block_of(bp, bw, e, r.right - 1, r.bottom - 1) & 0x3FFF;
    if ((r.right & e.pageSizeMask[0]) == 0 && (r.bottom & e.pageSizeMask[1]) == 0) b = ((b + 31) & ~31u) - 1;
    return b;
}

u32 GSLocalMemory::GetEndBlockAddressPageRounded(u32 bp, u32 bw, u32 psm, const GSVector4i& r) {
    const u32 end = GetEndBlockAddress(bp, bw, psm, r);
    // An end below bp has wrapped round memory; adding 0x4000 puts it back above the start, so bp
    // 0x3FF0 with end 0x000F gives 0x400F.
    return end < bp ? end + 0x4000 : end;
}

// Gives each edge four bits, from left in the lowest to bottom in the highest, so a rectangle with
// only left and top on page borders returns 0xFF and a fully aligned one 0xFFFF.
u32 GSLocalMemory::IsPageAlignedMask(u32 psm, const GSVector4i& r) {
    const psm_t& e = m_psm[psm & 63];
    u32 mask = 0;
    if ((r.left & e.pageSizeMask[0]) == 0) mask |= 0xF;
    if ((r.top & e.pageSizeMask[1]) == 0) mask |= 0xF0;
    if ((r.right & e.pageSizeMask[0]) == 0) mask |= 0xF00;
    if ((r.bottom & e.pageSizeMask[1]) == 0) mask |= 0xF000;
    return mask;
}

bool GSLocalMemory::IsPageAligned(u32 psm, const GSVector4i& r) { return IsPageAlignedMask(psm, r) == 0xFFFF; }

// Finds where the page at bp_b lies in a buffer that starts at bp_a. For 0 and 224 with three
// pages per row, page 7 is column 1 of row 2; with 64x32 pages that is (64,64) to (128,96). bp_b
// must not be below bp_a, as the difference is unsigned.
GSVector4i GSLocalMemory::GetPageRect(u32 bp_a, u32 bp_b, u32 width_in_pages, u32 psm) {
    const psm_t& e = m_psm[psm & 63];
    const int n = static_cast<int>((bp_b - bp_a) / 32);
    // A width of 0 is taken as one page, which keeps the division below from dividing by zero.
    const int w = static_cast<int>(std::max(width_in_pages, 1u));
    const int pw = static_cast<int>(e.pageSize[0]), ph = static_cast<int>(e.pageSize[1]);
    const int x = (n % w) * pw, y = (n / w) * ph;
    return {x, y, x + pw, y + ph};
}

bool GSLocalMemory::PageRangesOverlap(u32 bp1, u32 bw1, u32 psm1, const GSVector4i& r1, u32 bp2, u32 bw2, u32 psm2,
                                      const GSVector4i& r2) {
    // Both ranges are widened to whole pages with an exclusive end, so two areas in different
    // blocks of one page count as overlapping.
    u32 s1 = GetStartBlockAddress(bp1, bw1, psm1, r1) & ~31u;
    u32 e1 = (GetEndBlockAddressPageRounded(bp1, bw1, psm1, r1) & ~31u) + 32;
    u32 s2 = GetStartBlockAddress(bp2, bw2, psm2, r2) & ~31u;
    u32 e2 = (GetEndBlockAddressPageRounded(bp2, bw2, psm2, r2) & ~31u) + 32;
    // When one range runs past the end of memory and the other lies wholly below it, the lower one
    // is moved up by the memory size. Pages 0x3FE0 to 0x4020 against 0 to 0x20 becomes a test
    // against 0x4000 to 0x4020, which overlaps.
    if (e1 <= s2 && e2 > 0x4000) {
        s1 += 0x4000;
        e1 += 0x4000;
    } else if (e1 > 0x4000 && e2 <= s1) {
        s2 += 0x4000;
        e2 += 0x4000;
    }
    return s2 < e1 && s1 < e2;
}

namespace {

struct TransferRegs {
    u32 bp, bw, psm, sx, w;
};

// Host pixels are packed at the format's texel width; 4-bit pixels low nibble first.
template <u32 Bits> u32 take_pixel(const u8* src, size_t bit) {
    // Copied with memcpy because the source need not be aligned to four bytes.
    if constexpr (Bits == 32) { u32 v; std::memcpy(&v, src + bit / 8, 4); return v; }
    else if constexpr (Bits == 24) return src[bit / 8] | src[bit / 8 + 1] << 8 | src[bit / 8 + 2] << 16;
    else if constexpr (Bits == 16) return src[bit / 8] | src[bit / 8 + 1] << 8;
    else if constexpr (Bits == 8) return src[bit / 8];
    else return (src[bit / 8] >> (bit & 4)) & 15;
}
// The 4-bit case reads the byte back first, so that the neighbouring pixel in its other nibble
// survives.
template <u32 Bits> void put_pixel(u8* dst, size_t bit, u32 v) {
    if constexpr (Bits == 32) std::memcpy(dst + bit / 8, &v, 4);
    else if constexpr (Bits == 24) { dst[bit / 8] = u8(v); dst[bit / 8 + 1] = u8(v >> 8); dst[bit / 8 + 2] = u8(v >> 16); }
    else if constexpr (Bits == 16) { dst[bit / 8] = u8(v); dst[bit / 8 + 1] = u8(v >> 8); }
    else if constexpr (Bits == 8) dst[bit / 8] = u8(v);
    else dst[bit / 8] = u8((dst[bit / 8] & ~(15 << (bit & 4))) | ((v & 15) << (bit & 4)));
}

// x and y belong to the caller and are moved along, so a transfer split over several calls resumes
// in the middle of a row. No height is checked: rows go on for as long as there is data, and the
// caller has to limit len.
template <u32 Bits>
size_t write_pixels(GSLocalMemory& m, const GSLocalMemory::psm_t& e, int& x, int& y, const u8* src, size_t len,
                    const TransferRegs& t) {
    const size_t pixels = len * 8 / Bits;
    const int end_x = static_cast<int>(t.sx + t.w);
    for (size_t i = 0; i < pixels; ++i) {
        // x itself runs on unmasked for the comparison with end_x; only the column used for the
        // access wraps at 2048.
        e.writePixel(m, x & 2047, y, take_pixel<Bits>(src, i * Bits), t.bp, t.bw);
        if (++x >= end_x) {
            x = static_cast<int>(t.sx);
            ++y;
        }
    }
    // Returns the bytes used, which can be fewer than len: 10 bytes of 24-bit pixels make 3 pixels
    // and return 9, so the last byte must be offered again with the data that follows.
    return (pixels * Bits + 7) / 8;
}

template <u32 Bits>
void read_pixels(const GSLocalMemory& m, const GSLocalMemory::psm_t& e, int& x, int& y, u8* dst, size_t len,
                 const TransferRegs& t) {
    // Bytes at the end of dst too few for a whole pixel are left as they were.
    const size_t pixels = len * 8 / Bits;
    const int end_x = static_cast<int>(t.sx + t.w);
    for (size_t i = 0; i < pixels; ++i) {
        put_pixel<Bits>(dst, i * Bits, e.readPixel(m, x & 2047, y, t.bp, t.bw));
        if (++x >= end_x) {
            x = static_cast<int>(t.sx);
            ++y;
        }
    }
}

} // namespace

// The destination format, bits 56-61 of blt, picks the upload function.
size_t GSLocalMemory::WriteImage(int& x, int& y, const u8* src, size_t len, u64 blt, u64 pos, u64 reg) {
    return m_psm[(blt >> 56) & 0x3F].uploadImage(*this, x, y, src, len, blt, pos, reg);
}

size_t GSLocalMemory::UploadPixels(GSLocalMemory& m, int& x, int& y, const u8* src, size_t len, u64 blt, u64 pos,
                                   u64 reg) {
    // The destination fields are in the upper half of blt and pos. The start column from pos is
    // only where each row returns to, so x and y must already stand at the start of the transfer.
    const TransferRegs t{static_cast<u32>(blt >> 32) & 0x3FFF, static_cast<u32>(blt >> 48) & 0x3F,
                         static_cast<u32>(blt >> 56) & 0x3F, static_cast<u32>(pos >> 32) & 0x7FF,
                         static_cast<u32>(reg) & 0xFFF};
    // PS24 and the codes of no format take no pixels: their bytes are dropped, the position stays.
    if (t.w == 0 || !IsTransferFormat(t.psm)) return len;
    const psm_t& e = m_psm[t.psm];
    switch (e.texelBits) {
    case 32: return write_pixels<32>(m, e, x, y, src, len, t);
    case 24: return write_pixels<24>(m, e, x, y, src, len, t);
    case 16: return write_pixels<16>(m, e, x, y, src, len, t);
    case 8: return write_pixels<8>(m, e, x, y, src, len, t);
    default: return write_pixels<4>(m, e, x, y, src, len, t);
    }
}

void GSLocalMemory::ReadImage(int& x, int& y, u8* dst, size_t len, u64 blt, u64 pos, u64 reg) const {
    // Nothing is written to dst for a zero width, an empty buffer or a format code above 58, which
    // is PSMZ16S, the highest one.
    if ((reg & 0xFFF) == 0 || len < 1 || ((blt >> 24) & 0x3F) > 58) return;
    m_psm[(blt >> 24) & 0x3F].downloadImage(*this, x, y, dst, len, blt, pos, reg);
}

bool GSLocalMemory::IsTransferFormat(u32 psm) {
    switch (psm) {
    case PSMCT32: case PSMCT24: case PSMCT16: case PSMCT16S: case PSMT8: case PSMT4: case PSMT8H: case PSMT4HL:
    case PSMT4HH: case PSMZ32: case PSMZ24: case PSMZ16: case PSMZ16S: return true;
    default: return false;
    }
}

void GSLocalMemory::DownloadPixels(const GSLocalMemory& m, int& x, int& y, u8* dst, size_t len, u64 blt, u64 pos,
                                   u64 reg) {
    // Mirrors UploadPixels with the source fields, which are in the lower half of blt and pos.
    const TransferRegs t{static_cast<u32>(blt) & 0x3FFF, static_cast<u32>(blt >> 16) & 0x3F,
                         static_cast<u32>(blt >> 24) & 0x3F, static_cast<u32>(pos) & 0x7FF,
                         static_cast<u32>(reg) & 0xFFF};
    if (t.w == 0 || len < 1 || !IsTransferFormat(t.psm)) return;
    const psm_t& e = m_psm[t.psm];
    switch (e.texelBits) {
    case 32: return read_pixels<32>(m, e, x, y, dst, len, t);
    case 24: return read_pixels<24>(m, e, x, y, dst, len, t);
    case 16: return read_pixels<16>(m, e, x, y, dst, len, t);
    case 8: return read_pixels<8>(m, e, x, y, dst, len, t);
    default: return read_pixels<4>(m, e, x, y, dst, len, t);
    }
}

// Texels of part of a rectangle, into the destination laid out for the whole one.
static void read_texels(const GSLocalMemory& m, const GSLocalMemory::psm_t& e, u64 tex0, const GSVector4i& whole,
                        const GSVector4i& part, u8* dst, int pitch, u64 texa) {
    for (int y = part.top; y < part.bottom; ++y) {
        u32* row = reinterpret_cast<u32*>(dst + static_cast<ptrdiff_t>(y - whole.top) * pitch);
        for (int x = part.left; x < part.right; ++x) row[x - whole.left] = e.readTexel(m, x & 2047, y, tex0, texa);
    }
}

// Packs a TEX0 value with only the base, width and format set; the size and palette fields stay
// zero.
static u64 tex0_of(u32 psm, u32 bp, u32 bw) {
    return (bp & 0x3FFF) | static_cast<u64>(bw & 0x3F) << 14 | static_cast<u64>(psm & 63) << 20;
}

void GSLocalMemory::UnpackTexels(const GSLocalMemory& m, u32 psm, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch,
                                 u64 texa) {
    read_texels(m, m_psm[psm & 63], tex0_of(psm, bp, bw), r, r, dst, pitch, texa);
}

// Reads a block-aligned rectangle with the kernel in one call. Otherwise the largest block-aligned
// part inside goes through the kernel and the border is read texel by texel. With 8x8 blocks,
// (4,2)-(20,17) has the inner part (8,8)-(16,16).
void GSLocalMemory::ReadTexture(u32 psm, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch, u64 texa) const {
    const psm_t& e = m_psm[psm & 63];
    const u64 tex0 = tex0_of(psm, bp, bw);
    const int bx = static_cast<int>(e.blockSize[0]), by = static_cast<int>(e.blockSize[1]);
    const bool aligned = r.width() >= bx && r.height() >= by && r.left % bx == 0 && r.top % by == 0 &&
                         r.right % bx == 0 && r.bottom % by == 0;
    if (aligned) return e.unpackTexture(*this, psm & 63, bp, bw, r, dst, pitch, texa);
    // Left and top round up and right and bottom round down, so a rectangle that contains no whole
    // block comes out empty.
    const GSVector4i inner{(r.left + bx - 1) / bx * bx, (r.top + by - 1) / by * by, r.right / bx * bx, r.bottom / by * by};
    // The kernel would start writing at the inner part's first texel, so it is that address, not
    // dst, that has to be on a 16-byte boundary; if it is not, the whole rectangle is read texel
    // by texel.
    const bool inner_aligned = reinterpret_cast<uintptr_t>(dst + (inner.left - r.left) * 4) % 16 == 0;
    if (inner.empty() || !inner_aligned) {
        if (!inner.empty()) std::printf("unaligned memory pointer passed to ReadTexture\n");
        return read_texels(*this, e, tex0, r, r, dst, pitch, texa);
    }
    // The top and bottom strips span the full width and the side strips only the inner height, so
    // no texel is read twice. In the example they are (4,2)-(20,8), (4,8)-(8,16), (16,8)-(20,16)
    // and (4,16)-(20,17).
    read_texels(*this, e, tex0, r, {r.left, r.top, r.right, inner.top}, dst, pitch, texa);
    read_texels(*this, e, tex0, r, {r.left, inner.top, inner.left, inner.bottom}, dst, pitch, texa);
    read_texels(*this, e, tex0, r, {inner.right, inner.top, r.right, inner.bottom}, dst, pitch, texa);
    read_texels(*this, e, tex0, r, {r.left, inner.bottom, r.right, r.bottom}, dst, pitch, texa);
    e.unpackTexture(*this, psm & 63, bp, bw, inner, dst + static_cast<ptrdiff_t>(inner.top - r.top) * pitch + (inner.left - r.left) * 4,
                    pitch, texa);
}
