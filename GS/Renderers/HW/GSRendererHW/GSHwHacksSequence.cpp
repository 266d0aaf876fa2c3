// The render fix for a blur made in five draws at native size: the frame copied twice over the whole target
// the next draw reads, once at half size, and the rest of the sequence skipped until the draw that reads
// the half-size picture back.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

bool GSRendererHW::HookHalfSizeBlurSequence(s32& skip, SkipHook otherwise) {
    HookState::BlurSequence& s = m_hook_state.blur;
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf;
    const bool tme = (m_prev_env.PRIM >> 4) & 1;
    const int* sc = m_context->scissor_px;
    const GSVector4i scissor{sc[0], sc[1], sc[2], sc[3]};
    const auto set_fbw = [&](u32 fbw) { m_draw_regs.frame = (m_draw_regs.frame & ~(u64{0x3F} << 16)) | u64{fbw & 0x3F} << 16; };
    const auto whole = [&] {
        set_fbw(s.fbw);
        m_draw_regs.zbuf |= u64{1} << 32;
        ReplaceWithSprite({0, 0, s.size.x, s.size.y}, {0, 0, s.size.x, s.size.y}, s.size, scissor);
    };
    switch (s.step) {
    case 0: {
        const bool starts = gs_bits(frame, 16, 6) == 2 && gs_bits(frame, 0, 9) == gs_bits(zbuf, 0, 9) && !tme &&
                            m_batch_ctx >= 0;
        if (!starts) return otherwise(*this, skip);
        const u64 next_tex0 = m_env.CTXT[m_batch_ctx & 1].TEX0;
        const GSTextureCache::Target* t = FindHookTarget(gs_bits(next_tex0, 0, 14), gs_bits(next_tex0, 14, 6),
                                                         gs_bits(next_tex0, 20, 6), GSTextureCache::RenderTarget);
        if (!t) return true;
        s.size = {t->m_unscaled_width, t->m_unscaled_height};
        s.fbw = t->Bw();
        whole();
        s.key1 = m_draw_regs.frame;
        s.step = 1;
        return true;
    }
    case 1:
        whole();
        s.step = 2;
        return true;
    case 2: {
        const GSVector2i half{s.size.x / 2, s.size.y / 2};
        ReplaceWithSprite({0, 0, half.x, half.y}, {0, 0, s.size.x, s.size.y}, s.size, scissor);
        s.key2 = m_draw_regs.frame;
        const u64 tbw = gs_bits(m_draw_regs.frame, 16, 6) & ~1u;
        m_draw_regs.tex0 = (m_draw_regs.tex0 & ~(u64{0x3F} << 14)) | tbw << 14;
        s.step = 3;
        return true;
    }
    case 3:
        // The copies at the first key are the renderer's own now: what the targets held there is gone.
        m_tc->InvalidateTargetAt(GSTextureCache::RenderTarget, gs_bits(s.key1, 0, 9) * 32, gs_bits(s.key1, 24, 6), 0,
                                 false);
        s.step = 4;
        [[fallthrough]];
    default:
        if (tme && gs_bits(m_draw_regs.tex0, 0, 14) == gs_bits(s.key2, 0, 9) * 32) {
            skip = 0;
            s.step = 0;
        } else {
            skip = 1;
        }
        return true;
    }
}
