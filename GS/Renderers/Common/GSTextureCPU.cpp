/*
 * Implements textures and read-backs in ordinary memory, where each transfer is a row-by-row
 * memcpy done at once. A texture is one zeroed block with a single stored level, and writing
 * through Update or Map marks it Dirty. A read-back clips the copy to both surfaces, and mapping
 * then only exposes its buffer.
 */
#include "GS/Renderers/Common/GSDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

GSTextureCPU::GSTextureCPU(u8 type, int width, int height, int levels, Format format) {
    m_type = type;
    m_width = width;
    m_height = height;
    m_levels = levels;
    m_format = format;
    // Needs m_format, set just above, as GetUploadPitch reads it.
    m_pitch = static_cast<int>(GetUploadPitch(static_cast<u32>(width)));
    // With a pitch of 1 GetUploadSize returns the block rows; multiplying as size_t keeps large
    // sizes from wrapping at 32 bits.
    m_size = static_cast<size_t>(m_pitch) * GetUploadSize(static_cast<u32>(height), 1);
    // At least one byte is requested because calloc may return null for zero, which would look
    // like running out of memory.
    m_pixels.reset(static_cast<u8*>(std::calloc(std::max<size_t>(m_size, 1), 1)));
    if (!m_pixels) throw std::bad_alloc();
}

// The pixels come from calloc, so they must be released with free and not delete.
void GSTextureCPU::FreePixels::operator()(u8* p) const { std::free(p); }

bool GSTextureCPU::Update(const GSVector4i& r, const void* data, int pitch, int level) {
    // A rectangle reaching outside is refused whole, not clipped, and an empty one also returns
    // false.
    if (level != 0 || r.left < 0 || r.top < 0 || r.right > m_width || r.bottom > m_height || r.empty()) return false;
    const u32 bpp = GetCompressedBytesPerBlock();
    const size_t row = static_cast<size_t>(r.width()) * bpp;
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(m_pixels.get() + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(r.left) * bpp,
                    static_cast<const u8*>(data) + static_cast<size_t>(y - r.top) * pitch, row);
    m_state = State::Dirty;
    return true;
}

bool GSTextureCPU::Map(u8*& bits, int& pitch, const GSVector4i* r, int level) {
    if (level != 0) return false;
    const int x = r ? r->left : 0, y = r ? r->top : 0;
    // Points straight into the pixels, so writes take effect without Unmap. For Color, 10 texels
    // wide, (2, 3) lies at 3 * 40 + 8 = 128.
    bits = m_pixels.get() + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(x) * GetCompressedBytesPerBlock();
    pitch = m_pitch;
    m_state = State::Dirty;
    return true;
}

void GSTextureCPU::Fill(u32 colour) {
    if (GetCompressedBytesPerBlock() != 4) {
        // Other texel sizes get the low byte of the colour everywhere: 0x11223344 fills UNorm8
        // with 0x44.
        std::fill_n(m_pixels.get(), m_size, static_cast<u8>(colour));
        return;
    }
    for (int y = 0; y < m_height; ++y) std::fill_n(Row32(y), m_width, colour);
}

GSDownloadTextureCPU::GSDownloadTextureCPU(u32 width, u32 height, GSTexture::Format format)
    : GSDownloadTexture(width, height, format), m_pitch(GetTransferPitch(width, 32)) {
    // The same alignment of 32 as m_pitch, so the rows fill the buffer exactly.
    m_buffer.assign(GetBufferSize(width, height, format, 32), 0);
}

void GSDownloadTextureCPU::CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                                           bool) {
    auto* t = dynamic_cast<GSTextureCPU*>(stex);
    if (!t || src_level != 0 || t->GetFormat() != m_format) return;
    const u32 bpp = GSTexture::GetCompressedBytesPerBlock(m_format);
    // The smallest limit wins: 16 texels asked from x = 60 of a 64-wide texture copy 4. Negative
    // origins are rejected below, not clipped.
    const int w = std::min({src.width(), drc.width(), t->GetWidth() - src.left, static_cast<int>(m_width) - drc.left});
    const int h = std::min({src.height(), drc.height(), t->GetHeight() - src.top, static_cast<int>(m_height) - drc.top});
    if (w <= 0 || h <= 0 || src.left < 0 || src.top < 0 || drc.left < 0 || drc.top < 0) return;
    for (int y = 0; y < h; ++y)
        std::memcpy(m_buffer.data() + static_cast<size_t>(drc.top + y) * m_pitch + static_cast<size_t>(drc.left) * bpp,
                    t->Data() + static_cast<size_t>(src.top + y) * t->Pitch() + static_cast<size_t>(src.left) * bpp,
                    static_cast<size_t>(w) * bpp);
    m_needs_flush = true;
}

// Ignores the rectangle: the pointer is the start of the buffer, so a caller adds the offset of
// its own area.
bool GSDownloadTextureCPU::Map(const GSVector4i&) {
    m_map_pointer = m_buffer.data();
    m_current_pitch = m_pitch;
    return true;
}
