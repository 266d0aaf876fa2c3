// A found target takes the draw's width and format: its descriptor restamped from the draw's key, and what
// a change of width leaves of its channel flags and valid area.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

} // namespace

bool GSRendererHW::BlendReadsDestination() const {
    if (!((m_prev_env.PRIM >> 6) & 1)) return false;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 fmsk = psm_of(fpsm).storedBitsMask;
    if ((gs_bits(m_draw_regs.frame, 32, 32) & fmsk) == fmsk) return false;
    const u64 alpha = m_context->ALPHA;
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    const u32 fix = gs_bits(alpha, 32, 8);
    // The source alone, or the destination alone.
    if ((a == b && d == 0) || (c == 2 && fix == 0 && d == 0) || (a == 0 && c == 2 && b == d && fix == 128)) return false;
    return true;
}

void GSRendererHW::RestampTarget(GSTextureCache::Target* t, u64 key, bool depth) {
    if (m_target_offset_applied || m_texture_shuffle || m_shuffle.kind || m_channel_shuffle.active) return;
    const u32 bw = GSTextureCache::Tbw(key), psm = GSTextureCache::Psm(key);
    // A view of other bits per pixel is the cache's to convert, not a restamp.
    if (psm_of(psm).bitsPerPixel != psm_of(t->Format()).bitsPerPixel) return;
    if (!depth && m_fill && !BlendReadsDestination() && psm == t->Format()) return;
    u32 new_bw = bw;
    // A one-page-wide key whose page holds the draw keeps the target's width.
    const GSLocalMemory::psm_t& e = psm_of(psm);
    if (bw == 1 && m_r.right <= static_cast<int>(e.pageSize[0]) && m_r.bottom <= static_cast<int>(e.pageSize[1]))
        new_bw = t->Bw();
    const bool width_changed = new_bw != t->Bw();
    u64 tex0 = GSTextureCache::MakeTex0(t->Tbp(), new_bw, psm);
    // Colour keeps the rest of its descriptor; depth takes none of it.
    if (!depth) tex0 |= t->m_TEX0 & ~u64{0x3FFFFFF};
    t->m_TEX0 = tex0;
    if (!width_changed || depth) return;
    const u32 fbmsk = gs_bits(m_draw_regs.frame, 32, 32);
    const bool writes = (~fbmsk & e.storedBitsMask) != 0;
    const bool zmsk = (m_draw_regs.zbuf >> 32) & 1;
    if ((writes || t->m_drawn_since_read.empty()) && !zmsk && fbmsk >= 0x1000000u) {
        // What the old layout held in the channels this draw keeps is not where the new layout reads it.
        if (fbmsk & 0x0F000000u) t->m_valid_alpha_low = false;
        if (fbmsk >= 0x10000000u) t->m_valid_alpha_high = false;
    }
    t->m_valid.right = std::min(t->m_valid.right, static_cast<int>(std::max(new_bw, 1u)) * 64);
    t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);
}
