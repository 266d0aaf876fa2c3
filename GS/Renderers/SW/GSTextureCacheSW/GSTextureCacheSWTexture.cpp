// One cached texture: which blocks are converted, and their conversion into the linear buffer.
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSPng.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

u32 field(u64 v, int shift, int bits) { return static_cast<u32>(v >> shift) & ((1u << bits) - 1); }

} // namespace

GSTextureCacheSW::Texture::Texture(GSLocalMemory& mem, u32 tw0, u64 tex0, u64 texa) : m_mem(mem) {
    Reset(tw0, tex0, texa);
}

void GSTextureCacheSW::Texture::Reset(u32 tw0, u64 tex0, u64 texa) {
    if (m_buff && ((m_TEX0 ^ tex0) & (0xFFull << 26)) != 0) m_buff.reset();
    m_TEX0 = tex0;
    m_TEXA = texa;
    m_age = 0;
    m_complete = false;
    m_p2t = nullptr;
    const u32 psm = this->psm(), tw = field(tex0, 26, 4), th = field(tex0, 30, 4), tbw = field(tex0, 14, 6);
    const bool indexed = GSLocalMemory::m_psm[psm].paletteSize != 0;
    // A width asked for by the caller wins. Otherwise short rows are widened: an indexed texture
    // with TW 4 gets 1 << 5 = 32 texels a row, so the pitch can exceed the texture's width.
    m_tw = tw0 != 0 ? tw0 : std::max<u32>(tw, indexed ? 5 : 3);
    m_valid.fill(0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    // Has to follow the same rule as word_bits in the cache, since InvalidatePages ANDs the two
    // masks.
    m_stored_bits = e.unitBits == 32 && e.bitsPerPixel == 32 ? e.storedBitsMask : 0xFFFFFFFFu;
    m_pages = GSPageRange(field(tex0, 0, 14), tbw, psm, {0, 0, 1 << tw, 1 << th});
    // A texture larger than its buffer row meets the same block at several texel positions, so one
    // bit per block number could not tell which of them are converted. With TBW 1 the
    // 128-texel-wide pages get a row step of 0 in Update, so height repeats too: PSMT8 beyond 64
    // rows, PSMT4 beyond 128.
    if (tbw <= 1 && psm == PSMT4) m_repeating = tw >= 8 || th >= 8;
    else if (tbw <= 1 && psm == PSMT8) m_repeating = tw >= 8 || th > 6;
    else m_repeating = ((tbw * 64) >> tw) == 0;
    if (m_repeating) m_p2t = &m_mem.GetTexturePages(tex0);
}

// Rounds the rectangle out to whole blocks and converts those whose bit in m_valid is clear.
// InvalidatePages clears m_complete along with the bits, or the early return would keep stale
// texels.
bool GSTextureCacheSW::Texture::Update(const GSVector4i& rect, double* unswizzled) {
    if (m_complete) return true;
    const u32 psm = this->psm();
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    const int tw = 1 << field(m_TEX0, 26, 4), th = 1 << field(m_TEX0, 30, 4);
    const int full_w = std::max(tw, bw), full_h = std::max(th, bh);
    const bool indexed = e.paletteSize != 0;
    const int shift = indexed ? 0 : 2;
    // With 16-texel blocks, left 20 and right 35 become 16 and 48.
    GSVector4i r{rect.left / bw * bw, rect.top / bh * bh, (rect.right + bw - 1) / bw * bw,
                 (rect.bottom + bh - 1) / bh * bh};
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, full_w), std::min(r.bottom, full_h)};
    // Set ahead of the loop, which will then cover the full texture; a failed allocation takes it
    // back.
    if (r == GSVector4i{0, 0, full_w, full_h}) m_complete = true;
    const size_t pitch = static_cast<size_t>(1u << m_tw) << shift;
    if (!m_buff) {
        const size_t bytes = 4 * static_cast<size_t>(full_h) * pitch;
        u8* p = new (std::align_val_t(32), std::nothrow) u8[bytes];
        if (!p) {
            m_complete = false;
            return false;
        }
        std::memset(p, 0, bytes);
        m_buff.reset(p);
    }
    const u32 tbp = field(m_TEX0, 0, 14), tbw = field(m_TEX0, 14, 6);
    const u32 per_row = e.pageSize[0] >> e.blockShiftX, per_col = e.pageSize[1] >> e.blockShiftY;
    // Blocks from one row of pages to the next: TBW 10 gives 10 * 32 = 320 with 64-texel pages and
    // 5 * 32 = 160 with 128-texel ones.
    const u32 row_step = (tbw >> (e.pageShiftX - 6)) * 32;
    u64 converted = 0;
    // Whole blocks through the format's block kernel (indices for the palette formats). PS24's block slot is
    // the 32-bit one, narrower than its blocks: it goes texel by texel.
    const bool by_block = psm != PSGPU24;
    for (int y = r.top / bh; y < r.bottom / bh; ++y) {
        const u32 row_base = tbp + (static_cast<u32>(y) / per_col) * row_step;
        for (int x = r.left / bw; x < r.right / bw; ++x) {
            // The mask wraps a texture that runs past the end of local memory back to its start.
            const u32 block = (row_base + (static_cast<u32>(x) / per_row) * 32 + e.blockOrder[y & 7][x & 7]) & 0x3FFF;
            // A repeating texture numbers its bits by position, 128 blocks to a row: y 2, x 5 is
            // bit 261, which is bit 5 of word 8.
            const u32 bit = m_repeating ? static_cast<u32>(y) * 128 + static_cast<u32>(x) : block;
            u32& word = m_valid[(bit >> 5) & 511];
            if (word & (1u << (bit & 31))) continue;
            word |= 1u << (bit & 31);
            ++converted;
            u8* dst = m_buff.get() + static_cast<size_t>(y * bh) * pitch + (static_cast<size_t>(x * bw) << shift);
            if (by_block) {
                // The block kernels take the number with the depth formats' XOR in it, as the address has it.
                const u32 unit = GSLocalMemory::PixelAddress(psm, (x * bw) & 2047, y * bh, tbp, tbw);
                e.unpackTextureBlockIndices(m_mem, unit / e.unitsPerBlock, dst, static_cast<int>(pitch), m_TEXA);
                continue;
            }
            for (int j = 0; j < bh; ++j) {
                const int py = y * bh + j;
                for (int i = 0; i < bw; ++i) {
                    const int px = (x * bw + i) & 2047;
                    reinterpret_cast<u32*>(dst + static_cast<size_t>(j) * pitch)[i] = e.readTexel(m_mem, px, py, m_TEX0, m_TEXA);
                }
            }
        }
    }
    // Three newly converted 8x8 blocks of 4-byte texels add 8 * 8 * 3 * 4 = 768.
    if (unswizzled && converted)
        *unswizzled += static_cast<double>((static_cast<u64>(bw) * static_cast<u64>(bh) * converted) << shift);
    return true;
}

bool GSTextureCacheSW::Texture::Save(const std::string& path) const {
    if (!m_buff) return false;
    const int w = 1 << field(m_TEX0, 26, 4), h = 1 << field(m_TEX0, 30, 4);
    const int format = GSConfig.SaveAlpha ? GSPng::RGB_A_PNG : GSPng::RGB_PNG;
    const size_t pitch = size_t(1) << m_tw;
    if (GSLocalMemory::m_psm[psm()].paletteSize == 0)
        return GSPng::Save(format, path, m_buff.get(), w, h, static_cast<int>(pitch * 4), GSConfig.png_compression_level,
                           false);
    // Indices take their colours from what the CLUT table holds at the time of the save, which
    // need not be what a draw used.
    const u32* clut = m_mem.clut().Table32();
    std::vector<u32> rgba(static_cast<size_t>(w) * h);
    // Rows lie pitch texels apart in the buffer but are packed at w in the image.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgba[static_cast<size_t>(y) * w + x] = clut[m_buff[y * pitch + x]];
    return GSPng::Save(format, path, reinterpret_cast<const u8*>(rgba.data()), w, h, w * 4,
                       GSConfig.png_compression_level, false);
}
