/*
 * Answers each query from a public field that a test can set beforehand, and records what it is
 * asked to do in other fields that can be read afterwards. Nothing is drawn here: shuffle moves
 * and unswizzled bytes pile up across calls, while only the latest origin shift is kept. That
 * shift also rewrites the frame and zbuf values, so later queries see the moved pages.
 */
#pragma once
// The hardware renderer's answers to the texture cache, as plain settable values over a real local memory,
// until the renderer itself gives them.

#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRenderer.h"

#include <algorithm>
#include <array>
#include <optional>

class TcTestRenderer final : public GSTextureCacheRenderer {
public:
    explicit TcTestRenderer(GSDevice& dev) : m_dev(dev) {}

    GSDevice& Device() override { return m_dev; }
    GSLocalMemory& Memory() override { return m_mem; }
    float GetUpscaleMultiplier() override { return upscale; }
    float GetTextureScaleFactor() override { return upscale; }
    float GetHalfPixelOffsetValue() override { return half_pixel_offset; }
    u64 DrawCount() override { return draw_count; }
    std::vector<GSTransferLogEntry>& TransferRecords() override { return transfers; }
    // Levels outside 1 to 6 take the nearest end, so level 0 reads slot 1 and slot 0 is never
    // returned.
    u64 Tex0ForMipLevel(int level) override { return mip_tex0[std::clamp(level, 1, 6)]; }
    u64 DrawFrame() override { return frame; }
    u64 DrawZbuf() override { return zbuf; }
    bool DrawWritesBufferAt(u32 base, bool) override {
        // An empty optional matches no base, which keeps base 0 usable as a real value.
        return texture_written_base && *texture_written_base == base;
    }
    bool DrawWritesTextureChannels() override { return writes_texture_channels; }
    bool CanUseTargetAsIndexed(u64, const GSTexture*) override { return target_as_indexed; }
    int ShiftDrawOrigin(int frame_page_delta, int depth_page_delta, int x, int y) override {
        rebased = {frame_page_delta, depth_page_delta, x, y};
        // Only the low nine bits move, wrapping within themselves: page 0 with a delta of -1
        // becomes 0x1FF, and the higher bits stay as they were.
        frame = (frame & ~u64{0x1FF}) | ((frame + static_cast<u64>(frame_page_delta)) & 0x1FF);
        zbuf = (zbuf & ~u64{0x1FF}) | ((zbuf + static_cast<u64>(depth_page_delta)) & 0x1FF);
        return y;
    }
    GSTexture* GpuClut() override { return gpu_clut; }
    void TargetTextureRead(const GSTexture*, s64) override {}
    bool DrawChannelShuffle(GSTexture*, float, const std::vector<GSChannelMove>& moves) override {
        shuffles.insert(shuffles.end(), moves.begin(), moves.end());
        return true;
    }
    u8 RendererCode() override { return renderer_code; }
    void AddUnswizzled(double bytes) override { unswizzled += bytes; }

    float upscale = 1.0f;
    float half_pixel_offset = 0.0f;
    u64 draw_count = 0;
    std::vector<GSTransferLogEntry> transfers;
    u8 renderer_code = 14;
    std::array<u64, 7> mip_tex0{};
    u64 frame = 0, zbuf = 0;
    std::optional<u32> texture_written_base;
    bool writes_texture_channels = false;
    bool target_as_indexed = false;
    std::optional<std::array<int, 4>> rebased;
    GSTexture* gpu_clut = nullptr;
    std::vector<GSChannelMove> shuffles;
    double unswizzled = 0;

private:
    // Held by reference, so the device must outlive this object.
    GSDevice& m_dev;
    GSLocalMemory m_mem;
};
