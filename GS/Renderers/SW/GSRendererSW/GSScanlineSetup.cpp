// A draw's registers condensed into the selector of its span routines and their per-draw constants:
// tests that cannot fail are dropped, writes that change nothing masked out, draws that change nothing refused.
#include "GS/Renderers/SW/GSRendererSW/GSScanlineSetup.h"

#include "GS/GSState/GSRegs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Condenses the register state of a draw into a selector and a set of constants, and converts its
// vertices to the rasterizers' floats. GSConvertVerticesSW has to run before
// GSBuildScanlineParams, which shifts the converted texture coordinates for linear filtering.
// GSDivideByQ decides whether that conversion divides by Q, and the builder's fst flag must agree
// with it. Palette and dither tables are copied into the job, so later register changes do not
// reach it.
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
// With select all ones a coordinate is ANDed with min and ORed with max; with select zero it is
// clamped between them. For a size of 256, repeat gives 255 and 0, so 300 wraps to 44. Region
// clamp caps its bounds at the last texel, so an upper bound of 600 becomes 255.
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

// Rebuilds the rows only when the matrix register changes.
void GSDitherTable::Update(u64 new_dimx) {
    if (new_dimx == dimx) return;
    dimx = new_dimx;
    const u64 v = new_dimx;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            // Entries are 3-bit signed numbers: shifting up and back by 29 turns 7 into -1 and 4
            // into -4.
            const s16 d = static_cast<s16>(static_cast<s32>(bits(v, 16 * r + 4 * k, 3) << 29) >> 29);
            rows[r].rb[2 * k] = rows[r].rb[2 * k + 1] = d;
            rows[r].ga[k] = static_cast<u16>(d);
        }
}

// Also writes the null that ends the list, so levels must be set in ascending order and the array
// needs one entry beyond the last level.
void GSScanlineJobTables::SetSource(int level, const GSVector4i& r, GSTextureCacheSW::Texture* t) {
    m_tex[level] = {r, t};
    m_tex[level + 1].t = nullptr;
}

// True when S and T can be divided once per vertex: Q is constant but not 1, or the primitives are
// sprites. Mipmapped draws keep Q because the level of detail depends on it, and other draws with
// varying Q need the division per pixel.
bool GSDivideByQ(const GSState& s) {
    if (s.IsMipMapActive()) return false;
    if (s.m_vt.equal(GSVertexTrace::kEqQ)) return s.m_vt.min.t.z != 1.0f;
    return s.m_vt.prim_class == 3;
}

// Positions lose the 1/16-pixel offset, and texture coordinates become texels scaled by 65536. U
// has four fraction bits, so it is multiplied by 4096: 24, or 1.5 texels, becomes 98304. Colour
// and fog are scaled by 128, which keeps 255 at 32640, within a signed 16-bit lane.
void GSConvertVerticesSW(const GSState& s, GSVertexSW* dst, bool divide) {
    const GSDrawContext& ctx = *s.m_context;
    const u64 prim = s.m_prev_env.PRIM;
    const u32 cls = s.m_vt.prim_class;
    const bool tme = (prim >> 4) & 1, fst = (prim >> 8) & 1;
    const float ofx = static_cast<float>(bits(ctx.XYOFFSET, 0, 16)), ofy = static_cast<float>(bits(ctx.XYOFFSET, 32, 16));
    const float tw = static_cast<float>(1u << bits(ctx.TEX0, 26, 4)) * 65536.0f;
    const float th = static_cast<float>(1u << bits(ctx.TEX0, 30, 4)) * 65536.0f;
    const u32 zclass = GSLocalMemory::m_psm[bits(ctx.ZBUF, 24, 4) | 0x30].formatClass;
    const u32 zmax = zclass <= 2 ? 0xFFFFFFFFu >> (8 * zclass) : 0xFFFFFFFFu;
    const u32 count = s.m_vertex.tail;
    for (u32 i = 0; i < count; ++i) {
        const GSVertex& v = s.m_vertex.buff[i];
        GSVertexSW& o = dst[i];
        o = GSVertexSW();
        o.x = (static_cast<float>(v.X) - ofx) / 16.0f;
        o.y = (static_cast<float>(v.Y) - ofy) / 16.0f;
        const float fog = static_cast<float>(v.FOG) * 128.0f;
        if (cls == 3) o.set_sprite_position(static_cast<float>(static_cast<s32>(v.Z)), fog);
        else o.z = static_cast<double>(v.Z);
        if (tme) {
            if (fst) {
                o.t[0] = static_cast<float>(v.U) * 4096.0f;
                o.t[1] = static_cast<float>(v.V) * 4096.0f;
            } else if (divide) {
                // Both vertices of a sprite take the Q of its second.
                const float q = cls == 3 ? s.m_vertex.buff[std::min(i | 1, count - 1)].Q : v.Q;
                // The i | 1 above pairs vertices 4 and 5 on the Q of 5, and the min keeps an odd
                // last vertex inside the buffer.
                o.t[0] = v.S / q * tw;
                o.t[1] = v.T / q * th;
            } else {
                o.t[0] = v.S * tw;
                o.t[1] = v.T * th;
                o.t[2] = v.Q;
            }
        }
        o.t[3] = fog;
        // Sprite depth is capped here at what the format can hold, such as 0xFFFFFF for 24 bits.
        // Other primitives rely on the zclamp flag set in GSBuildScanlineParams.
        if (cls == 3) o.set_sprite_depth(std::min(v.Z, zmax));
        o.c[0] = static_cast<float>(v.R) * 128.0f;
        o.c[1] = static_cast<float>(v.G) * 128.0f;
        o.c[2] = static_cast<float>(v.B) * 128.0f;
        o.c[3] = static_cast<float>(v.A) * 128.0f;
    }
}

// Expects the job's vertices, bounds and clip rectangle to be filled in. False means there is
// nothing to draw or no texture to be had, and the job's selector is then left unset.
bool GSBuildScanlineParams(GSState& s, GSRasterizerData& job, GSScanlineJobTables& tables, GSDitherTable& dither,
                           const GSScanlineSetupRules& rules) {
    GSRasterizerData* data = &job;
    GSScanlineDrawParams& gd = data->params;
    const GSDrawEnv& env = s.m_prev_env;
    const GSDrawContext& ctx = *s.m_context;
    GSVertexTrace& vt = s.m_vt;
    const u64 prim = env.PRIM;
    const u32 cls = vt.prim_class;
    const bool tme = (prim >> 4) & 1, fst_bit = (prim >> 8) & 1;

    gd.local_memory = s.m_mem.vm8();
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
    // A set bit in fm or zm protects that bit from being written. Depth is wholly protected when
    // its mask bit is set or the depth test is disabled.
    u32 fm = static_cast<u32>(ctx.FRAME >> 32);
    u32 zm = ((ctx.ZBUF >> 32) & 1) || !zte ? 0xFFFFFFFFu : 0u;
    const u32 fmsk = psm_of(fpsm_code).storedBitsMask;

    if ((fpsm_code & 0xF) == 1 && date) return false;
    // A depth test that never passes protects everything, and the mask check below then refuses
    // the draw.
    if (zte && ztst == 0) fm = zm = 0xFFFFFFFFu;

    const u64 tex0 = ctx.TEX0;
    const u32 tpsm = bits(tex0, 20, 6);
    const bool palette = tme && psm_of(tpsm).paletteSize != 0;
    if (palette) s.m_mem.clut().Read32(tex0, env.TEXA);

    // When the outcome of the alpha test is already known, atst keeps its initial value and the
    // spans need no test.
    if (ate && !s.TryAlphaTest(fm, zm)) {
        sel.atst = atst_reg;
        // Keeping only the alpha on failure has meaning for 32-bit frames alone; in other formats
        // mode 3 acts as mode 1, frame only.
        sel.afail = afail_reg == 3 && (fpsm_code & 0xF) != 0 ? 1 : afail_reg;
        u32 aref = bits(ctx.TEST, 4, 8);
        // Strict comparisons become inclusive ones with a shifted reference, leaving fewer cases
        // for the spans: greater than 127 turns into at least 128, and less than 128 into at most
        // 127.
        if (sel.atst == 6) {
            sel.atst = 5;
            ++aref;
        } else if (sel.atst == 2) {
            sel.atst = 3;
            --aref;
        }
        broadcast(gd.alpha_ref, aref);
    }

    // Only bits the format stores matter: a mask of 0xFF000000 on a 24-bit frame leaves fmf at 0,
    // a full write.
    const u32 fmf = fm & fmsk;
    const bool ftest = !(sel.atst == 1 && !(date && fpsm_code != PSMCT24));
    if (fmf == fmsk && zm == 0xFFFFFFFFu) return false;
    const bool fwrite = fmf != fmsk;
    sel.fwrite = fwrite;
    sel.ftest = ftest;

    // A draw that touches depth alone skips this whole block and so never looks up a texture.
    if (fwrite || ftest) {
        sel.fpsm = psm_of(fpsm_code).formatClass;
        const bool flat = vt.equal(GSVertexTrace::kEqColor);
        // Colours are interpolated only for lines and triangles whose vertices really differ.
        sel.iip = (cls == 1 || cls == 2) ? (((prim >> 3) & 1) && !flat) : 0;
        if (tme) {
            sel.tfx = bits(tex0, 35, 2);
            sel.tcc = bits(tex0, 34, 1);
            sel.fst = fst_bit;
            sel.ltf = rules.optimised_linear ? vt.filter.opt_linear : vt.filter.linear;
            if (palette) {
                sel.tlu = 1;
                // The job needs its own palette, because the shared one may be reloaded before a
                // worker gets to this draw.
                std::memcpy(tables.m_clut, s.m_mem.clut().Table32(), sizeof(tables.m_clut));
                gd.clut = tables.m_clut;
            }
            sel.wms = bits(ctx.CLAMP, 0, 2);
            sel.wmt = bits(ctx.CLAMP, 2, 2);
            // Modulating by 128 in all four channels returns the texel unchanged, so the cheaper
            // decal function gives the same result.
            if (sel.tfx == 0 && sel.tcc && flat && vt.min.c.r == 128 && vt.min.c.g == 128 && vt.min.c.b == 128 &&
                vt.min.c.a == 128)
                sel.tfx = 1;
            s.CalcPrimitiveCoverage();
            const bool mip = s.IsMipMapActive();
            const float uv[4] = {vt.min.t.x, vt.min.t.y, vt.max.t.x, vt.max.t.y};
            const u64 fitted = rules.fit_texture ? ctx.FitTextureSize(uv, sel.ltf, mip) : tex0;
            const GSVector4i r = s.GetTextureMinMax(fitted, ctx.CLAMP, sel.ltf, true);
            GSTextureCacheSW::Texture* t = rules.texture(0, fitted, env.TEXA, 0);
            if (!t) return false;
            tables.SetSource(0, r, t);
            sel.tw = t->m_tw - 3;
            if (!mip) {
                // Sprites and draws of constant Q were already divided during vertex conversion,
                // so the spans can treat them as fixed texel coordinates.
                sel.fst = sel.fst || cls == 3 || vt.equal(GSVertexTrace::kEqQ);
                // Linear filtering samples from half a texel back, and 32768 is half of 65536.
                // Coordinates with a Q still to divide by cannot be shifted here.
                if (sel.ltf && sel.fst)
                    for (int i = 0; i < data->num_vertices; ++i) {
                        data->vertices[i].t[0] -= 32768.0f;
                        data->vertices[i].t[1] -= 32768.0f;
                    }
            } else {
                const u64 tex1 = ctx.TEX1;
                // If even the nearest point is minified, the minification filter applies to the
                // whole draw, and its bit 2 selects linear. Bit 0 asks for blending between two
                // levels, which makes mmin 2 instead of 1.
                if (vt.lod_min > 0.0f) sel.ltf = (bits(tex1, 6, 3) >> 2) & 1;
                u32 mmin = 1 + (bits(tex1, 6, 3) & 1);
                bool lcm = tex1 & 1;
                const u32 mxl = std::min(bits(tex1, 2, 3), 6u);
                // K is a signed 12-bit number with four fraction bits; multiplying by 4096 brings
                // it to 16.16, so 24, or 1.5, becomes 98304.
                float k = static_cast<float>(static_cast<s32>(static_cast<u32>(tex1 >> 32) << 20) >> 20) * 4096.0f;
                const float maxlevel = static_cast<float>(mxl) * 65536.0f;
                const int level = static_cast<int>(std::floor(vt.lod_min));
                // When the whole draw lies at or past the last level, the level is fixed and the
                // clamp below brings it back to mxl: level 5 with mxl 3 ends at 3.
                if (level >= static_cast<int>(mxl)) {
                    k = static_cast<float>(level) * 65536.0f;
                    lcm = true;
                    mmin = 1;
                }
                if (sel.fst) lcm = true;
                // Blending also reads the next level up, so the limit stays one step below the
                // last: with mxl 3 it is 196607, level 2 with fraction 0xFFFF.
                const float lod = maxlevel - (mmin == 2 ? 1.0f : 0.0f);
                sel.mmin = mmin;
                sel.lcm = lcm;
                if (!lcm) {
                    broadcast(gd.lod_max, lod);
                    // The level falls as log2 of Q rises, hence the negative scale, which TEX1
                    // multiplies by a power of two.
                    broadcast(gd.lod_scale, -65536.0f * static_cast<float>(1u << bits(tex1, 19, 2)));
                    broadcast(gd.lod_bias, k);
                } else {
                    s32 v = static_cast<s32>(std::clamp(k, 0.0f, lod));
                    // Without blending the level is rounded to the nearest and its fraction
                    // dropped: 98304, or 1.5, becomes level 2.
                    if (mmin == 1) v = (v + 0x8000) & 0x7FFF0000;
                    std::fill(std::begin(gd.fixed_level), std::end(gd.fixed_level), v >> 16);
                    std::fill(std::begin(gd.fixed_level_frac), std::end(gd.fixed_level_frac), static_cast<u16>(v & 0xFFFF));
                }
                // GetTextureMinMax reads the shared vertex trace, so its range is halved for each
                // level and must be restored on every way out.
                const GSVertexTrace::Vertex saved_min = vt.min, saved_max = vt.max;
                u64 clamp = ctx.CLAMP;
                for (u32 lv = 1; lv <= mxl; ++lv) {
                    const u64 ltex0 = s.GetTex0ForMipLevel(static_cast<int>(lv));
                    vt.min.t.x /= 2, vt.min.t.y /= 2;
                    vt.max.t.x /= 2, vt.max.t.y /= 2;
                    // Adding the 3 back passes on the width exponent of level 0.
                    GSTextureCacheSW::Texture* lt = rules.texture(static_cast<int>(lv), ltex0, env.TEXA, sel.tw + 3);
                    if (!lt) {
                        vt.min = saved_min;
                        vt.max = saved_max;
                        return false;
                    }
                    const u64 minu = bits(clamp, 4, 10) >> 1, maxu = bits(clamp, 14, 10) >> 1;
                    const u64 minv = bits(clamp, 24, 10) >> 1, maxv = bits(clamp, 34, 10) >> 1;
                    // Region bounds halve with each level while the low four bits, the wrap modes,
                    // stay: a bound of 64 is 32 at level 1 and 16 at level 2.
                    clamp = (clamp & 0xF) | minu << 4 | maxu << 14 | minv << 24 | maxv << 34;
                    tables.SetSource(static_cast<int>(lv), s.GetTextureMinMax(ltex0, clamp, sel.ltf, true), lt);
                }
                vt.min = saved_min;
                vt.max = saved_max;
            }
            const u32 tw = bits(fitted, 26, 4), th = bits(fitted, 30, 4);
            const u32 w = tw > 10 ? 1 : 1u << tw, h = th > 10 ? 1 : 1u << th;
            const Wrap u = wrap_axis(sel.wms, w, bits(ctx.CLAMP, 4, 10), bits(ctx.CLAMP, 14, 10));
            const Wrap v = wrap_axis(sel.wmt, h, bits(ctx.CLAMP, 24, 10), bits(ctx.CLAMP, 34, 10));
            // The first four lanes serve U and the last four V.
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
        if (!s.IsOpaque()) {
            sel.abe = (prim >> 6) & 1;
            sel.aba = bits(ctx.ALPHA, 0, 2);
            sel.abb = bits(ctx.ALPHA, 2, 2);
            sel.abc = bits(ctx.ALPHA, 4, 2);
            sel.abd = bits(ctx.ALPHA, 6, 2);
            sel.pabe = env.PABE & 1;
            sel.aa1 = rules.coverage_from_state ? s.IsCoverageAlpha() : ((prim >> 7) & 1) && (cls == 1 || cls == 2);
            std::fill(std::begin(gd.alpha_fix), std::end(gd.alpha_fix), static_cast<u16>(bits(ctx.ALPHA, 32, 8) * 128));
        }
        // The frame has to be read back if blending uses its colour or alpha, its alpha is tested,
        // a failed alpha test preserves that alpha, or just some of its bits are protected.
        sel.rfb = sel.aba == 1 || sel.abb == 1 || sel.abc == 1 || sel.abd == 1 || sel.date ||
                  (sel.afail == 3 && sel.atst != 1) || (sel.fpsm <= 2 && fmf != 0 && fmf != fmsk);
        sel.cclamp = env.COLCLAMP & 1;
        sel.fba = ctx.FBA & 1;
        if (env.DTHE & 1) {
            sel.dthe = 1;
            dither.Update(env.DIMX);
            // Copied for the same reason as the palette: the caller's table may change while the
            // job waits.
            std::memcpy(tables.m_dither, dither.rows, sizeof(dither.rows));
            gd.dither_table = tables.m_dither;
        }
    }

    const bool ztest = zte && (ztst == 2 || ztst == 3);
    const bool zwrite = zm != 0xFFFFFFFFu;
    sel.ztest = ztest;
    sel.zw = zwrite;
    if (ztest || zwrite) {
        sel.zpsm = psm_of(zpsm_code).formatClass;
        sel.ztst = ztest ? ztst : 1;
        sel.zequal = vt.equal(GSVertexTrace::kEqZ);
        const double zmax = vt.max.p.z;
        // Depths from 2^31 up do not fit a signed 32-bit integer.
        sel.zoverflow = zmax >= 2147483648.0;
        // Set when the largest depth exceeds the format, as 0x1234567 does for 24 bits.
        sel.zclamp = (0xFFFFFFFFull >> (8 * sel.zpsm)) < static_cast<u64>(std::max(0.0, zmax));
    }

    // The masks are brought into the stored layout, with bits outside the format protected. For 16
    // bits the top five bits of each colour and the top alpha bit are packed together: 0x00FF0000,
    // blue protected, becomes 0xFFFF7C00.
    if (sel.fpsm == 1) fm |= 0xFF000000u;
    else if (sel.fpsm == 2)
        fm = ((fm & 0x8000F800u) >> 16 | (fm & 0x00F800F8u) >> 9 | (fm & 0x8000F800u) >> 6 | (fm & 0x00F800F8u) >> 3) |
             0xFFFF0000u;
    if (sel.zpsm == 1) zm |= 0xFF000000u;
    else if (sel.zpsm == 2) zm |= 0xFFFF0000u;
    broadcast(gd.fm, fm);
    broadcast(gd.zm, zm);

    // An untested sprite inside the scissor can skip the per-pixel coverage mask if its edges fall
    // on groups of four pixels.
    if (cls == 3 && !sel.ftest && !sel.ztest) {
        const GSVector4i& b = data->bounds;
        const GSVector4i& clip = data->clip_rect;
        if (b.left >= clip.left && b.top >= clip.top && b.right <= clip.right && b.bottom <= clip.bottom) {
            sel.notest = 1;
            const int ofx = static_cast<int>(bits(ctx.XYOFFSET, 0, 16));
            for (u32 i = 0; i < s.m_index.tail; ++i) {
                // Rounds the 1/16-pixel position up to a whole pixel: an offset of 120 gives 8,
                // which is aligned, while 72 gives 5 and clears the flag.
                const int x = (static_cast<int>(s.m_vertex.buff[s.m_index.buff[i]].X) - ofx + 15) >> 4;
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
