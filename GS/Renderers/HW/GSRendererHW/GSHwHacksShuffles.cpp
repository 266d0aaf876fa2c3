// Render fixes that replace a game's channel tricks by the renderer's own rectangle draws over its targets:
// page-wise red and blue swaps, alpha rebuilt from a 16-bit view of the frame, depth read into alpha through
// a palette, and one 8-bit channel spread over three targets through the game's palette.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

// Matches draws by their register values and replaces them with draws over whole targets or single
// pages, set up by PrepareHLEHardwareDraw and issued by EndHLEHardwareDraw. The hooks find their
// targets through FindHookTarget, and those that need the game's palette get it from
// FindHookPalette. Through skip they tell how many following draws belong to the effect already
// redone, while m_hook_state carries what the page shuffle and the channel split must remember
// between calls. These masks choose the channels a draw may write: bit 0 is red, bit 1 green, bit
// 2 blue and bit 3 alpha.
constexpr u8 kMaskRB = 0x5, kMaskRGB = 0x7, kMaskA = 0x8;

} // namespace

// Returns null for formats without a palette and also when the palette has no texture, so callers
// need only one check. They hold the shared_ptr until their draws are issued, because the draw
// configuration receives just the texture from it.
std::shared_ptr<GSTextureCache::Palette> GSRendererHW::FindHookPalette(u64 tex0, u64 texa) {
    const u32 entries = GSLocalMemory::m_psm[gs_bits(tex0, 20, 6)].paletteSize;
    if (entries == 0) return nullptr;
    // Has to come before Table32 is used below, since it loads the table for this TEX0 and TEXA.
    m_mem.clut().Read32(tex0, texa);
    std::shared_ptr<GSTextureCache::Palette> pal =
        m_tc->LookupPaletteObject(m_mem.clut().Table32(), static_cast<u16>(entries), true);
    return pal && pal->m_tex_palette ? pal : nullptr;
}

// The rectangle is relative to the page at tbp0 and is moved to where that page lies inside the
// target. The target is both source and destination, and only red and blue are written, so green
// and alpha stay as they are.
bool GSRendererHW::CopyPageChannels(u32 tbp0, const GSVector4i& rect) {
    const u64 frame = m_draw_regs.frame;
    GSTextureCache::Target* t = FindHookTarget(tbp0, gs_bits(frame, 16, 6), gs_bits(frame, 24, 6),
                                               GSTextureCache::RenderTarget);
    if (!t) return false;
    const GSLocalMemory::psm_t& p = GSLocalMemory::m_psm[t->Format()];
    const u32 tbw = std::max(t->Bw(), 1u);
    // With a PSMCT32 target at block 0, 10 units wide, block 384 is page 12, which is column 2 of
    // row 1, so x is 128 and y is 32. The min yields page 0 instead of a wrapped unsigned value if
    // tbp0 lies below the target's base.
    const u32 page = (tbp0 - std::min(tbp0, t->Tbp())) / 32;
    const int x = static_cast<int>((page % tbw) * p.pageSize[0]), y = static_cast<int>((page / tbw) * p.pageSize[1]);
    GSHWDrawConfig& c = PrepareHLEHardwareDraw(t->m_texture, nullptr, t->m_scale, t->m_texture, t->m_scale,
                                               {rect.left + x, rect.top + y, rect.right + x, rect.bottom + y});
    c.colormask = kMaskRB;
    c.ps.shuffle = c.ps.shuffle_across = 1;
    c.ps.process_ba = c.ps.process_rg = 3;
    c.ps.tfx = c.ps.tcc = 1;
    EndHLEHardwareDraw(false);
    return true;
}

// Works as a small state machine over skip and page_shuffle_pending. One kind of draw makes the
// first page copy and sets pending; a later PSMT8 draw sets skip to 2, and the countdown then
// makes the second copy.
bool GSRendererHW::HookPageChannelShuffle(s32& skip) {
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    const u32 tbp0 = gs_bits(tex0, 0, 14), tpsm = gs_bits(tex0, 20, 6), fpsm = gs_bits(frame, 24, 6);
    const u32 fbp = gs_bits(frame, 0, 9), base = fbp * 32;
    bool& pending = m_hook_state.page_shuffle_pending;
    if (skip > 0) {
        // With pending set and skip at 2, this call lowers skip to 1 and returns false, and the
        // next one makes the copy. That copy clears pending but leaves skip at 1, so the call
        // after it counts down to 0 and returns true.
        if (skip != 1 || !pending) {
            --skip;
            return !pending;
        }
        pending = false;
        return CopyPageChannels(tbp0, {0, 0, 64, 32});
    }
    // Scan-line masking belongs to the effect's interlaced source, not to the copies it is redone with.
    m_env.SCANMSK &= ~u64{3};
    m_prev_env.SCANMSK &= ~u64{3};
    const bool tme = (m_prev_env.PRIM >> 4) & 1;
    const GSVertexTrace& vt = m_vt;
    if (tme) {
        const GSDrawContext* next = NextDrawContext();
        // The next context must read the page straight after this one, 32 blocks on, and draw to
        // the same frame.
        if (tpsm == PSMT8 && next && gs_bits(next->TEX0, 0, 14) == tbp0 + 32 && gs_bits(next->FRAME, 0, 9) == fbp) {
            skip = 2;
            return false;
        }
        if (tbp0 != base && fpsm == PSMCT16S && tpsm == PSMCT16S && vt.max.p.x == 64.0f && vt.max.p.y == 64.0f &&
            m_index.tail == 128) {
            // A PSMCT16S page is 64x64 pixels and a PSMCT32 page 64x32 in the same memory.
            // Switching both formats therefore means halving every y: a 64x64 copy becomes one
            // 64x32 sprite moving the same bytes.
            m_draw_regs.tex0 = (tex0 & ~(u64{0x3F} << 20)) | u64{PSMCT32} << 20;
            m_draw_regs.frame = (frame & ~(u64{0x3F} << 24)) | u64{PSMCT32} << 24;
            const GSVector4i t{static_cast<int>(vt.min.t.x), static_cast<int>(vt.min.t.y * 0.5f),
                               static_cast<int>(vt.max.t.x), static_cast<int>(vt.max.t.y * 0.5f)};
            const int* s = m_context->scissor_px;
            ReplaceWithSprite({static_cast<int>(vt.min.p.x), static_cast<int>(vt.min.p.y * 0.5f), 64, 32}, t, {1, 1},
                              {s[0], s[1], s[2], s[3]});
        }
    }
    if (tbp0 + 32 == base && vt.max.p.x == 64.0f && vt.max.p.y == 34.0f && m_index.tail == 2) {
        // The draw ends at y 34, two lines past a 32-line page, so its top is moved up by 2 and
        // its bottom set to 32: a draw from 2 to 34 becomes 0 to 32.
        const GSVector4i r{static_cast<int>(vt.min.p.x), static_cast<int>(vt.min.p.y) - 2, 64, 32};
        const GSVector4i t{static_cast<int>(vt.min.t.x), static_cast<int>(vt.min.t.y), static_cast<int>(vt.max.t.x),
                           static_cast<int>(vt.max.t.y)};
        const int* s = m_context->scissor_px;
        ReplaceWithSprite(r, t, {1, 1}, {s[0], s[1], s[2], s[3]});
        if (!CopyPageChannels(tbp0, r)) return false;
        pending = true;
    }
    return true;
}

bool GSRendererHW::HookAlphaFromFrameShuffle(s32& skip) {
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame, test = m_draw_regs.test;
    const u32 tpsm = gs_bits(tex0, 20, 6);
    if (skip > 0) {
        // The first draw that does not read PSMCT16 ends the skipping early, so the count set at
        // the end is only an upper limit.
        if (tpsm != PSMCT16) skip = 0;
        return true;
    }
    const u32 tbp0 = gs_bits(tex0, 0, 14), base = gs_bits(frame, 0, 9) * 32;
    // The frame is read as its own 16-bit texture. The alpha test is set to never pass and to
    // update only the frame on failure, so depth is untouched, and the mask leaves only alpha
    // writable.
    if (!((m_prev_env.PRIM >> 4) & 1) || gs_bits(frame, 24, 6) != PSMCT32 || tbp0 != base || tpsm != PSMCT16 ||
        !(test & 1) || gs_bits(test, 1, 3) != 0 || gs_bits(test, 12, 2) != 1 || gs_bits(frame, 32, 32) != 0xFFFFFFu)
        return true;
    GSTextureCache::Target* t = FindHookTarget(tbp0, gs_bits(frame, 16, 6), PSMCT32, GSTextureCache::RenderTarget);
    if (!t) return false;
    const GSVector4i area = t->m_valid.empty() ? m_r : t->m_valid;
    // Alpha cleared, then taken from the 16-bit view of the frame's own colour.
    PrepareHLEHardwareDraw(t->m_texture, nullptr, t->m_scale, nullptr, 1.0f, area).colormask = kMaskA;
    EndHLEHardwareDraw(false);
    GSHWDrawConfig& c = PrepareHLEHardwareDraw(t->m_texture, nullptr, t->m_scale, t->m_texture, t->m_scale, area);
    c.colormask = kMaskA;
    c.ps.tfx = c.ps.tcc = 1;
    c.ps.shuffle = c.ps.shuffle_across = 1;
    c.ps.process_ba = 2;
    c.ps.process_rg = 1;
    c.ps.rta_correction = 1;
    c.ps.dst_fmt = 0;
    EndHLEHardwareDraw(true);
    // Alpha now comes from colour bits and may hold any byte, so the recorded bounds are opened to
    // the full range.
    t->m_alpha_min = 0;
    t->m_alpha_max = 255;
    t->m_alpha_range = true;
    skip = 69;
    return true;
}

bool GSRendererHW::HookDepthToAlphaViaPalette(s32& skip) {
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    const GSDrawContext* next = NextDrawContext();
    // Looks for a depth to PSMCT16S copy whose result the next context reads as PSMT8H, where the
    // index sits in the top byte of each 32-bit pixel. A draw that does not match returns true,
    // while a missing target or palette returns false.
    if (skip != 0 || !((m_prev_env.PRIM >> 4) & 1) || m_vt.prim_class != 3 || gs_bits(frame, 24, 6) != PSMCT16S ||
        gs_bits(tex0, 20, 6) != PSMZ16S || !next || gs_bits(next->TEX0, 0, 14) != gs_bits(frame, 0, 9) * 32 ||
        gs_bits(next->TEX0, 20, 6) != PSMT8H)
        return true;
    GSTextureCache::Target* z =
        FindHookTarget(gs_bits(tex0, 0, 14), gs_bits(tex0, 14, 6), PSMZ16S, GSTextureCache::DepthStencil);
    // The result goes to the frame of the next context, so the intermediate 16-bit frame is
    // bypassed.
    GSTextureCache::Target* c = FindHookTarget(gs_bits(next->FRAME, 0, 9) * 32, gs_bits(next->FRAME, 16, 6),
                                               gs_bits(next->FRAME, 24, 6), GSTextureCache::RenderTarget);
    if (!z || !c) return false;
    const std::shared_ptr<GSTextureCache::Palette> pal = FindHookPalette(next->TEX0, m_env.TEXA);
    if (!pal) return false;
    const GSVector4i area{0, 0, c->m_unscaled_width, c->m_unscaled_height};
    GSHWDrawConfig& d1 = PrepareHLEHardwareDraw(c->m_texture, nullptr, c->m_scale, z->m_texture, z->m_scale, area);
    d1.colormask = kMaskA;
    d1.ps.channel = 6;
    d1.ps.depth_fmt = 2;
    d1.ps.tfx = d1.ps.tcc = 1;
    d1.cb_ps.ChannelShuffle[0] = 0;
    d1.cb_ps.ChannelShuffle[1] = 255;
    EndHLEHardwareDraw(true);
    // Takes the alpha written by the first draw as palette index and replaces it with the
    // palette's result, so the two draws cannot change places. Both write only alpha, which
    // preserves the colour.
    GSHWDrawConfig& d2 = PrepareHLEHardwareDraw(c->m_texture, nullptr, c->m_scale, c->m_texture, c->m_scale, area);
    d2.pal = pal->m_tex_palette;
    d2.colormask = kMaskA;
    d2.ps.pal_fmt = 3;
    d2.ps.tfx = d2.ps.tcc = 1;
    EndHLEHardwareDraw(true);
    c->m_alpha_min = 0;
    c->m_alpha_max = 128;
    c->m_alpha_range = true;
    c->m_valid_alpha_low = c->m_valid_alpha_high = true;
    // One draw is skipped per 64x32 page: a target 448 high and 10 units wide gives 14 * 10 = 140.
    skip = c->m_unscaled_height / 32 * static_cast<s32>(std::max(c->Bw(), 1u));
    return true;
}

// Redoes the effect once per run of matching draws and per frame mask; repeats are only skipped.
// Unlike the other hooks here, it returns false for a draw it does not recognise, and that also
// ends the run.
bool GSRendererHW::HookPaletteChannelSplit(s32& skip) {
    bool& done = m_hook_state.split_done;
    if (!IsEightBitRegionCopy()) {
        done = false;
        return false;
    }
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    const u32 fbmsk = gs_bits(frame, 32, 32);
    if (done && fbmsk == m_hook_state.split_fbmsk) {
        skip = 1;
        return true;
    }
    GSTextureCache::Target* src =
        FindHookTarget(gs_bits(tex0, 0, 14), gs_bits(tex0, 14, 6), gs_bits(tex0, 20, 6), GSTextureCache::RenderTarget);
    if (!src) return false;
    const std::shared_ptr<GSTextureCache::Palette> pal = FindHookPalette(tex0, m_draw_regs.texa);
    if (!pal) return false;
    // Set only after the target and palette are found, so a draw that failed on either is tried
    // again.
    done = true;
    m_hook_state.split_fbmsk = fbmsk;
    skip = 1;
    const auto draw_through_palette = [&](GSTextureCache::Target* into, u32 channel, u8 mask) {
        const GSVector4i area{0, 0, into->m_unscaled_width, into->m_unscaled_height};
        GSHWDrawConfig& c = PrepareHLEHardwareDraw(into->m_texture, nullptr, into->m_scale, src->m_texture, src->m_scale, area);
        c.pal = pal->m_tex_palette;
        c.colormask = mask;
        c.ps.channel = channel;
        c.ps.tfx = c.ps.tcc = 1;
        // The flag is true just when the draw reads the target it writes.
        EndHLEHardwareDraw(into == src);
        into->m_last_draw = static_cast<s64>(m_draw_count);
    };
    if (fbmsk != 0xFFFFFFu) {
        draw_through_palette(src, 5, kMaskRGB);
        return true;
    }
    // Only alpha is written: each of the three channels goes into a 640-wide target of its own, one half
    // display height of pages after the other.
    int dw = 0, dh = 0;
    m_pcrtc.GetResolution(dw, dh);
    // Half the display height is rounded up to whole 32-line pages: 448 gives 7 rows, 480 gives 8.
    const u32 rows = static_cast<u32>((dh / 2 + 31) / 32);
    const u32 step = rows * std::max(src->Bw(), 1u) * 32;
    const float scale = GetTextureScaleFactor();
    for (u32 channel = 1; channel <= 3; ++channel) {
        // With 7 rows and a source 10 units wide the step is 2240 blocks, so the targets start at
        // 2240, 4480 and 6720. The mask wraps the address to the 14 bits a block pointer has.
        const u32 bp = (step * channel) & 0x3FFF;
        GSTextureCache::Target* t = FindHookTarget(bp, 10, PSMCT32, GSTextureCache::RenderTarget);
        const GSVector2i size{640, static_cast<int>(rows * 32)};
        if (!t)
            t = m_tc->CreateTarget(GSTextureCache::MakeTex0(bp, 10, PSMCT32), size, size, scale,
                                   GSTextureCache::RenderTarget, true, 0, false, false, false,
                                   GSVector4i(0, 0, size.x, size.y), nullptr);
        // A channel whose target cannot be created is left out, and the others are still drawn.
        if (!t) continue;
        // A target found here may have been used in another format, so it is relabelled PSMCT32
        // while its address and width stay.
        t->m_TEX0 = GSTextureCache::MakeTex0(t->Tbp(), t->Bw(), PSMCT32) | (t->m_TEX0 & ~u64{0x3FFFFFF});
        t->m_alpha_min = 0;
        t->m_alpha_max = 255;
        t->m_alpha_range = true;
        t->UpdateValidChannels(PSMCT32, 0xFFFFFFu);
        t->ExtendValidRect(GSVector4i(0, 0, size.x, size.y), true);
        draw_through_palette(t, channel, kMaskA);
    }
    return true;
}
