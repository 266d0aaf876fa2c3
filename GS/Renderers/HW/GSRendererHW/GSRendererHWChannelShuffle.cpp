// Channel copies drawn as runs of page-sized PSMT8 sprite draws into their own frame: the run is tracked
// draw by draw, drawn as one sprite over the whole target, and submitted when a draw that does not
// continue it arrives.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

constexpr u32 kRegionRepeat = 3;
// Above any block address the registers can give (FBP * 32 reaches 16352, TBP 16383), so no draw
// compares as lying at or after it.
constexpr u32 kNoBase = 0xFFFF;

} // namespace

// Returns 1 to 4 for the byte copied, or 6 for a mix of two channels. In a 32-bit page seen as
// PSMT8, bit 3 of U and bit 1 of V tell the bytes apart. A region repeat may force those bits
// through its fixed part, so the clamp register is looked at before the coordinates.
u32 GSRendererHW::ChannelShuffleCode() const {
    const u64 clamp = m_draw_regs.clamp;
    const u32 wms = gs_bits(clamp, 0, 2), wmt = gs_bits(clamp, 2, 2);
    const u32 ufix = gs_bits(clamp, 14, 10), vfix = gs_bits(clamp, 34, 10);
    const GSVertex& first = m_vertex.buff[m_index.buff[0]];
    // V has four fraction bits, so bit 5 is the texel coordinate's bit 1.
    const bool v_bit = (first.V >> 5) & 1;
    if (wms == kRegionRepeat && (ufix & 8)) return (wmt == kRegionRepeat ? (vfix & 8) != 0 : v_bit) ? 4 : 3;
    if (wms != kRegionRepeat) {
        // Where the copy starts inside the texture's page: the byte of the 32-bit pixel it reads.
        const GSLocalMemory::psm_t& tp = psm_of(gs_bits(m_draw_regs.tex0, 20, 6));
        const int u = static_cast<int>(m_vt.min.t.x) % static_cast<int>(tp.pageSize[0]);
        const int v = static_cast<int>(m_vt.min.t.y) % static_cast<int>(tp.pageSize[1]);
        const bool ub = u & 8, vb = v & 2;
        // A start at (0, 0) gives 1, (0, 2) gives 2, (8, 0) gives 3 and (8, 2) gives 4.
        return ub ? (vb ? 4 : 3) : (vb ? 2 : 1);
    }
    const bool fst = (m_prev_env.PRIM >> 8) & 1;
    if ((wmt != kRegionRepeat || !(vfix & 8)) && !(fst && v_bit)) return 1;
    const u32 fbmsk = gs_bits(m_draw_regs.frame, 32, 32);
    const u32 top = fbmsk >> 24;
    // Mixed means that colour is fully masked and alpha partly, with the kept bits running down
    // from the top: 0xF0 keeps four bits and writes four. A top byte of 0 or 255 is an ordinary
    // copy and gives 2.
    const bool mixed = (fbmsk & 0xFFFFFF) == 0xFFFFFF &&
                       (top == 128 || top == 192 || top == 224 || top == 240 || top == 248 || top == 252 || top == 254);
    return mixed ? 6 : 2;
}

bool GSRendererHW::UpdateChannelShuffleSequence(const GSTextureCache::Target* src_target) {
    // A run can begin only with a region copy; an active one isn't held to that test here, as
    // ContinueChannelShuffleSequence makes it for each draw.
    if (!m_channel_shuffle.active && !IsEightBitRegionCopy()) return m_channel_shuffle.active = false;
    bool result = true;
    const bool plain_target = src_target && src_target->m_texture &&
                              (src_target->m_texture->IsRenderTarget() || src_target->m_texture->IsDepthStencil()) &&
                              !src_target->m_valid_alpha_low && !src_target->m_valid_alpha_high;
    if (!plain_target) {
        const u64 clamp = m_draw_regs.clamp;
        const bool rr_u = gs_bits(clamp, 0, 2) == kRegionRepeat;
        const bool fixed = rr_u && (gs_bits(clamp, 14, 10) & 8);
        const bool unmasked = rr_u && !(gs_bits(clamp, 4, 10) & 8);
        const GSLocalMemory::psm_t& tp = psm_of(gs_bits(m_draw_regs.tex0, 20, 6));
        const int u = (static_cast<int>(m_vt.min.t.x) % static_cast<int>(tp.pageSize[0])) & 8;
        const int v = (static_cast<int>(m_vt.min.t.y) % static_cast<int>(tp.pageSize[1])) & 2;
        const bool known = (u == 0 && v == 0) || (u == 0 && v == 2) || (u == 8 && v == 0);
        if (!fixed && !unmasked && !known) result = u == 8 && v == 2;
    }
    return m_channel_shuffle.active = result;
}

// Reads the two bits that ConfigureChannelShuffle sets, so the answer is for whatever m_conf holds
// at the time of the call.
bool GSRendererHW::ChannelShuffleHleBitsClear() const {
    return !m_conf.ps.depth_shuffle_hle && !m_conf.ps.depth_shuffle_masked_hle;
}

// True means the draw was absorbed: it is only counted, and the deferred sprite will cover its
// page. False means the caller must handle it as a draw of its own, after any pending run has been
// submitted.
bool GSRendererHW::ContinueChannelShuffleSequence() {
    ChannelShuffleSequence& seq = m_channel_shuffle;
    if (!seq.active) {
        // With these bases a later range test can't match addresses left from an earlier run.
        seq.frame_base = seq.texture_base = seq.end_base = kNoBase;
        return false;
    }
    const u32 fbp = gs_bits(m_draw_regs.frame, 0, 9) * 32, tbp = gs_bits(m_draw_regs.tex0, 0, 14);
    const u32 fbmsk = gs_bits(m_draw_regs.frame, 32, 32);
    const u32 width = (seq.closing || seq.row_width == 0) ? std::max(gs_bits(m_context->FRAME, 16, 6), 1u)
                                                          : seq.row_width;
    const bool copy = IsEightBitRegionCopy();
    // A page is 32 blocks, so a draw may lie at most one row of pages past the last base: at a
    // width of 10, up to 320 blocks. The mask must stay the same and the frame must stay below the
    // target's end.
    const bool in_range = copy && fbmsk == seq.saved_fbmsk && fbp >= seq.frame_base &&
                          fbp <= seq.frame_base + 32 * width && fbp < seq.end_base && tbp >= seq.texture_base &&
                          tbp <= seq.texture_base + 32 * width;
    // Used when a depth shuffle bit is set: the bases then stay where they are, so the distance
    // from them has no upper limit but the target's end.
    const bool alternative = copy && fbmsk == seq.saved_fbmsk && fbp >= seq.frame_base && fbp < seq.end_base &&
                             tbp >= seq.texture_base;
    const bool hle_clear = ChannelShuffleHleBitsClear();
    // A closing run was already drawn by itself, so it ends here even if this draw would fit.
    if (seq.closing) seq.active = false;
    else seq.active = hle_clear ? in_range : alternative;
    if (seq.active) {
        // The next draw leaves the run's registers as they are: the deferred draw needs no wider scissor.
        if (!NextDrawAdvancesPage() && NextDrawHasSameRegisters()) seq.same_state = true;
        // Moving the bases with each absorbed draw lets the one-row window slide along, and leaves
        // frame_base at the last page for the flush to measure from.
        if (hle_clear) {
            seq.frame_base = fbp;
            seq.texture_base = tbp;
        }
        // Counts the draws after the first, so the run covers pieces + 1 pages.
        ++seq.pieces;
        return true;
    }
    // Must come before the resets below, because the flush works out its rectangle from frame_base
    // and pieces.
    FlushDeferredChannelShuffle();
    if (!in_range) seq.frame_base = seq.texture_base = seq.end_base = kNoBase;
    seq.pieces = 0;
    return false;
}

// Turns the count of absorbed draws into a rectangle of pages, fits the kept record's scissor to
// it, marks the area valid and drawn, and submits. Does nothing if no run is pending, so repeated
// calls are harmless.
void GSRendererHW::FlushDeferredChannelShuffle() {
    ChannelShuffleSequence& seq = m_channel_shuffle;
    GSTextureCache::Target* t = seq.deferred;
    if (seq.row_width == 0 || !t) return;
    // The pointer was kept across draws and the target may have left the cache since, so this is
    // asked before anything is read through it.
    if (!m_tc->HoldsTarget(t)) {
        seq.deferred = nullptr;
        seq.row_width = 0;
        return;
    }
    const u32 w = std::max(t->Bw(), 1u);
    const int width = static_cast<int>(64 * w);
    const int pieces = static_cast<int>(seq.pieces);
    // Rounds pieces + 1 pages up to whole rows: 24 pieces at a width of 10 are 25 pages, (640 +
    // 1536) / 640 = 3 rows. A target one page wide gets one row more.
    const int rows = (width + 64 * pieces + (w < 2 ? 64 : 0)) / width;
    // A run shorter than a row reaches only as far as its own pages: 3 pieces give 256 pixels.
    const int right = std::min(width, 64 * (pieces + 1));
    GSVector4i covered{0, 0, right, 32 * rows};
    // One more than the number of pages from the target's start to the last frame base. In a run
    // that began at the start this equals pieces + 1 and nothing moves.
    const int d = static_cast<int>((seq.frame_base - t->Tbp()) >> 5) + 1;
    if (pieces != d - 1) {
        // The pages before the run's first one, in whole rows of 32 pixels: 9 pieces ending 29
        // pages in leave 20 pages before them, so at a width of 10 the rectangle moves down 64
        // pixels.
        const int shift = 32 * ((d - pieces - 1) / static_cast<int>(seq.row_width));
        covered.top += shift;
        covered.bottom += shift;
    }
    GSHWDrawConfig& conf = seq.conf;
    // The deferred sprite is far larger than the run, so the scissor limits what is drawn, in
    // scaled pixels: 3 rows at scale 2 make it 192 high. With same_state set, the record's own
    // scissor is kept.
    if (!seq.same_state) {
        const float scale = t->m_scale;
        conf.scissor.bottom = conf.scissor.top + static_cast<int>(32.0f * static_cast<float>(rows) * scale);
        conf.scissor.right = right != 0 ? conf.scissor.left + static_cast<int>(scale * static_cast<float>(right))
                                        : std::min(conf.scissor.right,
                                                   static_cast<int>(static_cast<float>(seq.row_width * 64) * scale));
    }
    // What the run drew is valid and read back like any draw's, within the target.
    covered = {std::max(covered.left, 0), std::max(covered.top, 0), std::min(covered.right, t->m_unscaled_width),
               std::min(covered.bottom, t->m_unscaled_height)};
    t->ExtendValidRect(covered, true);
    t->ExtendDrawnRect(covered, true);
    // The kept record draws from the kept geometry.
    if (conf.verts) conf.verts = seq.vertices.data();
    if (conf.indices) conf.indices = seq.indices.data();
    // Taken from the target again, so that a texture replaced since the deferral isn't drawn to.
    conf.rt = t->m_texture;
    Device().RenderHW(conf);
    ++m_submitted;
    const s64 n = static_cast<s64>(m_draw_count) - 1;
    if (GSConfig.DumpGSData && GSConfig.SaveRT && GSConfig.ShouldDump(static_cast<s32>(n), m_frame) && t->m_texture)
        t->m_texture->Save(GetDrawDumpPath("%05lld_f%05lld_rt1_%05x_(%05x)_%s.bmp", static_cast<long long>(n),
                                           static_cast<long long>(m_frame), seq.frame_base, t->Tbp(),
                                           GSPsmName(gs_bits(m_draw_regs.frame, 24, 6))));
    // Together these mark the run as submitted; left set, the next flush would draw it a second
    // time.
    seq.deferred = nullptr;
    seq.row_width = 0;
    m_tc->FreeDetachedSource();
}

// Submits what is pending before the run is given up. The bases are left alone, as the next
// ContinueChannelShuffleSequence resets them when it finds no active run.
void GSRendererHW::EndChannelShuffleSequence() {
    FlushDeferredChannelShuffle();
    m_channel_shuffle.active = false;
}

void GSRendererHW::StartChannelShuffleSequence() {
    ChannelShuffleSequence& seq = m_channel_shuffle;
    if (seq.active) return;
    // FBP counts pages and TBP blocks, hence the factor of 32: FBP 0x70 is block 0xE00. Only a
    // copy whose texture starts at the frame's own address starts a run here.
    if (gs_bits(m_draw_regs.frame, 0, 9) * 32 != gs_bits(m_draw_regs.tex0, 0, 14) || !IsEightBitRegionCopy()) return;
    seq.active = true;
    // Later draws must carry this same mask to continue the run.
    seq.saved_fbmsk = gs_bits(m_draw_regs.frame, 32, 32);
}

void GSRendererHW::NoteChannelShuffleTargets(const GSTextureCache::Source* src, const GSTextureCache::Target* rt) {
    ChannelShuffleSequence& seq = m_channel_shuffle;
    if (!seq.active || !rt) return;
    if (src) seq.texture_base = src->Tbp();
    // Memory has 0x4000 blocks and a target may wrap past the end: a start of 0x3F00 with an end
    // of 0x00FF becomes 0x40FF, which keeps the test of a frame base against the end a plain
    // comparison.
    seq.end_base = rt->m_end_block < rt->Tbp() ? rt->m_end_block + 0x4000 : rt->m_end_block;
}

// Replaces the draw's geometry and shader choice for an active run whose source comes from a
// target. The draw is either fitted to whole pages and marked closing, or blown up to one large
// sprite that later draws extend. False means that the draw wasn't set up as a shuffle.
bool GSRendererHW::ConfigureChannelShuffle(GSTextureCache::Target* rt, GSTextureCache::Source* src) {
    ChannelShuffleSequence& seq = m_channel_shuffle;
    GSTextureCache::Target* st = src ? src->m_from_target : nullptr;
    if (!seq.active || !st || !rt) return false;
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    u64& frame = m_draw_regs.frame;
    const u32 fbmsk = gs_bits(frame, 32, 32);
    const bool depth_view = st->m_texture->IsDepthStencil() || st->m_texture->GetFormat() == GSTexture::Format::UNorm8;
    // A depth or 8-bit texture without valid alpha takes one of the depth shuffle modes instead of
    // a channel code; a fully masked third byte selects the masked one.
    if (depth_view && !st->m_valid_alpha_low && !st->m_valid_alpha_high) {
        if (((fbmsk >> 16) & 0xFF) == 0xFF) ps.depth_shuffle_masked_hle = 1;
        else ps.depth_shuffle_hle = 1;
    } else {
        const u32 code = ChannelShuffleCode();
        if (code == 6) {
            // The mixed channel: FBMSK's top byte says how many bits of each of two channels are kept.
            const u32 top = fbmsk >> 24;
            // The number of low bits that FBMSK leaves writable in alpha: 224 is 11100000 in
            // binary, so 5.
            int k = 0;
            switch (top) {
            case 224: k = 5; break;
            case 240: k = 4; break;
            case 248: k = 3; break;
            case 252: k = 2; break;
            case 254: k = 1; break;
            case 128: k = 7; break;
            case 192: k = 6; break;
            default: break;
            }
            // A top byte of 240 gives 240, 4, 15 and 4: the kept mask, the count of written bits,
            // the written mask and the count of kept bits.
            m_conf.cb_ps.ChannelShuffle[0] = static_cast<s32>(top);
            m_conf.cb_ps.ChannelShuffle[1] = k;
            m_conf.cb_ps.ChannelShuffle[2] = static_cast<s32>(top ^ 0xFF);
            m_conf.cb_ps.ChannelShuffle[3] = 8 - k;
            // Alpha becomes fully writable, as the split of its bits is now carried by the
            // constants above; colour stays masked.
            frame = (frame & 0xFFFFFFFFull) | (u64{0xFFFFFF} << 32);
        }
        if (code == 0) {
            seq.active = false;
            return false;
        }
        ps.channel = code;
    }
    m_conf.tex = st->m_texture;
    seq.covered = st->m_valid;
    const GSLocalMemory::psm_t& fp = psm_of(gs_bits(frame, 24, 6));
    // Set here, it makes the flush keep this draw's scissor: the draw is already larger than a
    // page, or the option for textures inside targets is off.
    seq.same_state = m_r.width() > static_cast<int>(fp.pageSize[0]) || m_r.height() > static_cast<int>(fp.pageSize[1]) ||
                     !GSConfig.UserHacks_TextureInsideRt;
    const u64 xyoffset = m_context->XYOFFSET;
    const u32 ofx = gs_bits(xyoffset, 0, 16), ofy = gs_bits(xyoffset, 32, 16);
    const bool hle = !ChannelShuffleHleBitsClear();
    const bool same_width = rt->Bw() == st->Bw() && !m_target_offset_applied;
    if (GSConfig.UserHacks_TextureInsideRt && (same_width || (!hle && !NextDrawAdvancesPage()))) {
        // Moved to whole pages and drawn now: the run ends with the next draw.
        const int pw = static_cast<int>(fp.pageSize[0]), ph = static_cast<int>(fp.pageSize[1]);
        GSVector4i r{m_r.left / pw * pw, m_r.top / ph * ph, (m_r.right + pw - 1) / pw * pw,
                     (m_r.bottom + ph - 1) / ph * ph};
        const u32 fbw = std::max(gs_bits(frame, 16, 6), 1u);
        // The page index of the draw within the frame: left 128 and top 32 with pages of 64 by 32
        // and a width of 10 give 2 + 10 = 12.
        const u32 page = static_cast<u32>(m_r.left / pw) + fbw * static_cast<u32>(m_r.top / ph);
        const bool region_repeat = gs_bits(m_draw_regs.clamp, 0, 2) == kRegionRepeat ||
                                   gs_bits(m_draw_regs.clamp, 2, 2) == kRegionRepeat;
        if (rt->Tbp() == gs_bits(frame, 0, 9) * 32 && !region_repeat) {
            // The mask keeps the sum within FBP's nine bits, so it can't spill into the
            // neighbouring fields.
            frame = (frame & ~u64{0x1FF}) | ((gs_bits(frame, 0, 9) + page) & 0x1FF);
            if (page >= 1) m_target_offset_applied = true;
        }
        if (m_index.tail >= 65 || NextDrawAdvancesPage() || gs_bits(m_draw_regs.clamp, 2, 2) != kRegionRepeat) {
            StoreChannelShuffleSprite(r, ofx, ofy);
        }
        rt->ExtendValidRect({0, 0, r.right, r.bottom}, true);
        // Tells the next ContinueChannelShuffleSequence to end the run without testing its range.
        seq.closing = true;
    } else {
        // Large enough for the pages still to come, whose number isn't known yet; the flush cuts
        // it down through the scissor.
        StoreChannelShuffleSprite({0, 0, 1024, 1024}, ofx, ofy);
        // A target this frame drew already holds only what the run is about to draw.
        if (!seq.same_state && !hle && rt->m_last_draw >= static_cast<s64>(m_vsync_draw_count)) rt->m_valid = {};
        // Never 0, since the flush takes a row width of 0 as nothing pending and also divides by
        // this value.
        seq.row_width = std::max(st->Bw(), 1u);
        seq.closing = false;
    }
    m_vt.prim_class = 3;
    m_conf.cb_ps.ChannelShuffleOffset[0] = m_conf.cb_ps.ChannelShuffleOffset[1] = 0.0f;
    return true;
}

// Rewrites the draw as one sprite over r, in pixels. Positions and texture coordinates are both in
// sixteenths, and only positions carry the drawing offset, so each pixel samples its own
// coordinates.
void GSRendererHW::StoreChannelShuffleSprite(const GSVector4i& r, u32 ofx, u32 ofy) {
    GSVertex* v = m_vertex.buff.data();
    // Both vertices are copied before either is stored, because slots 0 and 1 may be the very ones
    // the indices name.
    GSVertex a = v[m_index.buff[0]], b = v[m_index.buff[1]];
    a.X = static_cast<u16>(ofx + 16 * r.left);
    a.Y = static_cast<u16>(ofy + 16 * r.top);
    b.X = static_cast<u16>(ofx + 16 * r.right);
    b.Y = static_cast<u16>(ofy + 16 * r.bottom);
    a.U = static_cast<u16>(16 * r.left);
    a.V = static_cast<u16>(16 * r.top);
    b.U = static_cast<u16>(16 * r.right);
    b.V = static_cast<u16>(16 * r.bottom);
    v[0] = a;
    v[1] = b;
    m_index.buff[0] = 0;
    m_index.buff[1] = 1;
    m_vertex.head = m_vertex.tail = m_vertex.next = 2;
    m_index.tail = 2;
    m_r = r;
    // The trace still describes the old vertices, and its bounds must match the new sprite for
    // whatever reads them next.
    SetTraceBounds(r, r);
}

// Keeps the record until FlushDeferredChannelShuffle. The vertices and indices are copied too, as
// the record's pointers name the current draw's data; the flush points it at these copies.
void GSRendererHW::DeferChannelShuffleDraw(GSTextureCache::Target* rt) {
    ChannelShuffleSequence& seq = m_channel_shuffle;
    seq.conf = m_conf;
    const auto* v = static_cast<const GSVertex*>(m_conf.verts);
    if (v) seq.vertices.assign(v, v + m_conf.nverts);
    else seq.vertices.clear();
    if (m_conf.indices) seq.indices.assign(m_conf.indices, m_conf.indices + m_conf.nindices);
    else seq.indices.clear();
    // Not owned, which is why the flush first asks the cache whether it still holds the target.
    seq.deferred = rt;
}

// Expects a source made from a target, which is used without a null test. It sets the palette and
// scales for every case, then either reads the frame itself or sets up a plain, unfiltered texture
// read.
void GSRendererHW::ConfigureChannelShuffleSampling(GSTextureCache::Source* src, GSTextureCache::Target* rt) {
    GSTextureCache::Target* st = src->m_from_target;
    const u64 tex0 = m_draw_regs.tex0;
    GSHWDrawConfig::PSSelector& ps = m_conf.ps;
    ps.tfx = gs_bits(tex0, 35, 2);
    ps.tcc = (tex0 >> 34) & 1;
    // The one sprite's coordinates are the target's own pixels.
    m_conf.vs.tme = 1;
    m_conf.vs.fst = ps.fst = 1;
    // The channel's byte is the index the palette turns into the colour written.
    if (src->m_palette) {
        m_conf.pal = src->m_palette;
        ps.pal_fmt = 3;
    }
    const float scale = st->m_scale;
    // Coordinates are in sixteenths, so 0.0625 turns them into pixels and the scale into target
    // pixels: 160 at scale 2 gives 20.
    m_conf.cb_ps.ScaleFactor[0] = scale * 0.0625f;
    m_conf.cb_ps.ScaleFactor[1] = 1.0f / scale;
    m_conf.cb_ps.ScaleFactor[2] = rt ? rt->m_scale : scale;
    if (rt && st == rt) {
        // Each pixel reads the pixel it writes.
        m_conf.tex = nullptr;
        ps.tex_is_fb = 1;
        return;
    }
    GSTexture* tex = st->m_texture;
    m_conf.tex = tex;
    const float w = static_cast<float>(tex->GetWidth()), h = static_cast<float>(tex->GetHeight());
    // Brings sixteenths to the 0 to 1 range of the scaled texture: at scale 2 and a width of 1280,
    // coordinate 10240 (pixel 640) gives 1.0.
    m_conf.cb_vs.texture_scale[0] = scale / (16.0f * w);
    m_conf.cb_vs.texture_scale[1] = scale / (16.0f * h);
    ps.wms = ps.wmt = 1;
    m_conf.sampler.tau = m_conf.sampler.tav = 0;
    m_conf.sampler.biln = 0;
    m_conf.sampler.lodclamp = 1;
    // The first pair is the size in unscaled pixels and the second in scaled ones, such as 640 and
    // 1280 at scale 2.
    m_conf.cb_ps.WH[0] = w / scale;
    m_conf.cb_ps.WH[1] = h / scale;
    m_conf.cb_ps.WH[2] = w;
    m_conf.cb_ps.WH[3] = h;
    m_conf.cb_ps.STScale[0] = m_conf.cb_ps.STScale[1] = 1.0f;
}
