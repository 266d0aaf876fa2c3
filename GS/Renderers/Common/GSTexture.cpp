/*
 * Counts pitches, row lengths and buffer sizes in blocks, so that plain and block-compressed
 * formats share the same formulas, and writes a texture out as a PNG. The static helpers look up a
 * format and the members apply them to the object's own. Saving needs the global device: depth is
 * first stretched into a colour target, and the pixels then pass through a download texture to the
 * encoder.
 */
#include "GS/Renderers/Common/GSTexture.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSUtil/GSPng.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "common/Assertions.h"
#include "common/Console.h"

#include <memory>

namespace {

// Indexed by the numeric value of Format, so the order must follow that enum: entry 11 is BC1,
// with 8 bytes per block.
constexpr u8 kBytesPerBlock[15] = {1, 4, 4, 8, 8, 4, 4, 1, 2, 4, 4, 8, 16, 16, 16};

// Rounds up, so a partly covered block counts whole: 5 texels need 2 blocks.
u32 blocks(u32 texels, u32 block) { return block == 4 ? (texels + 3) / 4 : texels; }
// Works only when a is a power of two: 40 aligned to 32 is 71 with the low five bits cleared, 64.
u32 align_up(u32 x, u32 a) { return (x + a - 1) & ~(a - 1); }

} // namespace

u32 GSTexture::GetCompressedBytesPerBlock(Format format) {
    const u32 f = static_cast<u32>(format);
    if (f >= 15) {
        ReportAssertionFailure("GS/Renderers/Common/GSTexture", __LINE__, "GetCompressedBytesPerBlock",
                               "Invalid texture format");
        // Not zero, since GetRowLengthForPitchOfFormat divides by the result.
        return 1;
    }
    return kBytesPerBlock[f];
}

u32 GSTexture::GetCompressedBlockSize(Format format) {
    // Relies on the BC formats being contiguous in the enum.
    return format >= Format::BC1 && format <= Format::BC7 ? 4 : 1;
}

u32 GSTexture::GetRowLengthForPitchOfFormat(Format format, u32 pitch) {
    const u32 b = GetCompressedBytesPerBlock(format);
    // From bytes to texels: a BC1 pitch of 24 is 3 blocks, so 12 texels.
    return (pitch + b - 1) / b * GetCompressedBlockSize(format);
}

u32 GSTexture::GetUploadPitch(u32 width) const {
    return GetCompressedBytesPerBlock() * blocks(width, GetCompressedBlockSize());
}

u32 GSTexture::GetUploadSize(u32 height, u32 pitch) const { return blocks(height, GetCompressedBlockSize()) * pitch; }

void GSTexture::GenerateMipmapsIfNeeded() {
    if (!m_needs_mipmaps || m_levels < 2 || IsCompressedFormat()) return;
    // Later calls return early until something sets the flag again.
    m_needs_mipmaps = false;
    GenerateMipmap();
}

bool GSTexture::Save(const std::string& path) {
    if (m_format == Format::DepthStencil || m_format == Format::DepthColor) {
        GSTexture* rt = g_gs_device ? g_gs_device->CreateRenderTarget(m_width, m_height, Format::Color, false) : nullptr;
        if (!rt) {
            LogError("Failed to allocate %dx%d texture for depth conversion", m_width, m_height);
            return false;
        }
        g_gs_device->StretchRect(this, GSVector4(0, 0, 1, 1), rt, GSVector4(0, 0, m_width, m_height),
                                 ShaderConvert::DEPTH_COPY, false);
        // The target was requested as Format::Color, so the nested call takes the colour path and
        // goes no deeper. The target is recycled whether or not it succeeds.
        const bool ok = rt->Save(path);
        g_gs_device->Recycle(rt);
        return ok;
    }
    int code;
    if (m_format == Format::Color) code = GSConfig.SaveAlpha ? GSPng::RGB_A_PNG : GSPng::RGB_PNG;
    else if (m_format == Format::UNorm8) code = GSPng::R8I_PNG;
    else {
        LogError("Format %d not saved to image", static_cast<int>(m_format));
        return false;
    }
    std::unique_ptr<GSDownloadTexture> dl(g_gs_device ? g_gs_device->CreateDownloadTexture(m_width, m_height, m_format)
                                                      : nullptr);
    const GSVector4i rc{0, 0, m_width, m_height};
    if (dl) {
        dl->CopyFromTexture(rc, this, rc, 0, true);
        dl->Flush();
    }
    // A missing device or a failed allocation also ends here, as dl is then null.
    if (!dl || !dl->Map(rc)) {
        LogError("(GSTexture) DownloadTexture() failed.");
        return false;
    }
    return GSPng::Save(code, path, dl->GetMapPointer(), m_width, m_height, static_cast<int>(dl->GetMapPitch()),
                       GSConfig.png_compression_level, false);
}

// The pitch is aligned before it is multiplied by the block rows: 10x10 BC1 aligned to 32 is 24
// bytes, padded to 32, times 3 rows, 96.
u32 GSDownloadTexture::GetBufferSize(u32 width, u32 height, GSTexture::Format format, u32 pitch_align) {
    const u32 bs = GSTexture::GetCompressedBlockSize(format);
    return align_up(GSTexture::GetCompressedBytesPerBlock(format) * blocks(width, bs), pitch_align) * blocks(height, bs);
}

u32 GSDownloadTexture::GetTransferPitch(u32 width, u32 pitch_align) const {
    return align_up(GSTexture::GetCompressedBytesPerBlock(m_format) * blocks(width, GSTexture::GetCompressedBlockSize(m_format)),
                    pitch_align);
}

// Uses m_current_pitch, so that must be set first. copy_size is the bytes of one row, not of the
// whole rectangle: 16x4 Color texels at (8, 2) with a pitch of 256 give offset 544, size 64 and 4
// rows.
void GSDownloadTexture::GetTransferSize(const GSVector4i& rc, u32* copy_offset, u32* copy_size, u32* copy_rows) const {
    const u32 bs = GSTexture::GetCompressedBlockSize(m_format);
    const u32 b = GSTexture::GetCompressedBytesPerBlock(m_format);
    *copy_offset = blocks(static_cast<u32>(rc.top), bs) * m_current_pitch + b * blocks(static_cast<u32>(rc.left), bs);
    *copy_size = b * blocks(static_cast<u32>(rc.width()), bs);
    *copy_rows = blocks(static_cast<u32>(rc.height()), bs);
}
