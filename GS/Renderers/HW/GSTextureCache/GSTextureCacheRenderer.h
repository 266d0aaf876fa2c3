#pragma once
// What the texture cache asks of the hardware renderer that owns it. The renderer answers these from its
// own draw state; until it exists a test renderer answers them, so this is the one seam between the two.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/HW/GSTextureCache/GSHalfPixelMoves.h"
#include "GS/GSState/GSRegs.h"
#include "common/Types.h"

#include <vector>

class GSDevice;
class GSTexture;

class GSTextureCacheRenderer {
public:
    virtual ~GSTextureCacheRenderer() = default;

    virtual GSDevice& Device() = 0;
    virtual GSLocalMemory& Memory() = 0;
    // GS pixels to GPU pixels of the targets (1.0 at native resolution).
    virtual float GetUpscaleMultiplier() = 0;
    virtual float GetTextureScaleFactor() = 0;
    virtual float GetHalfPixelOffsetValue() = 0;
    // The GS state's draw counter and its transfer records, oldest first; the cache removes those it consumes.
    virtual u64 DrawCount() = 0;
    virtual std::vector<GSTransferLogEntry>& TransferRecords() = 0;
    // The TEX0 of mip level 1-6 of the current draw, from MIPTBP1/MIPTBP2.
    virtual u64 Tex0ForMipLevel(int level) = 0;
    // The current draw's FRAME and ZBUF registers.
    virtual u64 DrawFrame() = 0;
    virtual u64 DrawZbuf() = 0;
    // The current draw writes the texture at that base: its frame buffer (or, unless ignore_depth, its depth
    // buffer) starts there with a channel in common with the texture, and the draw changes it.
    virtual bool DrawWritesBufferAt(u32 base, bool ignore_depth) = 0;
    // The draw writes, into its frame buffer, channels that its texture reads.
    virtual bool DrawWritesTextureChannels() = 0;
    // For a PSMT8 draw: the target (its TEX0 and texture) may be sampled as 8-bit indices without a conversion.
    virtual bool CanUseTargetAsIndexed(u64 target_tex0, const GSTexture* target_texture) = 0;
    // Moves the current draw onto another buffer: FBP and ZBP by their page deltas, positions by (x, y) pixels;
    // the y delta.
    virtual int ShiftDrawOrigin(int frame_page_delta, int depth_page_delta, int x, int y) = 0;
    // Draws the target's texture (made at that scale) onto itself with the channel-shuffle draw, each
    // rectangle's halves from the other halves of the pixels it names, all read before any is written; false
    // when it could not be drawn (nothing was).
    virtual bool DrawChannelShuffle(GSTexture* target, float scale, const std::vector<GSChannelMove>& moves) = 0;
    // A palette is read from a target's texture on the GPU (the renderer notes it when that is its current
    // draw target and the target was drawn after what it recorded).
    virtual void TargetTextureRead(const GSTexture* texture, s64 last_draw) = 0;
    // The CLUT's GPU texture when it was last loaded by drawing from a target, else null.
    virtual GSTexture* GpuClut() = 0;
    // The live configuration's renderer code (3 Direct3D 11, 14 Vulkan, 15 Direct3D 12).
    virtual u8 RendererCode() = 0;
    // Adds converted bytes to the "Unswizzle" counter.
    virtual void AddUnswizzled(double bytes) = 0;
};
