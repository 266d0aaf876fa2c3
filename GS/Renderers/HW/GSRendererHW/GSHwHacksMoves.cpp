// Render fixes that redo a local-to-local move or a 16-bit texture copy between targets on the GPU, so
// that what the game copies stays at the renderer's scale instead of going through local memory.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

// Recognises certain local-to-local moves and 16-bit texture copies from their register values and
// redoes each as a GPU draw or stretch between cached targets. The two move hooks build texture
// keys from BITBLTBUF, and FindMoveTargets turns these into a source that must already exist and a
// destination that is created when absent. Both record the draw count of their last conversion in
// m_hook_state.move_draw, so that follow-up moves at the same count are absorbed. A move hook
// returns true when it has dealt with the move, whereas HookCopy16BitTexture returns true when it
// leaves the draw alone.
bool is_depth_format(u32 psm) { return (psm & 0x30) == 0x30; }

} // namespace

// The source is asked for at only 1x1, and the size it turns out to have becomes the size wanted
// for the destination. On false, src may be set while dst is null, so callers must not use either.
bool GSRendererHW::FindMoveTargets(GSTextureCache::Target*& src, u64 src_key, GSTextureCache::Target*& dst,
                                   u64 dst_key) {
    const float scale = GetTextureScaleFactor();
    const auto lookup = [&](u64 key, const GSVector2i& size) {
        const int type = is_depth_format(GSTextureCache::Psm(key)) ? GSTextureCache::DepthStencil : GSTextureCache::RenderTarget;
        return m_tc->LookupTarget(key, size, scale, type, false, 0, false, true, true, GSVector4i(0, 0, size.x, size.y),
                                  false, false, false, nullptr, nullptr, -1);
    };
    src = lookup(src_key, {1, 1});
    if (!src) return false;
    const GSVector2i size{src->m_unscaled_width, src->m_unscaled_height};
    const u32 dpsm = GSTextureCache::Psm(dst_key);
    const int dtype = is_depth_format(dpsm) ? GSTextureCache::DepthStencil : GSTextureCache::RenderTarget;
    dst = lookup(dst_key, size);
    if (!dst)
        dst = m_tc->CreateTarget(dst_key, size, size, scale, dtype, true, 0, false, false, false,
                                 GSVector4i(0, 0, size.x, size.y), nullptr);
    if (!dst) return false;
    // What the other kind holds at the destination is older than what is moved there now.
    m_tc->InvalidateTargetAt(1 - dtype, dst->Tbp(), dpsm, 0, false);
    // Areas still waiting to be loaded from local memory are dropped, since they would otherwise
    // overwrite the picture the caller is about to draw.
    dst->m_dirty.clear();
    dst->ExtendDrawnRect(dst->m_valid, false);
    return true;
}

// The first matching 32x16 piece copies the whole overlap of the two targets, and later pieces at
// the same draw count just return true. The destination key says PSMZ32 although the move itself
// names PSMCT32, which is what sends the result to a depth target.
bool GSRendererHW::HookCopyColourToDepth() {
    const u64 blit = m_env.BITBLTBUF, reg = m_env.TRXREG;
    if (gs_bits(reg, 0, 12) != 32 || gs_bits(reg, 32, 12) != 16 || gs_bits(blit, 24, 6) != PSMCT32 ||
        gs_bits(blit, 56, 6) != PSMCT32)
        return false;
    // Tested after the size and format checks, so that an unrelated move at the same draw count is
    // still refused.
    if (m_hook_state.move_draw == m_draw_count) return true;
    GSTextureCache::Target *src = nullptr, *dst = nullptr;
    if (!FindMoveTargets(src, GSTextureCache::MakeTex0(gs_bits(blit, 0, 14), gs_bits(blit, 16, 6), PSMCT32), dst,
                         GSTextureCache::MakeTex0(gs_bits(blit, 32, 14), gs_bits(blit, 48, 6), PSMZ32)))
        return false;
    const GSVector4i rect{0, 0, std::min(src->m_unscaled_width, dst->m_unscaled_width),
                          std::min(src->m_unscaled_height, dst->m_unscaled_height)};
    // The mask covers TEX0's low 26 bits: 14 of address, 6 of buffer width and 6 of format. The
    // destination takes over the source's width but keeps its own address, format and upper bits.
    dst->m_TEX0 = GSTextureCache::MakeTex0(dst->Tbp(), src->Bw(), dst->Format()) | (dst->m_TEX0 & ~u64{0x3FFFFFF});
    dst->ExtendValidRect(rect, true);
    // Source coordinates are fractions of the source, destination ones are scaled pixels. For a
    // 640x448 source, a 512x448 destination and a scale of 2, s ends at (0.8, 1) and d at (1024,
    // 896), so the picture is cropped rather than squeezed.
    const GSVector4 s(rect.left / static_cast<float>(src->m_unscaled_width), rect.top / static_cast<float>(src->m_unscaled_height),
                      rect.right / static_cast<float>(src->m_unscaled_width),
                      rect.bottom / static_cast<float>(src->m_unscaled_height));
    const GSVector4 d(rect.left * dst->m_scale, rect.top * dst->m_scale, rect.right * dst->m_scale, rect.bottom * dst->m_scale);
    // The colour's bits become the depth value, as the console's memory holds them.
    Device().StretchRect(src->m_texture, s, dst->m_texture, d, ShaderConvert::RGBA8_TO_DEPTH32, false);
    m_hook_state.move_draw = m_draw_count;
    return true;
}

bool GSRendererHW::HookDepthToColourViaPalette() {
    const u64 blit = m_env.BITBLTBUF, reg = m_env.TRXREG;
    const u32 spsm = gs_bits(blit, 24, 6), dpsm = gs_bits(blit, 56, 6);
    const int rrw = static_cast<int>(gs_bits(reg, 0, 12)), rrh = static_cast<int>(gs_bits(reg, 32, 12));
    // The game's own 4-bit moves that follow a conversion would undo it.
    if (m_hook_state.move_draw == m_draw_count && spsm == PSMT4 && dpsm == PSMT4) return true;
    if (spsm != PSMZ32 || dpsm != PSMCT32 || rrw < 512 || rrh < 448) return false;
    GSTextureCache::Target *src = nullptr, *dst = nullptr;
    if (!FindMoveTargets(src, GSTextureCache::MakeTex0(gs_bits(blit, 0, 14), gs_bits(blit, 16, 6), spsm), dst,
                         GSTextureCache::MakeTex0(gs_bits(blit, 32, 14), gs_bits(blit, 48, 6), dpsm)))
        return false;
    // Alpha n, colour 0: the depth's top byte lands in alpha.
    u32 clut[256];
    for (u32 n = 0; n < 256; ++n) clut[n] = n << 24;
    const std::shared_ptr<GSTextureCache::Palette> pal = m_tc->LookupPaletteObject(clut, 256, true);
    if (!pal || !pal->m_tex_palette) return false;
    // Neither side ever shrinks: a 512x512 destination and a 640x448 move give 640x512.
    if (dst->m_unscaled_width < rrw || dst->m_unscaled_height < rrh) {
        const int w = std::max(dst->m_unscaled_width, rrw), h = std::max(dst->m_unscaled_height, rrh);
        if (!dst->ResizeTexture(w, h)) return false;
    }
    const GSVector4i rect{0, 0, std::min(rrw, dst->m_unscaled_width), std::min(rrh, dst->m_unscaled_height)};
    dst->UpdateValidChannels(PSMCT32, 0);
    dst->ExtendValidRect(rect, true);
    dst->ReplaceTextureWithCopy();
    dst->m_alpha_max = 255;
    // Must follow the resize and ReplaceTextureWithCopy, because the draw is given dst->m_texture
    // as it stands at this moment.
    GSHWDrawConfig& c = PrepareHLEHardwareDraw(dst->m_texture, nullptr, dst->m_scale, src->m_texture, src->m_scale, rect);
    c.pal = pal->m_tex_palette;
    c.ps.channel = 3;
    c.ps.depth_fmt = 1;
    c.ps.tfx = 1;
    c.ps.tcc = 1;
    EndHLEHardwareDraw(false);
    // Set only once the draw has been issued, so a failed attempt does not cause the PSMT4 moves
    // after it to be swallowed.
    m_hook_state.move_draw = m_draw_count;
    return true;
}

bool GSRendererHW::HookCopy16BitTexture(GSTexture* rt) {
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    if (!rt || !((m_prev_env.PRIM >> 4) & 1)) return true;
    const u32 tpsm = gs_bits(tex0, 20, 6), fpsm = gs_bits(frame, 24, 6), tbw = gs_bits(tex0, 14, 6);
    // FRAME counts its base in pages and TEX0 in blocks, 32 to a page, so a frame base of 0x40
    // becomes 0x800.
    const u32 fbw = gs_bits(frame, 16, 6), base = gs_bits(frame, 0, 9) * 32, tbp = gs_bits(tex0, 0, 14);
    // At least one of the two buffers has to be 16 units, that is 1024 pixels, wide.
    if (GSLocalMemory::m_psm[tpsm].bitsPerPixel != 16 || GSLocalMemory::m_psm[fpsm].bitsPerPixel != 16 || tbp == base ||
        (fbw != 16 && tbw != 16))
        return true;
    const float scale = GetTextureScaleFactor();
    const auto find = [&](u64 key, const GSVector2i& size) {
        return m_tc->LookupTarget(key, size, scale, GSTextureCache::RenderTarget, false, 0, false, true, true, m_r,
                                  false, false, false, nullptr, nullptr, -1);
    };
    GSTextureCache::Target* tex = find(GSTextureCache::MakeTex0(tbp, tbw, tpsm), {1, 1});
    if (!tex) return true;
    GSTextureCache::Target* fb =
        find(GSTextureCache::MakeTex0(base, fbw, fpsm), {tex->m_unscaled_width, tex->m_unscaled_height});
    if (!fb) return true;
    GSDevice& dev = Device();
    if ((fb->Format() & 7) == 2) {
        // Its 16-bit pixels are read as the 32-bit ones they pair into: half as many each way.
        const int w = fb->m_unscaled_width / 2, h = fb->m_unscaled_height / 2;
        // A 1024x512 frame at scale 2 becomes 512x256 unscaled, with a 1024x512 texture. The lower
        // bound of 1 prevents a request for an empty surface.
        GSTexture* t = dev.FetchSurfaceLikeSized(fb->m_texture, std::max(1, static_cast<int>(w * fb->m_scale)),
                                                 std::max(1, static_cast<int>(h * fb->m_scale)), false, true);
        if (!t) return false;
        dev.StretchRect(fb->m_texture, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), t,
                        GSVector4(0.0f, 0.0f, static_cast<float>(t->GetWidth()), static_cast<float>(t->GetHeight())),
                        ShaderConvert::COPY, false);
        // The old texture is the source of the stretch above, so it can be given back only now;
        // from here the target holds t instead.
        dev.Recycle(fb->m_texture);
        fb->m_texture = t;
        fb->m_unscaled_width = w;
        fb->m_unscaled_height = h;
        fb->m_TEX0 = GSTextureCache::MakeTex0(fb->Tbp(), fb->Bw(), PSMCT32) | (fb->m_TEX0 & ~u64{0x3FFFFFF});
        // The caller's pointer may be the texture just recycled, so it has to be replaced before
        // its size is read below.
        rt = t;
    }
    if (rt->GetWidth() < tex->m_texture->GetWidth() || rt->GetHeight() < tex->m_texture->GetHeight()) {
        const int w = std::max(fb->m_unscaled_width, tex->m_unscaled_width);
        const int h = std::max(fb->m_unscaled_height, tex->m_unscaled_height);
        // A failed resize is tolerated, as the copy below is limited to the area both textures
        // have.
        if (fb->ResizeTexture(w, h)) fb->ExtendDrawnRect(GSVector4i(0, 0, w, h), true);
    }
    const int w = std::min(fb->m_texture->GetWidth(), tex->m_texture->GetWidth());
    const int h = std::min(fb->m_texture->GetHeight(), tex->m_texture->GetHeight());
    const float tw = static_cast<float>(tex->m_texture->GetWidth()), th = static_cast<float>(tex->m_texture->GetHeight());
    dev.StretchRectMasked(tex->m_texture, GSVector4(0.0f, 0.0f, w / tw, h / th), fb->m_texture,
                          GSVector4(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)), true, true, true, false, 32, 32);
    return false;
}
