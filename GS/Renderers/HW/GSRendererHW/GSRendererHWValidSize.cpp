// The area a draw's target must cover, and the looks at the registers already written for the next draw
// that tell whether the game is walking a larger surface page by page.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "common/Console.h"

#include <algorithm>
#include <cstdlib>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

int round_up(int v, int step) { return (v + step - 1) / step * step; }

// Frames between two out-of-bounds size warnings: a game can ask for such a size on every draw.
constexpr s32 kValidSizeWarningFrames = 600;

} // namespace

bool GSRendererHW::NextDrawHasSameRegisters() const {
    const GSDrawContext* next = NextDrawContext();
    if (!next) return false;
    const GSDrawContext& cur = *m_context;
    return (cur.TEX0 ^ next->TEX0) < 0x4000 && cur.TEX1 == next->TEX1 && cur.CLAMP == next->CLAMP &&
           cur.TEST == next->TEST && (cur.FRAME ^ next->FRAME) < 0x200 &&
           ((cur.ZBUF ^ next->ZBUF) & (u64{1} << 32)) == 0;
}

bool GSRendererHW::NextDrawAdvancesPage() const {
    if (!((m_prev_env.PRIM >> 4) & 1)) return false;
    const GSDrawContext* next = NextDrawContext();
    if (!next) return false;
    return gs_bits(next->TEX0, 0, 14) == gs_bits(m_draw_regs.tex0, 0, 14) + 32 &&
           gs_bits(next->FRAME, 0, 9) == gs_bits(m_draw_regs.frame, 0, 9) + 1 && NextDrawHasSameRegisters();
}

bool GSRendererHW::IsEightBitRegionCopy() const {
    if (!((m_prev_env.PRIM >> 4) & 1) || gs_bits(m_draw_regs.tex0, 20, 6) != PSMT8 || m_vt.prim_class != 3 ||
        m_index.tail < 2)
        return false;
    const float dx = m_vt.max.p.x - m_vt.min.p.x, dy = m_vt.max.p.y - m_vt.min.p.y;
    if (m_index.tail <= 2 && dx <= 8.0f && dy <= 8.0f) return false;
    if (dx > 64.0f) return false;
    if (dy > 64.0f) {
        // A tall column copy only when the texture is twice the frame's width and the copy whole pages.
        const GSVector4i r{static_cast<int>(m_vt.min.p.x), static_cast<int>(m_vt.min.p.y),
                           static_cast<int>(m_vt.max.p.x), static_cast<int>(m_vt.max.p.y)};
        if (gs_bits(m_draw_regs.tex0, 14, 6) != 2 * gs_bits(m_draw_regs.frame, 16, 6) ||
            !GSLocalMemory::IsPageAligned(gs_bits(m_draw_regs.frame, 24, 6), r))
            return false;
    }
    // The 8x2 sprite that reads one channel of a 32-bit pixel column as 8-bit indices.
    const GSVertex& a = m_vertex.buff[m_index.buff[0]];
    const GSVertex& b = m_vertex.buff[m_index.buff[1]];
    if ((std::abs(static_cast<int>(b.X) - static_cast<int>(a.X)) & ~0xF) == 128 &&
        (std::abs(static_cast<int>(b.Y) - static_cast<int>(a.Y)) & ~0xF) == 32)
        return true;
    return (m_draw_regs.clamp & 0xA) != 0;
}

GSVector2i GSRendererHW::GetValidSize(const GSTextureCache::Source* src, bool copy) {
    const u64 frame = m_draw_regs.frame;
    const u32 fbp = gs_bits(frame, 0, 9), fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    const int* sc = m_context->scissor_px;
    const GSVector4i& r = m_r;
    const GSLocalMemory::psm_t& fp = psm_of(fpsm);
    const int pw = static_cast<int>(fp.pageSize[0]), ph = static_cast<int>(fp.pageSize[1]);

    int h = std::min(sc[3], r.bottom);
    // A row of pages drawn at a time, the next row following: the whole scissor's height.
    if (fbw >= 2 && r.height() == ph) {
        const u32 end = GSLocalMemory::GetEndBlockAddress(fbp * 32, fbw, fpsm, r);
        const u32 pages = (end - fbp * 32 + 1) / 32;
        const GSDrawContext* next = NextDrawContext();
        if (pages % fbw == 0 && next && gs_bits(next->FRAME, 0, 9) == fbp + pages && !IsEightBitRegionCopy() &&
            NextDrawHasSameRegisters())
            h = std::max(h, sc[3]);
    }
    int w = std::min(static_cast<int>(std::max(fbw, 1u)) * 64, sc[2]);

    if (src && (m_channel_shuffle.active || NextDrawAdvancesPage())) {
        int sw, sh;
        if (const GSTextureCache::Target* t = src->m_from_target) {
            sw = t->m_valid.width();
            sh = t->m_valid.height();
        } else {
            sw = src->m_unscaled_width;
            sh = src->m_unscaled_height;
        }
        if (psm_of(src->Format()).bitsPerPixel == 8) {
            sw /= 2;
            sh /= 2;
        }
        w = round_up(std::max(w, sw), pw);
        h = round_up(std::max(h, sh), ph);
    }
    w = round_up(w, pw);
    h = round_up(h, ph);

    // A 16-bit copy of 32-bit data reads half of what it writes on one axis.
    if (src && m_vt.prim_class == 3 && fp.bitsPerPixel == 16) {
        const u32 tpsm = gs_bits(m_draw_regs.tex0, 20, 6);
        bool halve = psm_of(tpsm).bitsPerPixel == 16;
        if (halve && !copy) {
            const bool has_alpha = src->m_from_target && src->m_from_target->m_valid_alpha_high;
            halve = has_alpha || (gs_bits(m_draw_regs.tex0, 0, 14) != fbp * 32 && IsOpaque() &&
                                  !((m_context->TEX1 >> 6) & 1) && gs_bits(frame, 32, 32) != 0 &&
                                  m_tc->MoveTargetToFront(fbp * 32));
        }
        if (halve) {
            const u32 tbw = src->m_from_target ? gs_bits(src->m_from_target_TEX0, 14, 6) : src->Bw();
            const GSTextureCache::Target* t = src->m_from_target;
            if (static_cast<int>(tbw) == (w / pw + 1) / 2)
                w = std::min(t ? t->m_valid.width() : src->m_unscaled_width, w / 2);
            else
                h = std::min(t ? t->m_valid.height() : src->m_unscaled_height, h / 2);
        }
    }

    if (w > 2047 || h > 2047) {
        const s64 frame = m_frame;
        if (frame < m_valid_size_warned_frame || frame - m_valid_size_warned_frame >= kValidSizeWarningFrames) {
            LogDevWarning("Warning: GetValidSize out of bounds, X:%d Y:%d", w, h);
            m_valid_size_warned_frame = frame;
        }
        w = std::min(w, 2047);
        h = std::min(h, 2047);
    }
    return {w, h};
}

GSVector2i GSRendererHW::ComputeTargetSize(const GSTextureCache::Source* src, bool grow, bool copy) {
    const GSVector2i s = GetValidSize(src, copy);
    const u64 frame = m_draw_regs.frame;
    return m_tc->GetTargetSize(gs_bits(frame, 0, 9) * 32, gs_bits(frame, 16, 6), gs_bits(frame, 24, 6), s.x, s.y,
                               grow);
}
