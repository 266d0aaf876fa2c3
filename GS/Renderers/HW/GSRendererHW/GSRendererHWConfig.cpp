// The draw record's parts that are not blending: depth, colour mask, sampling, vertex transform, expansion
// of sprites and lines, the draw and sample areas, and the barriers a draw that reads its target needs.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "common/Console.h"

#include <algorithm>
#include <cmath>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

GSVector4i clamp_to(const GSVector4i& r, int w, int h) {
    return {std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w), std::clamp(r.bottom, 0, h)};
}

GSVector4i intersect(const GSVector4i& a, const GSVector4i& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

GSVector4i scaled(const GSVector4i& r, float s) {
    return {static_cast<int>(static_cast<float>(r.left) * s), static_cast<int>(static_cast<float>(r.top) * s),
            static_cast<int>(std::ceil(static_cast<float>(r.right) * s)),
            static_cast<int>(std::ceil(static_cast<float>(r.bottom) * s))};
}

} // namespace

void GSRendererHW::ConfigureDepth(GSTextureCache::Target* ds) {
    const u64 test = m_draw_regs.test;
    const u32 cls = m_vt.prim_class;
    if (!ds || !((test >> 16) & 1)) {
        m_conf.depth.ztst = 1;
    } else {
        m_conf.depth.ztst = gs_bits(test, 17, 2);
        const bool masked = (m_draw_regs.zbuf >> 32) & 1;
        const bool aa1_line = ((m_prev_env.PRIM >> 7) & 1) && cls == 1;
        m_conf.depth.zwe = !(masked || aa1_line);
        if (aa1_line) m_draw_regs.zbuf |= u64{1} << 32;
    }
    m_conf.cb_vs.max_depth = 0xFFFFFFFFu;
    m_conf.cb_ps.TA_MaxDepth_Af[2] = 0.0f;
    if (!ds) return;
    const u32 zcls = psm_of(gs_bits(m_draw_regs.zbuf, 24, 6) | 0x30).formatClass;
    const u32 zmax = zcls <= 2 ? 0xFFFFFFFFu >> (8 * zcls) : 0xFFFFFFFFu;
    const bool constant_z = m_vt.equal(GSVertexTrace::kEqZ);
    if ((cls == 1 || cls == 2) && !constant_z && m_conf.depth.zwe) m_conf.ps.zfloor = 1;
    if (m_conf.depth.zwe && m_vt.max.p.z > static_cast<float>(zmax)) {
        if (cls == 0 || cls == 3 || constant_z) {
            m_conf.cb_vs.max_depth = zmax;
        } else {
            m_conf.cb_ps.TA_MaxDepth_Af[2] = static_cast<float>(zmax) * 0x1p-32f;
            m_conf.ps.zclamp = 1;
        }
    }
}

void GSRendererHW::ConfigureColorMask(GSTextureCache::Target* rt) {
    (void)rt;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 fmsk = psm_of(fpsm).storedBitsMask;
    const u32 fbmsk = gs_bits(m_draw_regs.frame, 32, 32);
    m_conf.ps.dst_fmt = std::min<u32>(psm_of(fpsm).formatClass, 2);
    const u32 masked = fmsk & fbmsk;
    m_conf.colormask = 0;
    bool partial = false;
    for (int ch = 0; ch < 4; ++ch) {
        const u32 f = (fmsk >> (8 * ch)) & 0xFF, m = (masked >> (8 * ch)) & 0xFF;
        if (f == 0 || m == f) continue;
        m_conf.colormask |= 1u << ch;
        partial |= m != 0;
    }
    m_conf.ps.fbmask = 0;
    if (partial && GSConfig.accurate_blending_unit != 0) {
        m_conf.ps.fbmask = 1;
        for (int ch = 0; ch < 4; ++ch) m_conf.cb_ps.FbMask[ch] = static_cast<s32>((masked >> (8 * ch)) & 0xFF);
        const bool abe = (m_prev_env.PRIM >> 6) & 1;
        if (abe && (masked & 0xFFFFFF) && Device().Features().texture_barrier) m_conf.require_full_barrier = true;
        else m_conf.require_one_barrier = true;
    }
}

void GSRendererHW::ConfigureSampling(GSTextureCache::Source* src, const GSVector4i& region, GSTextureCache::Target* rt,
                                     GSTextureCache::Target* ds) {
    const float rscale = rt ? rt->m_scale : (ds ? ds->m_scale : 1.0f);
    if (!src || !src->m_texture) {
        m_conf.ps.tfx = 4;
        m_conf.cb_ps.ScaleFactor[0] = rscale * 0.0625f;
        m_conf.cb_ps.ScaleFactor[1] = 1.0f / rscale;
        m_conf.cb_ps.ScaleFactor[2] = rscale;
        return;
    }
    if (m_channel_hle && src->m_from_target) {
        ConfigureChannelShuffleSampling(src, rt);
        return;
    }
    const u64 tex0 = m_draw_regs.tex0, clamp = m_draw_regs.clamp, texa = m_draw_regs.texa;
    const u32 tw = 1u << std::min(gs_bits(tex0, 26, 4), 10u), th = 1u << std::min(gs_bits(tex0, 30, 4), 10u);
    const u32 tpsm = gs_bits(tex0, 20, 6);
    GSTexture* tex = src->m_texture;
    // A draw that reads its target at the pixel it writes reads it there, through the shader.
    if (rt && tex == rt->m_texture && CanSampleTargetInPlace()) {
        m_conf.tex = nullptr;
        m_conf.ps.tex_is_fb = 1;
        m_conf.vs.tme = 1;
        m_conf.ps.tfx = gs_bits(tex0, 35, 2);
        m_conf.ps.tcc = (tex0 >> 34) & 1;
        const bool fst_fb = (m_prev_env.PRIM >> 8) & 1;
        m_conf.vs.fst = m_conf.ps.fst = fst_fb;
        m_conf.cb_ps.ScaleFactor[0] = src->m_scale * 0.0625f;
        m_conf.cb_ps.ScaleFactor[1] = 1.0f / src->m_scale;
        m_conf.cb_ps.ScaleFactor[2] = rscale;
        return;
    }
    // A draw that samples the texture it draws into reads it where it lies when what it samples is apart
    // from what it draws; else (the GPU leaves reads of what the same primitive writes undefined) a copy.
    const bool own = (rt && tex == rt->m_texture) || (ds && tex == ds->m_texture);
    bool read_in_place = false;
    if (own && !src->m_region.HasEither()) {
        m_conf.tex = tex;
        const GSVector4i drawn{m_r.left - 1, m_r.top - 1, m_r.right + 1, m_r.bottom + 1};
        read_in_place = !drawn.rintersects(region) && SetupTextureFeedback(false);
    }
    if (own && !read_in_place) {
        GSTexture* copy = Device().FetchSurfaceCopyOf(tex, false, true);
        if (!copy) {
            LogError("HW: Failed to allocate %dx%d texture for hazard copy", tex->GetWidth(), tex->GetHeight());
            m_conf.tex = nullptr;
            m_conf.ps.tfx = 4;
            return;
        }
        Device().CopyRect(tex, copy, {0, 0, tex->GetWidth(), tex->GetHeight()}, 0, 0);
        m_hazard_copy = copy;
        tex = copy;
    }
    m_conf.tex = tex;
    m_conf.vs.tme = 1;
    m_conf.ps.tfx = gs_bits(tex0, 35, 2);
    m_conf.ps.tcc = (tex0 >> 34) & 1;
    const bool fst = (m_prev_env.PRIM >> 8) & 1;
    m_conf.vs.fst = fst;
    m_conf.ps.fst = fst;
    if (src->m_palette) {
        m_conf.pal = src->m_palette;
        m_conf.ps.pal_fmt = 3;
    }
    // A target's texels hold the frame's own values: TEXA is applied here.
    if (src->m_target) {
        const u32 fmt_psm = psm_of(tpsm).paletteSize ? gs_bits(tex0, 51, 4) : tpsm;
        m_conf.ps.aem_fmt = std::min<u32>(psm_of(fmt_psm).formatClass, 2);
        m_conf.ps.aem = (texa >> 15) & 1;
        if (m_conf.ps.aem_fmt != 0) {
            m_conf.cb_ps.TA_MaxDepth_Af[0] = static_cast<float>(gs_bits(texa, 0, 8)) / 255.0f;
            m_conf.cb_ps.TA_MaxDepth_Af[1] = static_cast<float>(gs_bits(texa, 32, 8)) / 255.0f;
        }
        if (psm_of(tpsm).isDepth) m_conf.ps.depth_fmt = psm_of(tpsm).formatClass == 2 ? 2 : 1;
    }
    const float sscale = src->m_scale;
    const float texw = static_cast<float>(tex->GetWidth()) / sscale, texh = static_cast<float>(tex->GetHeight()) / sscale;
    // Coordinates over 2^TW x 2^TH texels, onto a texture that may be larger (a target's).
    m_conf.cb_vs.texture_scale[0] = 1.0f / (16.0f * texw);
    m_conf.cb_vs.texture_scale[1] = 1.0f / (16.0f * texh);
    if (!fst && (texw != static_cast<float>(tw) || texh != static_cast<float>(th))) {
        m_conf.ps.adjs = m_conf.ps.adjt = 1;
        m_conf.cb_ps.STRange[2] = static_cast<float>(tw) / texw;
        m_conf.cb_ps.STRange[3] = static_cast<float>(th) / texh;
    }
    // Texel edges that fall on pixel centres (a texture drawn 1:1) take the texel the console's integer
    // interpolation gives, not the one the GPU's float rounding lands in.
    if (fst && !m_vt.filter.linear) {
        m_conf.cb_vs.texture_offset[0] = (1.0f / 256.0f) / texw;
        m_conf.cb_vs.texture_offset[1] = (1.0f / 256.0f) / texh;
    }
    if (fst && src->m_target) {
        const GSVector4 shift = ComputeHalfTexelShift(src);
        m_conf.cb_vs.texture_offset[0] += shift.x * m_conf.cb_vs.texture_scale[0];
        m_conf.cb_vs.texture_offset[1] += shift.y * m_conf.cb_vs.texture_scale[1];
    }
    const u32 wms = gs_bits(clamp, 0, 2), wmt = gs_bits(clamp, 2, 2);
    auto wrap = [&](u32 wm, u32 lo, u32 hi, u32 size, float extent, int axis) {
        // The shader's modes: 0 the sampler's, 1 clamp to the texture, 2 clamp to [lo, hi], 3 masked repeat.
        switch (wm) {
        case 0:
            // Repeating at 2^TW inside a larger texture is a masked repeat.
            if (extent != static_cast<float>(size)) {
                m_conf.cb_ps.MinMax[axis] = static_cast<float>(size - 1);
                m_conf.cb_ps.MinMax[axis + 2] = 0.0f;
                return 3u;
            }
            return 0u;
        case 1:
            m_conf.cb_ps.MinMax[axis] = 0.0f;
            m_conf.cb_ps.MinMax[axis + 2] = (static_cast<float>(size) - 0.5f) / extent;
            return extent != static_cast<float>(size) ? 2u : 1u;
        case 2:
            m_conf.cb_ps.MinMax[axis] = (static_cast<float>(lo) + 0.5f) / extent;
            m_conf.cb_ps.MinMax[axis + 2] = (static_cast<float>(hi) + 0.1f) / extent;
            return 2u;
        default:
            m_conf.cb_ps.MinMax[axis] = static_cast<float>(lo);
            m_conf.cb_ps.MinMax[axis + 2] = static_cast<float>(hi);
            return 3u;
        }
    };
    m_conf.ps.wms = wrap(wms, gs_bits(clamp, 4, 10), gs_bits(clamp, 14, 10), tw, texw, 0);
    m_conf.ps.wmt = wrap(wmt, gs_bits(clamp, 24, 10), gs_bits(clamp, 34, 10), th, texh, 1);
    const bool linear = m_vt.filter.linear;
    const bool shader_wrap = m_conf.ps.wms >= 2 || m_conf.ps.wmt >= 2 || m_conf.ps.pal_fmt != 0 || m_conf.ps.depth_fmt;
    m_conf.sampler.tau = m_conf.ps.wms == 0;
    m_conf.sampler.tav = m_conf.ps.wmt == 0;
    m_conf.sampler.biln = linear && !shader_wrap;
    m_conf.ps.ltf = linear && shader_wrap;
    // Mip filtering: the draw's own with hardware mipmapping, trilinear when forced; one step nearer when
    // the shader filters (it reads single texels).
    const u64 tex1 = m_context->TEX1;
    const bool mip_draw = GSConfig.hw_mipmap && IsMipMapDraw();
    u32 triln = 0;
    if ((GSConfig.TriFilter == 1 || GSConfig.TriFilter == -1) && mip_draw) triln = gs_bits(tex1, 6, 3);
    else if (GSConfig.TriFilter == 2 && !src->m_target) triln = 5;
    if (shader_wrap) triln = triln >= 4 ? triln - 2 : 0;
    m_conf.sampler.triln = triln;
    if (mip_draw) {
        // The GS's level of detail K - 2^L log2 Q (K alone with LCM or UV), within the uploaded levels.
        const float k = static_cast<float>(static_cast<s16>(static_cast<u16>(gs_bits(tex1, 32, 12) << 4)) >> 4) * 0.0625f;
        const bool constant = (tex1 & 1) || fst;
        m_conf.cb_ps.LODParams[0] = k;
        m_conf.cb_ps.LODParams[1] = constant ? 0.0f : std::ldexp(1.0f, static_cast<int>(gs_bits(tex1, 19, 2)));
        m_conf.cb_ps.LODParams[2] = static_cast<float>(m_lod.x);
        m_conf.cb_ps.LODParams[3] = static_cast<float>(m_lod.y);
        m_conf.ps.manual_lod = 1;
    } else if (GSConfig.TriFilter == 2 && triln != 0) {
        tex->GenerateMipmapsIfNeeded();
        m_conf.ps.automatic_lod = 1;
    }
    m_conf.sampler.lodclamp = !m_conf.ps.manual_lod && !m_conf.ps.automatic_lod;
    const float sw = static_cast<float>(tex->GetWidth()), sh = static_cast<float>(tex->GetHeight());
    m_conf.cb_ps.WH[0] = static_cast<float>(tw);
    m_conf.cb_ps.WH[1] = static_cast<float>(th);
    m_conf.cb_ps.WH[2] = sw;
    m_conf.cb_ps.WH[3] = sh;
    m_conf.cb_ps.HalfTexel[0] = -0.5f / sw;
    m_conf.cb_ps.HalfTexel[1] = -0.5f / sh;
    m_conf.cb_ps.HalfTexel[2] = 0.5f / sw;
    m_conf.cb_ps.HalfTexel[3] = 0.5f / sh;
    m_conf.cb_ps.STScale[0] = static_cast<float>(tw) / texw;
    m_conf.cb_ps.STScale[1] = static_cast<float>(th) / texh;
    if (m_tc_offset_enabled) {
        m_conf.ps.tcoffsethack = 1;
        m_conf.cb_ps.TCOffsetHack[0] = m_tc_offset[0] / static_cast<float>(tw);
        m_conf.cb_ps.TCOffsetHack[1] = m_tc_offset[1] / static_cast<float>(th);
    }
    m_conf.cb_ps.ScaleFactor[0] = sscale * 0.0625f;
    m_conf.cb_ps.ScaleFactor[1] = 1.0f / sscale;
    m_conf.cb_ps.ScaleFactor[2] = rscale;
    (void)region;
}

bool GSRendererHW::CanSampleTargetInPlace() {
    if (GSConfig.accurate_blending_unit == 0) return false;
    if (!Device().Features().texture_barrier && m_overlap != 2) return false;
    // Sprites, or primitives that do not overlap: each pixel reads the texel it is drawn over.
    if (m_vt.prim_class != 3 && m_overlap != 2) return false;
    const bool fst = (m_prev_env.PRIM >> 8) & 1;
    float u0 = m_vt.min.t.x, v0 = m_vt.min.t.y, u1 = m_vt.max.t.x, v1 = m_vt.max.t.y;
    if (!fst) {
        const float tw = static_cast<float>(1u << std::min(gs_bits(m_draw_regs.tex0, 26, 4), 10u));
        const float th = static_cast<float>(1u << std::min(gs_bits(m_draw_regs.tex0, 30, 4), 10u));
        u0 *= tw;
        u1 *= tw;
        v0 *= th;
        v1 *= th;
    }
    return std::abs(u0 - m_vt.min.p.x) < 1.0f && std::abs(v0 - m_vt.min.p.y) < 1.0f &&
           std::abs(u1 - m_vt.max.p.x) < 1.0f && std::abs(v1 - m_vt.max.p.y) < 1.0f;
}

void GSRendererHW::ConfigureVertexTransform(GSTextureCache::Target* rt, GSTextureCache::Target* ds) {
    const GSTextureCache::Target* t = rt ? rt : ds;
    const float scale = t->m_scale;
    const float w = static_cast<float>(t->m_texture->GetWidth()), h = static_cast<float>(t->m_texture->GetHeight());
    const float sx = 2.0f * scale / (16.0f * w), sy = 2.0f * scale / (16.0f * h);
    const float f = std::max(1.0f, scale > 1.0f ? t->m_hpo_value : 1.0f);
    const float cx = -1.0f / w * f, cy = -1.0f / h * f;
    const u64 xyoffset = m_context->XYOFFSET;
    m_conf.cb_vs.vertex_scale[0] = sx;
    m_conf.cb_vs.vertex_scale[1] = sy;
    m_conf.cb_vs.vertex_offset[0] = static_cast<float>(gs_bits(xyoffset, 0, 16)) * sx + cx + 1.0f;
    m_conf.cb_vs.vertex_offset[1] = static_cast<float>(gs_bits(xyoffset, 32, 16)) * sy + cy + 1.0f;
    const bool flat = IsFlatColor() || !((m_prev_env.PRIM >> 3) & 1);
    m_conf.vs.iip = !flat;
    m_conf.ps.iip = !flat;
}

void GSRendererHW::ConfigureCoverageAlpha() {
    if (!IsCoverageAlphaSupported()) return;
    m_conf.ps.abe = (m_prev_env.PRIM >> 6) & 1;
    if (m_vt.prim_class == 1) {
        // A line's coverage blends its colour; its depth is not written.
        m_conf.depth.zwe = 0;
        m_draw_regs.zbuf |= u64{1} << 32;
        m_conf.ps.aa1 = 1;
        return;
    }
    if (m_vt.prim_class != 2) return;
    if (!m_conf.depth.zwe) {
        m_conf.ps.aa1 = 2;
        return;
    }
    // The edge strips test depth in the shader and keep what is stored outside the triangle.
    m_conf.ps.aa1 = 3;
    if (Device().Features().texture_barrier) {
        if (m_overlap == 2) m_conf.require_one_barrier = true;
        else m_conf.require_full_barrier = true;
    }
    const u64 test = m_draw_regs.test;
    const u32 ztst = gs_bits(test, 17, 2);
    if (((test >> 16) & 1) && ztst >= 2) {
        m_conf.ps.ztst = ztst;
        m_conf.depth.ztst = 1;
    }
}

void GSRendererHW::ConfigurePrimitiveExpansion(float scale) {
    using Expand = GSHWDrawConfig::VSExpand;
    const GSDevice::FeatureSupport& f = Device().Features();
    const u32 cls = m_vt.prim_class;
    const GSVertex* v = m_vertex.buff.data();
    const u16* idx = m_index.buff.data();
    u32 nv = m_vertex.tail, ni = m_index.tail;
    if (ApplyProvokingVertexColour()) {
        v = m_provoked_vertices.data();
        idx = m_provoked_indices.data();
        nv = ni = static_cast<u32>(m_provoked_indices.size());
    }
    const bool aa1 = ((m_prev_env.PRIM >> 7) & 1) && IsCoverageAlphaSupported();
    const bool upscaled = scale != 1.0f && !GSConfig.UserHacks_Disable_Safe_Features;
    // Expanded primitives are sized in the vertex shader: one pixel of the target.
    auto one_pixel = [&] {
        m_conf.cb_vs.point_size[0] = 16.0f * m_conf.cb_vs.vertex_scale[0];
        m_conf.cb_vs.point_size[1] = 16.0f * m_conf.cb_vs.vertex_scale[1];
    };
    const u64 prim = m_prev_env.PRIM;
    if (GSConfig.UserHacks_ForceEvenSpritePosition && ((prim >> 4) & 1) && ((prim >> 8) & 1)) {
        // Texels on even coordinates, as a game that relies on the console's rounding of odd ones draws.
        for (u32 i = 0; i < nv; ++i) {
            GSVertex& vx = m_vertex.buff[i];
            vx.U = static_cast<u16>(vx.U & 0x3FEF);
            vx.V = static_cast<u16>(vx.V & 0x3FEF);
        }
    }
    auto expand_lines = [&] {
        ExpandLineIndices(m_expanded_indices, idx, ni);
        idx = m_expanded_indices.data();
        ni = static_cast<u32>(m_expanded_indices.size());
        m_conf.topology = GSHWDrawConfig::Topology::Triangle;
        m_conf.indices_per_primitive = 6;
    };
    switch (cls) {
    case 0:
        m_conf.topology = GSHWDrawConfig::Topology::Point;
        m_conf.indices_per_primitive = 1;
        if (!upscaled || f.point_expand) {
            m_conf.vs.point_size = 1;
            m_conf.cb_vs.point_size[0] = m_conf.cb_vs.point_size[1] = scale;
        } else if (f.vs_expand) {
            // Each point a quad of two triangles, from the device's fixed quad indices.
            m_conf.vs.expand = static_cast<u8>(Expand::Point);
            m_conf.topology = GSHWDrawConfig::Topology::Triangle;
            m_conf.indices_per_primitive = 6;
            ni *= 6;
            one_pixel();
        }
        break;
    case 1:
        m_conf.topology = GSHWDrawConfig::Topology::Line;
        m_conf.indices_per_primitive = 2;
        if (aa1) {
            m_conf.vs.expand = static_cast<u8>(Expand::LineAA1);
            m_conf.cb_vs.line_aa1_width = scale == 1.0f ? 1.0f : 0.5f + 1.0f / scale;
            m_conf.cb_ps.LineCovScale = scale == 1.0f ? 1.0f : (0.5f + 1.0f / scale) / (2.0f / scale);
            one_pixel();
            expand_lines();
        } else if (upscaled && f.line_expand) {
            // The device draws lines as wide as a pixel of the target. Its vertex-shader line expansion
            // reads each line's vertices as consecutive pairs, which the expanded index list does not give,
            // so without wide lines the lines stay one device pixel wide.
            m_conf.line_expand = true;
        }
        break;
    case 2:
        m_conf.topology = GSHWDrawConfig::Topology::Triangle;
        m_conf.indices_per_primitive = 3;
        if (aa1) m_conf.vs.expand = static_cast<u8>(Expand::TriangleAA1);
        NormalizeConstantQ(nv);
        break;
    default:
        if (f.vs_expand && SpritesInVertexOrder()) {
            // The vertex shader makes each pair of vertices a quad from the device's fixed indices.
            m_conf.vs.expand = static_cast<u8>(Expand::Sprite);
            m_conf.topology = GSHWDrawConfig::Topology::Triangle;
            m_conf.indices_per_primitive = 6;
            ni *= 3;
            break;
        }
        // Sprites as two triangles each, made here.
        ExpandSpritesToTriangles(m_expanded_vertices, m_expanded_indices, v, idx, ni);
        v = m_expanded_vertices.data();
        idx = m_expanded_indices.data();
        nv = static_cast<u32>(m_expanded_vertices.size());
        ni = static_cast<u32>(m_expanded_indices.size());
        m_conf.topology = GSHWDrawConfig::Topology::Triangle;
        m_conf.indices_per_primitive = 3;
        break;
    }
    m_conf.verts = v;
    m_conf.nverts = nv;
    m_conf.indices = idx;
    m_conf.nindices = ni;
}

void GSRendererHW::NormalizeConstantQ(u32 count) {
    if (((m_prev_env.PRIM >> 8) & 1) || !((m_prev_env.PRIM >> 4) & 1) || !m_vt.equal(GSVertexTrace::kEqQ) || count == 0)
        return;
    const float q = m_vertex.buff[0].Q;
    // One Q for the whole draw: S and T divided by it interpolate without perspective, and more exactly.
    if (q == 1.0f || q == 0.0f || !std::isfinite(q)) return;
    for (u32 i = 0; i < count; ++i) {
        GSVertex& vx = m_vertex.buff[i];
        vx.S /= q;
        vx.T /= q;
        vx.Q /= q;
    }
}

bool GSRendererHW::SpritesInVertexOrder() const {
    const u32 n = m_index.tail;
    if (n != m_vertex.tail) return false;
    for (u32 i = 0; i < n; ++i)
        if (m_index.buff[i] != i) return false;
    return true;
}

void GSRendererHW::ConfigureAreas(GSTextureCache::Source* src, const GSVector4i& region, float scale,
                                  const GSVector2i& size) {
    const int* s = m_context->scissor_px;
    const GSVector4i scissor{s[0], s[1], s[2], s[3]};
    const int widen = IsCoverageAlphaSupported() ? 2 : 1;
    const GSVector4i bounds{static_cast<int>(std::floor(m_vt.min.p.x)) - widen,
                            static_cast<int>(std::floor(m_vt.min.p.y)) - widen,
                            static_cast<int>(std::ceil(m_vt.max.p.x)) + widen,
                            static_cast<int>(std::ceil(m_vt.max.p.y)) + widen};
    if (m_channel_hle) {
        // The run's sprite covers the target from its origin; it reads where it writes.
        m_conf.scissor = m_conf.drawarea = clamp_to(scaled({0, 0, 1024, 1024}, scale), size.x, size.y);
        m_conf.samplearea = m_conf.drawarea;
        return;
    }
    m_conf.scissor = clamp_to(scaled(scissor, scale), size.x, size.y);
    m_conf.drawarea = clamp_to(scaled(intersect(scissor, bounds), scale), size.x, size.y);
    if (m_conf.drawarea.right <= m_conf.drawarea.left || m_conf.drawarea.bottom <= m_conf.drawarea.top)
        m_conf.drawarea = m_conf.scissor;
    if (src && m_conf.tex) {
        const GSVector4i r{region.left - widen, region.top - widen, region.right + widen, region.bottom + widen};
        m_conf.samplearea = clamp_to(scaled(r, src->m_scale), m_conf.tex->GetWidth(), m_conf.tex->GetHeight());
    }
}

void GSRendererHW::ConfigureDither() {
    const u32 mode = GSConfig.dithering_ps2 & 3;
    GSHWDrawConfig::BlendMultiPass& pass = m_conf.blend_multi_pass;
    if (m_conf.ps.dither) {
        m_conf.ps.dither = mode;
    } else if (!pass.dither && mode == 3 && (m_prev_env.DTHE & 1)) {
        // Forced on every frame format that the console dithers.
        m_conf.ps.dither = 3;
        if (pass.enable) pass.dither = 3;
    } else if (pass.dither && mode == 3) {
        m_conf.ps.dither = 3;
    }
    if (!m_conf.ps.dither && !pass.dither) return;
    const u64 dimx = m_prev_env.DIMX;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int v = static_cast<int>(gs_bits(dimx, r * 16 + c * 4, 3));
            if (v >= 4) v -= 8;
            m_conf.cb_ps.DitherMatrix[r][c] = static_cast<float>(v);
        }
}

void GSRendererHW::ConfigureBarriers() {
    // Ordered access reads the targets in primitive order: no barrier between runs.
    if (m_conf.ps.rov_color || m_conf.ps.rov_depth) {
        m_conf.require_one_barrier = m_conf.require_full_barrier = false;
        return;
    }
    // The shader reads the target for blending, the frame mask, the destination alpha test or the alpha
    // test's fail modes that keep what it holds.
    const bool afail_reads = m_conf.ps.afail == 2 || m_conf.ps.afail == 3 || m_conf.ps.afail == 5;
    const bool reads_depth = m_conf.ps.afail == 1 || m_conf.ps.afail == 5 || m_conf.ps.ztst >= 2;
    const bool reads_target = m_conf.ps.IsFeedbackLoop() || m_conf.ps.date >= 5 || afail_reads || reads_depth ||
                              m_conf.tex_hazard != GSHWDrawConfig::TextureHazard::None;
    if (!reads_target) {
        m_conf.require_one_barrier = m_conf.require_full_barrier = false;
        return;
    }
    if (!Device().Features().texture_barrier) {
        m_conf.require_one_barrier = true;
        m_conf.require_full_barrier = false;
        return;
    }
    // Primitives that overlap read what the earlier ones wrote: a barrier between each overlapping run.
    if (m_overlap == 2 || m_conf.ps.shuffle) {
        m_conf.require_one_barrier = true;
        m_conf.require_full_barrier = false;
        return;
    }
    m_conf.require_full_barrier = true;
    GetOverlapRunCount(1.0f);
    // Sprites made into two triangles each on the CPU count two primitives; expanded by the vertex shader, one.
    const bool cpu_sprites = m_vt.prim_class == 3 && m_conf.vs.expand != static_cast<u8>(GSHWDrawConfig::VSExpand::Sprite);
    const u64 per = cpu_sprites ? 2 : 1;
    m_barrier_runs.clear();
    for (u64 run : m_run_lengths) m_barrier_runs.push_back(run * per);
    m_conf.barrier_draw_list = m_barrier_runs.empty() ? nullptr : m_barrier_runs.data();
}
