// The current draw done on the CPU straight into local memory, by the software renderer's rasterizer and
// span routines, then told to the texture cache; for draws the GPU path would only have to read back.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/Renderers/SW/GSRendererSW/GSScanlineSetup.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"

#include <algorithm>
#include <cmath>

namespace {

// A job held on the stack for the one rasterizer that draws it at once.
struct SoftwareJob final : GSRasterizerData, GSScanlineJobTables {};

} // namespace

bool GSRendererHW::DrawPrimitivesInSoftware(GSRendererHW& r, bool invalidate_texture_cache, bool add_transfer) {
    return r.DrawOnCPU(invalidate_texture_cache, add_transfer);
}

GSVector4i GSRendererHW::SoftwareDrawBox() const {
    const int* s = m_context->scissor_px;
    GSVector4i box{static_cast<int>(std::floor(m_vt.min.p.x)), static_cast<int>(std::floor(m_vt.min.p.y)),
                   static_cast<int>(std::ceil(m_vt.max.p.x)), static_cast<int>(std::ceil(m_vt.max.p.y))};
    box = {std::max(box.left, s[0]), std::max(box.top, s[1]), std::min(box.right, s[2]), std::min(box.bottom, s[3])};
    // A point or a line along one row or column still covers its pixels.
    if (m_vt.prim_class <= 1) {
        if (box.right == box.left) box.right = box.left + 1;
        if (box.bottom == box.top) box.bottom = box.top + 1;
    }
    return box;
}

bool GSRendererHW::DrawOnCPU(bool invalidate_texture_cache, bool add_transfer) {
    m_sw_last.drawn = false;
    const u32 cls = m_vt.prim_class;
    if (cls > 3 || m_index.tail == 0) return false;
    const GSDrawContext& ctx = *m_context;
    SoftwareJob job;
    job.counter = m_sw_jobs++;
    job.prim_class = cls;
    job.row_skip = static_cast<u8>(m_prev_env.SCANMSK & 3);
    job.frame = m_frame;
    m_sw_vertices.resize((m_vertex.tail + 1) & ~1u);
    GSConvertVerticesSW(*this, m_sw_vertices.data(), GSDivideByQ(*this));
    job.vertices = m_sw_vertices.data();
    job.num_vertices = static_cast<s32>(m_vertex.tail);
    job.indices = m_index.buff.data();
    job.num_indices = static_cast<s32>(m_index.tail);
    const GSVector4i box = SoftwareDrawBox();
    job.clip_rect = {ctx.scissor_px[0], ctx.scissor_px[1], ctx.scissor_px[2], ctx.scissor_px[3]};
    job.bounds = box;

    GSScanlineSetupRules rules;
    rules.fit_texture = false;
    rules.optimised_linear = false;
    rules.coverage_from_state = false;
    // Each level's texture is made again from local memory: the draw reads memory as it is now.
    rules.texture = [this](int level, u64 tex0, u64 texa, u32 tw0) {
        std::unique_ptr<GSTextureCacheSW::Texture>& t = m_sw_textures[static_cast<size_t>(level)];
        if (!t) t = std::make_unique<GSTextureCacheSW::Texture>(m_mem, tw0, tex0, texa);
        else t->Reset(tw0, tex0, texa);
        return t.get();
    };
    if (!GSBuildScanlineParams(*this, job, job, m_sw_dither, rules)) return false;
    for (int i = 0; job.m_tex[i].t; ++i) {
        if (!job.m_tex[i].t->Update(job.m_tex[i].r)) return false;
        job.params.level_base[i] = job.m_tex[i].t->buffer();
    }
    if (!m_sw_rasterizer) m_sw_rasterizer = std::make_unique<GSSingleRasterizer>();
    m_sw_rasterizer->DrawJob(job);
    m_sw_last = {true, box, job.params};

    const u64 frame = ctx.FRAME;
    const u32 fbp = gs_bits(frame, 0, 9) * 32, fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    if (invalidate_texture_cache) m_tc->InvalidateVideoMem(fbp, fbw, fpsm, box, true);
    if (add_transfer) {
        GSTransferLogEntry e;
        e.blit = u64{fbp | fbw << 16 | fpsm << 24} << 32;
        e.draw = m_draw_count;
        e.rect = box;
        m_transfer_log.push_back(e);
    }
    return true;
}
