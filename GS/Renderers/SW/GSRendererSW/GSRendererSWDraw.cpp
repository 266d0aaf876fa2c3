// One flushed batch into one rasterizer job: its vertices converted, its selector and constants built,
// its pages counted, and the waits that keep the GS thread off pages the workers still use.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSRegs.h"
#include "common/Assertions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns the current batch into a SharedData job and hands it to the rasterizers. Draw refreshes
// the vertex trace, flattens extreme texture coordinates, copies vertices and indices into the
// job's buffer, builds the selector, and checks pages for conflicts before counting its own. The
// outcome of the checks travels in the job as a sync point, which Queue acts on before or after
// the texture conversion. A batch refused by GetScanlineGlobalData is dropped before its pages are
// counted.
u32 bits(u64 v, int shift, int n) { return static_cast<u32>(v >> shift) & ((1u << n) - 1); }

// Indexed by prim_class: point, line, triangle, sprite. Draw turns away classes above 3 before
// this table is read.
constexpr int kPrimVertices[4] = {1, 2, 3, 2};
// "Unswizzle" of the GS statistics: bytes the texture cache converted.
constexpr int kUnswizzleCounter = 5;

} // namespace

// Replaces texture coordinates that are NaN, or too large on a clamped axis, with a constant over
// the whole primitive. The limit is 32766 texels, so for a 256-texel axis S/Q may reach 32766 /
// 256 = 127.99. Batches with neither problem return early and keep their shared vertices.
void GSRendererSW::RewriteTextureCoordinates() {
    const GSDrawContext& ctx = *m_context;
    const u32 cls = m_vt.prim_class;
    const u32 twl = bits(ctx.TEX0, 26, 4), thl = bits(ctx.TEX0, 30, 4);
    const float size[2] = {static_cast<float>(1u << twl), static_cast<float>(1u << thl)};
    const float lim[2] = {32766.0f / size[0], 32766.0f / size[1]};
    const bool part[2] = {bits(ctx.CLAMP, 0, 2) == 1 || bits(ctx.CLAMP, 0, 2) == 2,
                          bits(ctx.CLAMP, 2, 2) == 1 || bits(ctx.CLAMP, 2, 2) == 2};
    const float tmin[2] = {m_vt.min.t.x, m_vt.min.t.y}, tmax[2] = {m_vt.max.t.x, m_vt.max.t.y};
    bool needed = m_vt.stq_nan_mask != 0;
    for (int a = 0; a < 2; ++a) needed |= part[a] && (tmin[a] <= -32766.0f || tmax[a] >= 32766.0f);
    if (!needed) return;
    while (m_vertex.buff.size() < m_index.tail) GrowBuffer();
    const int n = kPrimVertices[cls];
    std::vector<GSVertex> out(m_index.tail);
    for (u32 first = 0; first + n <= m_index.tail; first += n) {
        GSVertex v[3];
        float st[3][2];
        for (int k = 0; k < n; ++k) v[k] = m_vertex.buff[m_index.buff[first + k]];
        for (int k = 0; k < n; ++k) {
            const float q = cls == 3 ? v[n - 1].Q : v[k].Q;
            st[k][0] = v[k].S / q;
            st[k][1] = v[k].T / q;
        }
        bool flagged[2] = {false, false};
        float repl[2] = {0, 0};
        for (int a = 0; a < 2; ++a) {
            bool nan = false, hi = false, lo = false;
            for (int k = 0; k < n; ++k) {
                nan |= std::isnan(st[k][a]);
                hi |= st[k][a] >= lim[a];
                lo |= st[k][a] <= -lim[a];
            }
            flagged[a] = nan || (part[a] && (hi || lo));
            // NaN, or a primitive that passes both limits, collapses to 0; otherwise the axis
            // sticks to the limit that was passed. S and T are multiplied by Q below because the
            // later division by Q takes it out again.
            repl[a] = (nan || (hi && lo)) ? 0.0f : (hi ? lim[a] : -lim[a]);
        }
        if (flagged[0] && flagged[1])
            for (int k = 0; k < n; ++k) v[k].Q = 1.0f;
        for (int k = 0; k < n; ++k) {
            if (flagged[0]) v[k].S = repl[0] * v[k].Q;
            if (flagged[1]) v[k].T = repl[1] * v[k].Q;
            out[first + k] = v[k];
        }
    }
    // Primitives stop sharing vertices here, since flattening one must not alter a neighbour that
    // used the same vertex. The indices therefore become 0, 1, 2 and so on, and the trace is
    // rebuilt from the new coordinates.
    for (u32 i = 0; i < m_index.tail; ++i) {
        m_vertex.buff[i] = out[i];
        m_index.buff[i] = static_cast<u16>(i);
    }
    m_vertex.tail = m_vertex.next = m_index.tail;
    m_vertex.head = 0;
    m_vt.Update(m_vertex.buff.data(), m_index.buff.data(), m_index.tail, m_vt.prim_class,
                {m_prev_env.PRIM, ctx.XYOFFSET, ctx.TEX0, ctx.TEX1, ctx.TEST});
}

void GSRendererSW::Draw() {
    if (!m_rl) return;
    const GSDrawContext& ctx = *m_context;
    const u64 prim = m_prev_env.PRIM;
    const u32 cls = m_vt.prim_class;
    if (cls > 3) {
        ReportAssertionFailure("GS/Renderers/SW/GSRendererSW", __LINE__, "Draw", "Unknown primitive class.");
        return;
    }
    // Again over the vertices as the precision reduction left them.
    m_vt.Update(m_vertex.buff.data(), m_index.buff.data(), m_index.tail, cls,
                {prim, ctx.XYOFFSET, ctx.TEX0, ctx.TEX1, ctx.TEST});
    if (((prim >> 4) & 1) && !((prim >> 8) & 1)) RewriteTextureCoordinates();

    GSRingHeap::SharedPtr<GSRasterizerData> item = m_vertex_heap.make_shared<SharedData>(this);
    auto* sd = static_cast<SharedData*>(item.get());
    static std::atomic<u32> s_counter{0};
    sd->counter = s_counter.fetch_add(1, std::memory_order_relaxed);
    sd->prim_class = cls;
    sd->row_skip = static_cast<u8>(m_prev_env.SCANMSK & 3);
    sd->frame = m_frame;

    const u32 nv = m_vertex.tail, ni = m_index.tail;
    // One buffer holds both arrays: vertices first, with their count rounded up to even (5 becomes
    // 6), then the indices.
    const size_t vbytes = ((nv + 1) & ~1u) * sizeof(GSVertexSW);
    sd->buffer_size = vbytes + static_cast<size_t>(ni) * 4;
    sd->buffer = static_cast<u8*>(m_vertex_heap.Allocate(sd->buffer_size, 63, 0));
    sd->vertices = reinterpret_cast<GSVertexSW*>(sd->buffer);
    sd->num_vertices = static_cast<s32>(nv);
    sd->indices = reinterpret_cast<u16*>(sd->buffer + vbytes);
    sd->num_indices = static_cast<s32>(ni);

    GSConvertVerticesSW(*this, sd->vertices, GSDivideByQ(*this));
    std::memcpy(sd->indices, m_index.buff.data(), static_cast<size_t>(ni) * 2);

    GSVector4i box;
    if (cls <= 1) {
        box = {static_cast<int>(std::floor(m_vt.min.p.x + 0.5f)), static_cast<int>(std::floor(m_vt.min.p.y + 0.5f)),
               static_cast<int>(std::floor(m_vt.max.p.x + 0.5f)), static_cast<int>(std::floor(m_vt.max.p.y + 0.5f))};
    } else {
        // Triangles and sprites cover the whole pixels between their edges: x from 10.25 to 20.5
        // gives 11 to 20, and the increment below makes the right bound an exclusive 21. Points
        // and lines round to the nearest pixel instead.
        box = {static_cast<int>(std::ceil(m_vt.min.p.x)), static_cast<int>(std::ceil(m_vt.min.p.y)),
               static_cast<int>(std::floor(m_vt.max.p.x)), static_cast<int>(std::floor(m_vt.max.p.y))};
    }
    // Antialiased lines and triangles can touch one pixel beyond their edges.
    if (((prim >> 7) & 1) && (cls == 1 || cls == 2)) box = {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
    box.right += 1;
    box.bottom += 1;
    const GSVector4i scissor{ctx.scissor_px[0], ctx.scissor_px[1], ctx.scissor_px[2], ctx.scissor_px[3]};
    sd->clip_rect = scissor;
    sd->bounds = box;
    const GSVector4i clipped{std::max(box.left, scissor.left), std::max(box.top, scissor.top),
                             std::min(box.right, scissor.right), std::min(box.bottom, scissor.bottom)};

    if (!GetScanlineGlobalData(sd)) return;
    const GSScanlineKey sel = sd->params.selector;
    GSPageRange fb_pages, zb_pages;
    // A buffer that is merely tested counts as well, because the workers still read its pages.
    const bool fb = sel.fwrite || sel.ftest, zb = sel.zw || sel.ztest;
    if (fb) fb_pages = GSPageRange(ctx.frame.bp, ctx.frame.bw, ctx.frame.psm, clipped);
    if (zb) zb_pages = GSPageRange(ctx.depth.bp, ctx.depth.bw, ctx.depth.psm, clipped);
    // Both checks must run before UsePages, or the job would find its own counts and wait for
    // itself. A source conflict overrides a target conflict because its wait comes earlier and so
    // covers both.
    if (CheckTargetPages(fb ? &fb_pages : nullptr, zb ? &zb_pages : nullptr, clipped)) sd->m_syncpoint = 2;
    if (CheckSourcePages(sd)) sd->m_syncpoint = 1;
    sd->UsePages(fb ? &fb_pages : nullptr, ctx.frame.psm, zb ? &zb_pages : nullptr, ctx.depth.psm);
    if (!DumpingThisDraw()) {
        Queue(item);
        return;
    }
    // Earlier jobs must finish before the first pictures and this one before the second, as both
    // are read from local memory.
    Sync(4);
    DumpTargets(clipped, 0);
    Queue(item);
    Sync(5);
    DumpTargets(clipped, 1);
}

// Runs on the thread that queues, before the job is handed over. The source list ends at the first
// null texture. A failed conversion sets tfx to 4, beyond the register's two bits, so the job is
// still drawn but without texturing.
void GSRendererSW::SharedData::UpdateSource(double& unswizzled) {
    for (int i = 0; m_tex[i].t; ++i) {
        if (m_tex[i].t->Update(m_tex[i].r, &unswizzled)) {
            params.level_base[i] = m_tex[i].t->buffer();
        } else {
            std::printf("GS: out-of-memory, texturing temporarily disabled\n");
            params.selector.tfx = 4;
        }
    }
}

void GSRendererSW::Queue(GSRingHeap::SharedPtr<GSRasterizerData>& item) {
    auto* sd = static_cast<SharedData*>(item.get());
    // Conversion reads local memory, so queued jobs that may still write those pages have to
    // finish first.
    if (sd->m_syncpoint == 1) Sync(2);
    sd->UpdateSource(m_perf.counters[kUnswizzleCounter]);
    if (GSConfig.SaveTexture && DumpingThisDraw()) DumpSources(*sd);
    if (sd->m_syncpoint == 2) Sync(3);
    m_rl->Queue(item);
    const GSScanlineKey sel = sd->params.selector;
    // Cached textures on the written pages go stale, but this comes after UpdateSource so that a
    // draw sampling its own target keeps the texels it has just converted.
    if (sel.fwrite) m_tc->InvalidatePages(sd->m_fb_pages, sd->m_fpsm);
    if (sel.zw) m_tc->InvalidatePages(sd->m_zb_pages, sd->m_zpsm);
}
