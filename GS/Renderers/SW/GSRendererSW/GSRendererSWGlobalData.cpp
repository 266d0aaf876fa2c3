// A draw's registers condensed into the selector of its span routines and their per-draw constants:
// tests that cannot fail are dropped, writes that change nothing masked out, draws that change nothing refused.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

#include "GS/GSState/GSRegs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

u32 bits(u64 v, int shift, int n) { return static_cast<u32>(v >> shift) & ((1u << n) - 1); }

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// Every lane, four or (for the 8-pixel routines) eight.
template <class T, size_t N>
void broadcast(T (&dst)[N], T v) {
    std::fill(std::begin(dst), std::end(dst), v);
}

// One axis of the wrap vectors: {min, max, select}.
struct Wrap {
    u16 min, max;
    u32 select;
};
Wrap wrap_axis(u32 mode, u32 size, u32 lo, u32 hi) {
    switch (mode) {
    case 0: return {static_cast<u16>(size - 1), 0, ~0u};
    case 1: return {0, static_cast<u16>(size - 1), 0};
    case 2: return {static_cast<u16>(std::min(lo, size - 1)), static_cast<u16>(std::min(hi, size - 1)), 0};
    // The OR value stays inside the texture: texel addresses have no bits past its size.
    default: return {static_cast<u16>(lo & (size - 1)), static_cast<u16>(hi & (size - 1)), ~0u};
    }
}

} // namespace

void GSRendererSW::UpdateDither(u64 dimx) {
    if (dimx == m_last_dimx) return;
    m_last_dimx = dimx;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            const s16 d = static_cast<s16>(static_cast<s32>(bits(dimx, 16 * r + 4 * k, 3) << 29) >> 29);
            m_dimx[r].rb[2 * k] = m_dimx[r].rb[2 * k + 1] = d;
            m_dimx[r].ga[k] = static_cast<u16>(d);
        }
}

bool GSRendererSW::GetScanlineGlobalData(SharedData* data) {
    GSScanlineDrawParams& gd = data->params;
    const GSDrawEnv& env = m_prev_env;
    const GSDrawContext& ctx = *m_context;
    const u64 prim = env.PRIM;
    const u32 cls = m_vt.prim_class;
    const bool tme = (prim >> 4) & 1, fst_bit = (prim >> 8) & 1;

    gd.local_memory = m_mem.vm8();
    gd.frame_offset = {ctx.frame.bp, ctx.frame.bw, ctx.frame.psm};
    gd.depth_offset = {ctx.depth.bp, ctx.depth.bw, ctx.depth.psm};
    if (!ctx.fzb) return false;
    gd.row_offsets = ctx.fzb->row;
    gd.column_offsets = ctx.fzb->col;
    GSScanlineKey sel = GSScanlineKey::From(GSScanlineKey::kInitial);
    sel.prim = cls;

    const u32 fpsm_code = bits(ctx.FRAME, 24, 6), zpsm_code = bits(ctx.ZBUF, 24, 4) | 0x30;
    const u32 atst_reg = bits(ctx.TEST, 1, 3), afail_reg = bits(ctx.TEST, 12, 2);
    const bool ate = ctx.TEST & 1, date = (ctx.TEST >> 14) & 1, zte = (ctx.TEST >> 16) & 1;
    const u32 ztst = bits(ctx.TEST, 17, 2);
    u32 fm = static_cast<u32>(ctx.FRAME >> 32);
    u32 zm = ((ctx.ZBUF >> 32) & 1) || !zte ? 0xFFFFFFFFu : 0u;
    const u32 fmsk = psm_of(fpsm_code).storedBitsMask;

    if ((fpsm_code & 0xF) == 1 && date) return false;
    if (zte && ztst == 0) fm = zm = 0xFFFFFFFFu;

    const u64 tex0 = ctx.TEX0;
    const u32 tpsm = bits(tex0, 20, 6);
    const bool palette = tme && psm_of(tpsm).paletteSize != 0;
    if (palette) m_mem.clut().Read32(tex0, env.TEXA);

    if (ate && !TryAlphaTest(fm, zm)) {
        sel.atst = atst_reg;
        sel.afail = afail_reg == 3 && (fpsm_code & 0xF) != 0 ? 1 : afail_reg;
        u32 aref = bits(ctx.TEST, 4, 8);
        if (sel.atst == 6) {
            sel.atst = 5;
            ++aref;
        } else if (sel.atst == 2) {
            sel.atst = 3;
            --aref;
        }
        broadcast(gd.alpha_ref, aref);
    }

    const u32 fmf = fm & fmsk;
    const bool ftest = !(sel.atst == 1 && !(date && fpsm_code != PSMCT24));
    if (fmf == fmsk && zm == 0xFFFFFFFFu) return false;
    const bool fwrite = fmf != fmsk;
    sel.fwrite = fwrite;
    sel.ftest = ftest;

    if (fwrite || ftest) {
        sel.fpsm = psm_of(fpsm_code).formatClass;
        const bool flat = m_vt.equal(GSVertexTrace::kEqColor);
        sel.iip = (cls == 1 || cls == 2) ? (((prim >> 3) & 1) && !flat) : 0;
        if (tme) {
            sel.tfx = bits(tex0, 35, 2);
            sel.tcc = bits(tex0, 34, 1);
            sel.fst = fst_bit;
            sel.ltf = m_vt.filter.opt_linear;
            if (palette) {
                sel.tlu = 1;
                std::memcpy(data->m_clut, m_mem.clut().Table32(), sizeof(data->m_clut));
                gd.clut = data->m_clut;
            }
            sel.wms = bits(ctx.CLAMP, 0, 2);
            sel.wmt = bits(ctx.CLAMP, 2, 2);
            if (sel.tfx == 0 && sel.tcc && flat && m_vt.min.c.r == 128 && m_vt.min.c.g == 128 && m_vt.min.c.b == 128 &&
                m_vt.min.c.a == 128)
                sel.tfx = 1;
            CalcPrimitiveCoverage();
            const bool mip = IsMipMapActive();
            const float uv[4] = {m_vt.min.t.x, m_vt.min.t.y, m_vt.max.t.x, m_vt.max.t.y};
            const u64 fitted = ctx.FitTextureSize(uv, sel.ltf, mip);
            const GSVector4i r = GetTextureMinMax(fitted, ctx.CLAMP, sel.ltf, true);
            GSTextureCacheSW::Texture* t = m_tc->Lookup(fitted, env.TEXA, 0);
            if (!t) return false;
            data->SetSource(0, r, t);
            sel.tw = t->m_tw - 3;
            if (!mip) {
                sel.fst = sel.fst || cls == 3 || m_vt.equal(GSVertexTrace::kEqQ);
                if (sel.ltf && sel.fst)
                    for (int i = 0; i < data->num_vertices; ++i) {
                        data->vertices[i].t[0] -= 32768.0f;
                        data->vertices[i].t[1] -= 32768.0f;
                    }
            } else {
                const u64 tex1 = ctx.TEX1;
                if (m_vt.lod_min > 0.0f) sel.ltf = (bits(tex1, 6, 3) >> 2) & 1;
                u32 mmin = 1 + (bits(tex1, 6, 3) & 1);
                bool lcm = tex1 & 1;
                const u32 mxl = std::min(bits(tex1, 2, 3), 6u);
                float k = static_cast<float>(static_cast<s32>(static_cast<u32>(tex1 >> 32) << 20) >> 20) * 4096.0f;
                const float maxlevel = static_cast<float>(mxl) * 65536.0f;
                const int level = static_cast<int>(std::floor(m_vt.lod_min));
                if (level >= static_cast<int>(mxl)) {
                    k = static_cast<float>(level) * 65536.0f;
                    lcm = true;
                    mmin = 1;
                }
                if (sel.fst) lcm = true;
                const float lod = maxlevel - (mmin == 2 ? 1.0f : 0.0f);
                sel.mmin = mmin;
                sel.lcm = lcm;
                if (!lcm) {
                    broadcast(gd.lod_max, lod);
                    broadcast(gd.lod_scale, -65536.0f * static_cast<float>(1u << bits(tex1, 19, 2)));
                    broadcast(gd.lod_bias, k);
                } else {
                    s32 v = static_cast<s32>(std::clamp(k, 0.0f, lod));
                    if (mmin == 1) v = (v + 0x8000) & 0x7FFF0000;
                    std::fill(std::begin(gd.fixed_level), std::end(gd.fixed_level), v >> 16);
                    std::fill(std::begin(gd.fixed_level_frac), std::end(gd.fixed_level_frac), static_cast<u16>(v & 0xFFFF));
                }
                const GSVertexTrace::Vertex saved_min = m_vt.min, saved_max = m_vt.max;
                u64 clamp = ctx.CLAMP;
                for (u32 lv = 1; lv <= mxl; ++lv) {
                    const u64 ltex0 = GetTex0ForMipLevel(static_cast<int>(lv));
                    m_vt.min.t.x /= 2, m_vt.min.t.y /= 2;
                    m_vt.max.t.x /= 2, m_vt.max.t.y /= 2;
                    GSTextureCacheSW::Texture* lt = m_tc->Lookup(ltex0, env.TEXA, sel.tw + 3);
                    if (!lt) {
                        m_vt.min = saved_min;
                        m_vt.max = saved_max;
                        return false;
                    }
                    const u64 minu = bits(clamp, 4, 10) >> 1, maxu = bits(clamp, 14, 10) >> 1;
                    const u64 minv = bits(clamp, 24, 10) >> 1, maxv = bits(clamp, 34, 10) >> 1;
                    clamp = (clamp & 0xF) | minu << 4 | maxu << 14 | minv << 24 | maxv << 34;
                    data->SetSource(static_cast<int>(lv), GetTextureMinMax(ltex0, clamp, sel.ltf, true), lt);
                }
                m_vt.min = saved_min;
                m_vt.max = saved_max;
            }
            const u32 tw = bits(fitted, 26, 4), th = bits(fitted, 30, 4);
            const u32 w = tw > 10 ? 1 : 1u << tw, h = th > 10 ? 1 : 1u << th;
            const Wrap u = wrap_axis(sel.wms, w, bits(ctx.CLAMP, 4, 10), bits(ctx.CLAMP, 14, 10));
            const Wrap v = wrap_axis(sel.wmt, h, bits(ctx.CLAMP, 24, 10), bits(ctx.CLAMP, 34, 10));
            for (int i = 0; i < 4; ++i) {
                gd.wrap_min[i] = u.min;
                gd.wrap_min[4 + i] = v.min;
                gd.wrap_max[i] = u.max;
                gd.wrap_max[4 + i] = v.max;
            }
            gd.wrap_quad[0] = u.min;
            gd.wrap_quad[1] = v.min;
            gd.wrap_quad[2] = u.max;
            gd.wrap_quad[3] = v.max;
            gd.wrap_select[0] = gd.wrap_select[1] = u.select;
            gd.wrap_select[2] = gd.wrap_select[3] = v.select;
            for (int i = 0; i < 4; ++i) gd.wrap_select_inv[i] = ~gd.wrap_select[i];
        }
        if ((prim >> 5) & 1) {
            sel.fge = 1;
            broadcast(gd.fog_rb, static_cast<u32>(env.FOGCOL) & 0x00FF00FF);
            broadcast(gd.fog_ga, static_cast<u32>(env.FOGCOL >> 8) & 0x00FF00FF);
        }
        if (fpsm_code != PSMCT24) {
            sel.date = date;
            sel.datm = (ctx.TEST >> 15) & 1;
        }
        if (!IsOpaque()) {
            sel.abe = (prim >> 6) & 1;
            sel.aba = bits(ctx.ALPHA, 0, 2);
            sel.abb = bits(ctx.ALPHA, 2, 2);
            sel.abc = bits(ctx.ALPHA, 4, 2);
            sel.abd = bits(ctx.ALPHA, 6, 2);
            sel.pabe = env.PABE & 1;
            sel.aa1 = IsCoverageAlpha();
            std::fill(std::begin(gd.alpha_fix), std::end(gd.alpha_fix), static_cast<u16>(bits(ctx.ALPHA, 32, 8) * 128));
        }
        sel.rfb = sel.aba == 1 || sel.abb == 1 || sel.abc == 1 || sel.abd == 1 || sel.date ||
                  (sel.afail == 3 && sel.atst != 1) || (sel.fpsm <= 2 && fmf != 0 && fmf != fmsk);
        sel.cclamp = env.COLCLAMP & 1;
        sel.fba = ctx.FBA & 1;
        if (env.DTHE & 1) {
            sel.dthe = 1;
            UpdateDither(env.DIMX);
            std::memcpy(data->m_dither, m_dimx, sizeof(m_dimx));
            gd.dither_table = data->m_dither;
        }
    }

    const bool ztest = zte && (ztst == 2 || ztst == 3);
    const bool zwrite = zm != 0xFFFFFFFFu;
    sel.ztest = ztest;
    sel.zw = zwrite;
    if (ztest || zwrite) {
        sel.zpsm = psm_of(zpsm_code).formatClass;
        sel.ztst = ztest ? ztst : 1;
        sel.zequal = m_vt.equal(GSVertexTrace::kEqZ);
        const double zmax = m_vt.max.p.z;
        sel.zoverflow = zmax >= 2147483648.0;
        sel.zclamp = (0xFFFFFFFFull >> (8 * sel.zpsm)) < static_cast<u64>(std::max(0.0, zmax));
    }

    if (sel.fpsm == 1) fm |= 0xFF000000u;
    else if (sel.fpsm == 2)
        fm = ((fm & 0x8000F800u) >> 16 | (fm & 0x00F800F8u) >> 9 | (fm & 0x8000F800u) >> 6 | (fm & 0x00F800F8u) >> 3) |
             0xFFFF0000u;
    if (sel.zpsm == 1) zm |= 0xFF000000u;
    else if (sel.zpsm == 2) zm |= 0xFFFF0000u;
    broadcast(gd.fm, fm);
    broadcast(gd.zm, zm);

    if (cls == 3 && !sel.ftest && !sel.ztest) {
        const GSVector4i& b = data->bounds;
        const GSVector4i& s = data->clip_rect;
        if (b.left >= s.left && b.top >= s.top && b.right <= s.right && b.bottom <= s.bottom) {
            sel.notest = 1;
            const int ofx = static_cast<int>(bits(ctx.XYOFFSET, 0, 16));
            for (u32 i = 0; i < m_index.tail; ++i) {
                const int x = (static_cast<int>(m_vertex.buff[m_index.buff[i]].X) - ofx + 15) >> 4;
                if (x & 3) {
                    sel.notest = 0;
                    break;
                }
            }
        }
    }
    gd.selector = sel;
    return true;
}
