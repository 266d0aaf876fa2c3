#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"

#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

GSTextureCache* g_texture_cache = nullptr;

namespace {

bool is_depth_psm(u32 psm) { return (psm & 0x30) == 0x30; }

// The TEX0-form key of a buffer: base in blocks, width, format.
u64 buffer_key(u32 bp, u32 bw, u32 psm) { return GSTextureCache::MakeTex0(bp, bw, psm); }

} // namespace

GSRendererHW::GSRendererHW(GSDevice* device) : m_device(device) {
    m_mipmap = GSConfig.hw_mipmap;
    UpdateSettings(GSConfig);
    m_tc = std::make_unique<GSTextureCache>(*this);
    g_texture_cache = m_tc.get();
    if (m_run_lengths.capacity() < 2048) m_run_lengths.reserve(2048);
    m_conf = GSHWDrawConfig();
}

GSRendererHW::~GSRendererHW() {
    if (g_texture_cache == m_tc.get()) g_texture_cache = nullptr;
    m_tc.reset();
}

bool GSRendererHW::IsCoverageAlphaSupported() {
    return IsCoverageAlpha() && DrawChangesFrame() && GSConfig.HWAA1 && Device().Features().aa1_vertex_expand;
}

void GSRendererHW::Reset(bool hardware_reset) {
    if (m_clear.pages) WriteContinuedClearToMemory();
    EndChannelShuffleSequence();
    if (!hardware_reset) m_tc->ReadbackAll();
    m_tc->RemoveAll(true, true, true);
    GSRenderer::Reset(hardware_reset);
}

void GSRendererHW::UpdateSettings(const ZamrixConfig::GSOptions& old_config) {
    GSState::UpdateSettings(old_config);
    m_mipmap = GSConfig.hw_mipmap;
    m_tc_offset[0] = -static_cast<float>(std::max(GSConfig.UserHacks_TCOffsetX, 0)) / 1000.0f;
    m_tc_offset[1] = -static_cast<float>(std::max(GSConfig.UserHacks_TCOffsetY, 0)) / 1000.0f;
    m_tc_offset_enabled = m_tc_offset[0] < 0.0f || m_tc_offset[1] < 0.0f;
}

void GSRendererHW::PurgeTextureCache(bool sources, bool targets, bool hash_cache) {
    EndChannelShuffleSequence();
    m_tc->RemoveAll(sources, targets, hash_cache);
    // A full purge comes before the device may be replaced: nothing of the old one may outlive it.
    if (sources && targets && hash_cache) m_tc->Replacements().ReleaseDeviceTextures();
    // Local memory is all that is left of the pictures: the display is made from it until the next draw.
    if (targets) m_display_from_memory = true;
}

void GSRendererHW::ReadbackTextureCache() {
    EndChannelShuffleSequence();
    m_tc->ReadbackAll();
}

void GSRendererHW::Destroy() {
    m_tc->RemoveAll(true, true, true);
    GSRenderer::Destroy();
}

void GSRendererHW::ApplyRenderFixes() {
    GSRenderer::ApplyRenderFixes();
    m_native_scaling = GetUpscaleMultiplier() == 1.0f;
    InstallRenderFixHooks();
}

bool GSRendererHW::IsUpscaling() { return !(GSConfig.upscale_multiplier == 1.0f); }

float GSRendererHW::GetUpscaleMultiplier() { return GSConfig.upscale_multiplier; }

GSTexture* GSRendererHW::GetTargetTexture(u32 bp, u32 fbw, u32 psm, GSVector2i& size) {
    GSVector2i offset;
    float scale = 1.0f;
    return m_tc->GetTargetTexture(bp, psm, fbw, &offset, &scale, size);
}

bool GSRendererHW::ShouldSkipDraw() {
    if (m_skip_hook) {
        // The hooks' target look-ups size what they find or make by this draw's rectangle, not the last one's.
        ComputeDrawRect();
        if (!m_skip_hook(*this, m_skip)) return false;
    }
    if (m_skip == 0 && GSConfig.UserHacks_SkipDraw_End > 0) {
        if (!((m_prev_env.PRIM >> 4) & 1)) return false;
        const u64 frame = m_context->FRAME, tex0 = m_context->TEX0;
        const u32 tpsm = gs_bits(tex0, 20, 6);
        // The frame buffer and the texture overlap in bits: the same base with a channel in common.
        const bool shared = gs_bits(frame, 0, 9) * 32 == gs_bits(tex0, 0, 14) &&
                            GSHasSharedBits(gs_bits(frame, 24, 6), tpsm);
        if (is_depth_psm(tpsm) || shared) {
            m_skip_offset = GSConfig.UserHacks_SkipDraw_Start;
            m_skip = GSConfig.UserHacks_SkipDraw_End;
        }
    }
    if (m_skip > 0) {
        --m_skip;
        if (m_skip_offset < 2) return true;
        --m_skip_offset;
        return false;
    }
    return false;
}

void GSRendererHW::VSync(u32 field, bool registers_written, bool idle_frame) {
    // A channel-shuffle draw still waiting for its run is part of this frame's picture.
    EndChannelShuffleSequence();
    m_vsync_draw_count = m_draw_count;
    // A clear still waiting for its next strip is in memory before the picture is taken.
    if (m_clear.pages) WriteContinuedClearToMemory();
    if (!idle_frame) {
        std::vector<GSTransferLogEntry>& log = m_transfer_log;
        if (!log.empty()) {
            if (m_draw_count - log.back().draw > 4) {
                log.clear();
            } else {
                // Records older than 50 draws go, with everything before them.
                for (size_t i = log.size(); i-- > 0;)
                    if (m_draw_count - log[i].draw >= 51) {
                        if (i != 0) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
            }
        }
        m_tc->IncAge();
    }
    m_tc->Replacements().ProcessAsyncLoadedTextures();
    const u64 usage = m_tc->GetHashCacheMemoryUsage();
    if (usage > kHashCacheLimit) {
        ShowMessage("HashCacheOverflow",
                    fmt::format(fmt::runtime(Host::TranslateStdString("GS", "Hash cache has used {:.2f} MB of VRAM, disabling.")),
                                static_cast<float>(usage) / 1048576.0f),
                    15.0f);
        m_tc->RemoveAll(true, false, true);
        Device().PurgePool();
        GSConfig.texture_preloading = 1;
    }
    m_skip = 0;
    m_skip_offset = 0;
    GSRenderer::VSync(field, registers_written, idle_frame);
    // The picture is out: the texture worker may read till the next frame's first draw.
    m_tc->Replacements().EndFrame();
}

GSTexture* GSRendererHW::GetOutput(int i, float& scale, int& y_offset) {
    // The renderer base may read the offset whichever way this returns.
    y_offset = 0;
    const GSVector4i r = m_pcrtc.GetFramebufferRect(i);
    const GSPCRTCRegs::Circuit& c = m_pcrtc.circuit[i >= 0 ? i : 1];
    if (c.displayRect.right <= c.displayRect.left || c.displayRect.bottom <= c.displayRect.top || c.FBW == 0 ||
        r.left < 0 || r.top < 0)
        return nullptr;
    const u64 key = buffer_key((c.FBP * 32) & 0x3FFF, c.FBW, c.PSM);
    GSTextureCache::Target* t = m_tc->LookupDisplayTarget(key, {r.right, r.bottom}, GetTextureScaleFactor(), false);
    // With every target gone (a device made anew), the picture is what local memory holds.
    if (!t && m_display_from_memory)
        t = m_tc->LookupDisplayTarget(key, {r.right, r.bottom}, GetTextureScaleFactor(), true);
    if (!t) return nullptr;
    u32 base = c.FBP * 32;
    if (base < t->Tbp()) {
        u32 end = t->m_end_block;
        if (end < t->Tbp()) end += 0x4000;
        if (end > 0x4000) base += 0x4000;
    }
    t->Update(false);
    scale = t->m_scale;
    if (base > t->Tbp() && c.FBW != 0)
        y_offset = static_cast<int>((base - t->Tbp()) / 32 / c.FBW * GSLocalMemory::m_psm[c.PSM & 63].pageSize[1]);
    if (GSConfig.SaveFrame && GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame))
        t->m_texture->Save(GetDrawDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", static_cast<long long>(m_draw_count),
                                           static_cast<long long>(m_frame), i, c.FBP * 32, GSPsmName(c.PSM)));
    return t->m_texture;
}

GSTexture* GSRendererHW::GetFeedbackOutput(float& scale) {
    const u64 extbuf = PrivReg(0xB0);
    const int i = static_cast<int>((extbuf >> 20) & 1);
    const u32 exbp = gs_bits(extbuf, 0, 14), exbw = gs_bits(extbuf, 14, 6);
    const GSPCRTCRegs::Circuit& c = m_pcrtc.circuit[i];
    const GSVector4i r = m_pcrtc.GetFramebufferRect(i);
    GSTextureCache::Target* t = m_tc->LookupDisplayTarget(buffer_key(exbp, exbw, c.PSM), {r.right, r.bottom},
                                                          GetTextureScaleFactor(), true);
    if (!t) return nullptr;
    t->Update(false);
    scale = t->m_scale;
    if (GSConfig.SaveFrame && GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame))
        t->m_texture->Save(GetDrawDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", static_cast<long long>(m_draw_count),
                                           static_cast<long long>(m_frame), 3, exbp, GSPsmName(c.PSM)));
    return t->m_texture;
}

void GSRendererHW::InvalidateVideoMem(const u64& bitbltbuf, const GSVector4i& r) {
    // Local memory gets the clear before the transfer writes over it.
    if (m_clear.pages) WriteContinuedClearToMemory();
    const u32 dbp = gs_bits(bitbltbuf, 32, 14), dbw = gs_bits(bitbltbuf, 48, 6), dpsm = gs_bits(bitbltbuf, 56, 6);
    if (r.right <= 2048 && r.bottom <= 2048) {
        m_tc->InvalidateVideoMem(dbp, dbw, dpsm, r, true);
        return;
    }
    // An upload that wraps: every piece, the two that wrap on one axis too.
    const int x1 = std::min(r.right, 2048), y1 = std::min(r.bottom, 2048);
    m_tc->InvalidateVideoMem(dbp, dbw, dpsm, {r.left, r.top, x1, y1}, true);
    if (r.right > 2048) m_tc->InvalidateVideoMem(dbp, dbw, dpsm, {0, r.top, r.right - 2048, y1}, true);
    if (r.bottom > 2048) m_tc->InvalidateVideoMem(dbp, dbw, dpsm, {r.left, 0, x1, r.bottom - 2048}, true);
    if (r.right > 2048 && r.bottom > 2048)
        m_tc->InvalidateVideoMem(dbp, dbw, dpsm, {0, 0, r.right - 2048, r.bottom - 2048}, true);
}

void GSRendererHW::InvalidateLocalMem(const u64& bitbltbuf, const GSVector4i& r, bool clut) {
    if (m_clear.pages) WriteContinuedClearToMemory();
    if (clut) return;
    EndChannelShuffleSequence();
    const u32 sbp = gs_bits(bitbltbuf, 0, 14), sbw = gs_bits(bitbltbuf, 16, 6), spsm = gs_bits(bitbltbuf, 24, 6);
    for (auto it = m_transfer_log.rbegin(); it != m_transfer_log.rend(); ++it) {
        if (it->draw != m_draw_count) continue;
        if (gs_bits(it->blit, 32, 14) == sbp && gs_bits(it->blit, 56, 6) == spsm && it->rect == r) {
            // Local memory holds the newer copy: what the targets keep of it is stale.
            m_tc->InvalidateVideoMem(sbp, sbw, spsm, r, true);
            return;
        }
    }
    const u32 dbp = gs_bits(bitbltbuf, 32, 14);
    const bool same_base = gs_bits(m_prev_env.TRXDIR, 0, 2) == 2 && sbp == dbp;
    m_tc->InvalidateLocalMem(sbp, sbw, spsm, r, same_base);
}

void GSRendererHW::Move() {
    EndChannelShuffleSequence();
    if (gs_bits(m_env.TRXDIR, 0, 2) == 3) return;
    if (m_move_hook && m_move_hook(*this)) {
        m_env.TRXDIR |= 3;
        return;
    }
    const u64 blit = m_env.BITBLTBUF, pos = m_env.TRXPOS, reg = m_env.TRXREG;
    const bool moved = m_tc->Move(gs_bits(blit, 0, 14), gs_bits(blit, 16, 6), gs_bits(blit, 24, 6), gs_bits(pos, 0, 11),
                                  gs_bits(pos, 16, 11), gs_bits(blit, 32, 14), gs_bits(blit, 48, 6), gs_bits(blit, 56, 6),
                                  gs_bits(pos, 32, 11), gs_bits(pos, 48, 11), gs_bits(reg, 0, 12), gs_bits(reg, 32, 12));
    if (!moved) GSState::Move();
    else m_env.TRXDIR |= 3;
}

int GSRendererHW::ShiftDrawOrigin(int frame_page_delta, int depth_page_delta, int x, int y) {
    auto move_base = [](u64& reg, int delta) {
        reg = (reg & ~u64{0x1FF}) | (static_cast<u64>(static_cast<s64>(gs_bits(reg, 0, 9)) + delta) & 0x1FF);
    };
    m_target_offset_applied = true;
    move_base(m_draw_regs.frame, frame_page_delta);
    move_base(m_draw_regs.zbuf, depth_page_delta);
    for (u32 i = 0; i < m_vertex.tail; ++i) {
        m_vertex.buff[i].X = static_cast<u16>(m_vertex.buff[i].X + x * 16);
        m_vertex.buff[i].Y = static_cast<u16>(m_vertex.buff[i].Y + y * 16);
    }
    // The trace's bounds follow, so what is decided from them after the move sees the moved draw.
    for (GSVertexTrace::Vertex* v : {&m_vt.min, &m_vt.max}) {
        v->p.x += static_cast<float>(x);
        v->p.y += static_cast<float>(y);
    }
    m_r = {m_r.left + x, m_r.top + y, m_r.right + x, m_r.bottom + y};
    return y;
}

