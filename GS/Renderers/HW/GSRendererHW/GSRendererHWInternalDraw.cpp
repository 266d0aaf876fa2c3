// The renderer's own rectangle draws: one textured rectangle from a region of a texture into a target (or a
// list of them, for the cache's channel moves), for the per-game hooks and the texture cache's moves, through
// the same draw record as the guest's draws.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "common/Console.h"

#include <algorithm>
#include <cmath>

namespace {

bool uses_second_source(u8 factor) {
    return factor == 4 || factor == 5 || factor == 10 || factor == 11; // Cs1, 1 - Cs1, As1, 1 - As1
}

} // namespace

GSHWDrawConfig& GSRendererHW::PrepareHLEHardwareDraw(GSTexture* rt, GSTexture* ds, float scale, GSTexture* tex,
                                                     float tex_scale, const GSVector4i& rect) {
    // Positions and texel coordinates alike: the rectangle's corners in 12.4.
    const int x0 = rect.left << 4, y0 = rect.top << 4, x1 = rect.right << 4, y1 = rect.bottom << 4;
    const int corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 4; ++i) {
        GSVertex& v = m_hle_vertices[i];
        v = GSVertex();
        v.X = v.U = static_cast<u16>(corners[i][0]);
        v.Y = v.V = static_cast<u16>(corners[i][1]);
    }
    m_conf = GSHWDrawConfig();
    m_conf.rt = rt;
    m_conf.ds = ds;
    m_conf.tex = tex;
    m_conf.verts = m_hle_vertices;
    m_conf.nverts = 4;
    m_conf.indices = kHleIndices;
    m_conf.nindices = 6;
    m_conf.indices_per_primitive = 3;
    const GSTexture* sized = rt ? rt : ds;
    const int w = sized ? sized->GetWidth() : 1, h = sized ? sized->GetHeight() : 1;
    m_conf.drawarea = m_conf.samplearea = m_conf.scissor = {0, 0, w, h};
    m_conf.topology = GSHWDrawConfig::Topology::Triangle;
    m_conf.colormask = 0xF;
    m_conf.depth.ztst = 1;
    m_conf.vs.fst = m_conf.vs.iip = 1;
    m_conf.vs.tme = tex != nullptr;
    m_conf.ps.iip = m_conf.ps.fst = 1;
    m_conf.ps.tfx = tex ? 1 : 4;
    if (tex) {
        const float tw = static_cast<float>(tex->GetWidth()), th = static_cast<float>(tex->GetHeight());
        m_conf.cb_ps.WH[0] = tw / tex_scale;
        m_conf.cb_ps.WH[1] = th / tex_scale;
        m_conf.cb_ps.WH[2] = tw;
        m_conf.cb_ps.WH[3] = th;
        m_conf.cb_vs.texture_scale[0] = 0.0625f / (tw / tex_scale);
        m_conf.cb_vs.texture_scale[1] = 0.0625f / (th / tex_scale);
        m_conf.cb_ps.STScale[0] = m_conf.cb_ps.STScale[1] = 1.0f;
        // Texel edges fall on the pixel centres here: nudged into the texel the console's integer
        // coordinates give, as the guest's 1:1 draws are, or float rounding may take the one before.
        m_conf.cb_vs.texture_offset[0] = (1.0f / 256.0f) / (tw / tex_scale);
        m_conf.cb_vs.texture_offset[1] = (1.0f / 256.0f) / (th / tex_scale);
    }
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    m_conf.cb_vs.vertex_scale[0] = 2.0f * scale / (16.0f * fw);
    m_conf.cb_vs.vertex_scale[1] = 2.0f * scale / (16.0f * fh);
    m_conf.cb_vs.vertex_offset[0] = 1.0f - 1.0f / fw;
    m_conf.cb_vs.vertex_offset[1] = 1.0f - 1.0f / fh;
    return m_conf;
}

void GSRendererHW::EndHLEHardwareDraw(bool force_copy) {
    GSDevice& dev = Device();
    GSTexture* copy = nullptr;
    if (m_conf.tex && (m_conf.tex == m_conf.rt || m_conf.tex == m_conf.ds)) {
        GSTexture* src = m_conf.tex;
        const bool depth = src == m_conf.ds;
        if (force_copy || (depth && (m_conf.depth.zwe || !dev.Features().sample_own_target))) {
            copy = dev.CreateTexture(src->GetWidth(), src->GetHeight(), 1, src->GetFormat());
            if (!copy) {
                LogError("HW: Texture allocation failure in EndHLEHardwareDraw()");
                return;
            }
            const GSVector4i& a = m_conf.drawarea;
            const GSVector4i r{std::clamp(a.left, 0, src->GetWidth()), std::clamp(a.top, 0, src->GetHeight()),
                               std::clamp(a.right, 0, src->GetWidth()), std::clamp(a.bottom, 0, src->GetHeight())};
            dev.CopyRect(src, copy, r, r.left, r.top);
            m_conf.tex = copy;
        } else if (!depth) {
            // Read where it is drawn. The device binds the target for reading only for a draw that asks for a
            // barrier, so the barrier is asked for even where framebuffer fetch makes it free.
            m_conf.tex = nullptr;
            m_conf.ps.tex_is_fb = 1;
            m_conf.require_one_barrier = true;
        }
    }
    m_conf.ps.no_color = m_conf.rt == nullptr;
    const GSHWDrawConfig::BlendState& b = m_conf.blend;
    const bool second_source = uses_second_source(b.src_factor) || uses_second_source(b.dst_factor) ||
                               uses_second_source(b.src_factor_alpha) || uses_second_source(b.dst_factor_alpha);
    m_conf.ps.no_color1 = !(m_conf.rt && second_source);
    dev.RenderHW(m_conf);
    if (copy) dev.Recycle(copy);
}

bool GSRendererHW::DrawChannelShuffle(GSTexture* target, float scale, const std::vector<GSChannelMove>& moves) {
    if (moves.empty()) return true;
    GSDevice& dev = Device();
    // Halves moved across a block edge read pixels that other rectangles write: all read from a copy.
    GSVector4i read = {moves[0].from_x, moves[0].from_y, moves[0].from_x, moves[0].from_y};
    for (const GSChannelMove& m : moves)
        read = read.runion({m.from_x, m.from_y, m.from_x + m.rect.width(), m.from_y + m.rect.height()});
    GSTexture* copy = dev.CreateTexture(target->GetWidth(), target->GetHeight(), 1, target->GetFormat());
    if (!copy) {
        LogError("HW: Texture allocation failure in DrawChannelShuffle()");
        return false;
    }
    // Outward at a fractional scale, so that every texel sampled is copied.
    const auto scaled = [&](int v, int limit, bool up) {
        const float f = static_cast<float>(v) * scale;
        return std::clamp(static_cast<int>(up ? std::ceil(f) : std::floor(f)), 0, limit);
    };
    const int cw = copy->GetWidth(), ch = copy->GetHeight();
    const GSVector4i r{scaled(read.left, cw, false), scaled(read.top, ch, false), scaled(read.right, cw, true),
                       scaled(read.bottom, ch, true)};
    dev.CopyRect(target, copy, r, r.left, r.top);
    for (const bool to_red_green : {true, false}) {
        m_hle_quad_vertices.clear();
        m_hle_quad_indices.clear();
        for (const GSChannelMove& m : moves) {
            if (m.to_red_green != to_red_green) continue;
            const u16 first = static_cast<u16>(m_hle_quad_vertices.size());
            const int xs[2] = {m.rect.left, m.rect.right}, ys[2] = {m.rect.top, m.rect.bottom};
            for (int i = 0; i < 4; ++i) {
                GSVertex v;
                v.X = static_cast<u16>(xs[i & 1] << 4);
                v.Y = static_cast<u16>(ys[i >> 1] << 4);
                v.U = static_cast<u16>((xs[i & 1] - m.rect.left + m.from_x) << 4);
                v.V = static_cast<u16>((ys[i >> 1] - m.rect.top + m.from_y) << 4);
                m_hle_quad_vertices.push_back(v);
            }
            for (const u16 k : kHleIndices) m_hle_quad_indices.push_back(static_cast<u16>(first + k));
            // Indices are 16-bit: a long list goes in several draws.
            if (m_hle_quad_vertices.size() + 4 <= 0xFFFF) continue;
            DrawChannelShufflePart(target, scale, copy, to_red_green);
            m_hle_quad_vertices.clear();
            m_hle_quad_indices.clear();
        }
        if (!m_hle_quad_vertices.empty()) DrawChannelShufflePart(target, scale, copy, to_red_green);
    }
    dev.Recycle(copy);
    return true;
}

void GSRendererHW::DrawChannelShufflePart(GSTexture* target, float scale, GSTexture* copy, bool to_red_green) {
    GSHWDrawConfig& c = PrepareHLEHardwareDraw(target, nullptr, scale, copy, scale, {0, 0, 0, 0});
    c.verts = m_hle_quad_vertices.data();
    c.nverts = static_cast<u32>(m_hle_quad_vertices.size());
    c.indices = m_hle_quad_indices.data();
    c.nindices = static_cast<u32>(m_hle_quad_indices.size());
    c.ps.shuffle = c.ps.shuffle_across = 1;
    c.ps.tfx = c.ps.tcc = 1;
    c.colormask = to_red_green ? 0x3 : 0xC;
    c.ps.process_rg = to_red_green ? 2 : 1;
    c.ps.process_ba = to_red_green ? 1 : 2;
    EndHLEHardwareDraw(false);
}
