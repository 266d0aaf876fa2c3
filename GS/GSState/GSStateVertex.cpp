// Vertex kick, primitive assembly and the flush that hands the buffered primitives to the renderer.
#include "GS/GSState/GSState.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Indices per finished primitive; strips and fans are stored expanded, so each of their triangles
// takes 3. Type 7 has 0, which users must test before dividing.
constexpr int kVerticesPerPrim[8] = {1, 2, 2, 3, 3, 3, 2, 0};

// With no register block attached every register reads as 0.
u64 reg_at(const u8* regs, u32 offset) {
    u64 v = 0;
    if (regs) std::memcpy(&v, regs + offset, 8);
    return v;
}

} // namespace

void GSState::ApplyPRIM(u32 prim) {
    // With the bit set, PRIM supplies the attributes too, including the context bit, hence
    // UpdateContext. Otherwise only the type changes and the other attributes stay.
    if (m_env.PRMODECONT & 1) {
        m_env.PRIM = prim & 0x7FF;
        UpdateContext();
    } else {
        m_env.PRIM = (m_env.PRIM & ~7ull) | (prim & 7);
    }
    if ((m_env.PRIM ^ m_prev_env.PRIM) & 0x7FF) m_dirty_regs |= 0x800;
    else m_dirty_regs &= ~0x800u;
    InstallVertexHandlers();
    if (m_index.tail == 0) m_vertex.next = 0;
    // A new PRIM drops the vertices of an unfinished primitive, while those up to next stay
    // because buffered indices may refer to them.
    m_vertex.tail = m_vertex.head = m_vertex.next;
}

u64 GSState::PrivReg(u32 offset) const { return reg_at(m_regs, offset); }
u8 GSState::GetVideoMode() const { return GSGetVideoMode(PrivReg(0x10), PrivReg(0x20)); }
float GSState::GetFrameRate() const { return GSGetFrameRate(PrivReg(0x10), PrivReg(0x20)); }

void GSState::UpdatePCRTC() {
    m_pcrtc.SetVideoMode(GetVideoMode());
    m_pcrtc.SetModes(PrivReg(0x00), PrivReg(0x20), GSIsOddFrontPorch(PrivReg(0x10), PrivReg(0x60)));
    m_pcrtc.SetCircuit(0, PrivReg(0x80), PrivReg(0x70));
    m_pcrtc.SetCircuit(1, PrivReg(0xA0), PrivReg(0x90));
}

GSPerfCounters GSState::RunningStats() const {
    GSPerfCounters r = m_perf_ended;
    for (int i = 0; i < GSPerfCounters::kCount; ++i) r.counters[i] += m_perf.counters[i];
    return r;
}

void GSState::EndStatsFrame(bool idle_frame) {
    // Must come before EndFrame resets the counters, or RunningStats would lose this frame.
    for (int i = 0; i < GSPerfCounters::kCount; ++i) m_perf_ended.counters[i] += m_perf.counters[i];
    m_perf.Field(idle_frame);
    m_perf.EndFrame();
}

void GSState::Flush(u32 cause) {
    StoreQueueState();
    FlushWrite();
    FlushDrawQueue(false, true, cause);
    CompactDrawQueue();
}

bool GSState::DisplayedFrameOverlaps(bool) {
    const GSDrawContext& c = m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
    const u32 fbp = gs_bits(c.FRAME, 0, 9) * 32, fbw = gs_bits(c.FRAME, 16, 6), fpsm = gs_bits(c.FRAME, 24, 6);
    // With no known draw rectangle, one pixel at the origin stands for the batch.
    const GSVector4i dr = m_draw_rect.empty() ? GSVector4i{0, 0, 1, 1} : m_draw_rect;
    for (const GSPCRTCRegs::Circuit& c : m_pcrtc.circuit) {
        if (!c.enabled) continue;
        if (GSLocalMemory::PageRangesOverlap(fbp, fbw, fpsm, dr, c.FBP * 32, c.FBW, c.PSM, c.framebufferRect)) return true;
    }
    return false;
}

// Draws the current batch. An upload still in the buffer is written first; Write has already
// flushed any batch that it conflicts with.
void GSState::FlushPrim(u32 cause) {
    FlushWrite();
    if (m_index.tail == 0) return;
    // At vertical sync a batch that does not touch a displayed buffer stays queued and can keep
    // growing.
    if (cause == GSFlushVSync && !DisplayedFrameOverlaps(false)) return;
    m_flush_cause = cause;
    // Needs the index count and draw rectangle of this batch, both of which are reset below.
    if (!(m_mem.clut().GetWriteState() & 2)) ClutDrawTest();
    GSDrawContext* const saved = m_context;
    // The batch is drawn with the registers it was built under, not those written since.
    m_context = &m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
    DrawPrims();
    m_context = saved;
    UpdateContext();
    m_dirty_regs = 0;
    m_batch_ctx = -1;
    m_draw_rect = {};
    m_flush_cause = GSFlushUnknown;
}

// A buffered draw over the palette's source blocks makes the loaded palette stale.
bool GSState::ClutDrawTest() {
    GSClut& clut = m_mem.clut();
    const u32 type = m_prev_env.PRIM & 7;
    // A primitive lacking just its last vertex, such as a triangle with two, counts as a draw even
    // though no index exists yet.
    const bool waiting = m_index.tail == 0 && kVerticesPerPrim[type] > 0 &&
                         m_vertex.tail - m_vertex.head == static_cast<u32>(kVerticesPerPrim[type] - 1);
    if (m_index.tail == 0 && !waiting) return false;
    const GSDrawContext& pc = m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
    const bool tme = (m_prev_env.PRIM >> 4) & 1;
    const u32 tpsm = gs_bits(pc.TEX0, 20, 6), fpsm = gs_bits(pc.FRAME, 24, 6);
    const auto& fe = GSLocalMemory::m_psm[fpsm];
    const bool writes = (~static_cast<u32>(pc.FRAME >> 32) & fe.storedBitsMask) != 0;
    // The TEST pattern is alpha test on, never passing, with failures updating depth only, so no
    // colour reaches the frame.
    if ((tme && GSLocalMemory::m_psm[tpsm].paletteSize != 0) || (pc.TEST & 0x300F) == 0x2001 || !writes ||
        fe.bitsPerPixel != GSLocalMemory::m_psm[clut.GetCLUTCPSM()].bitsPerPixel)
        return false;
    const u32 fbp = gs_bits(pc.FRAME, 0, 9) * 32, fbw = gs_bits(pc.FRAME, 16, 6);
    const GSVector4i r = m_draw_rect.empty() ? GSVector4i{0, 0, 1, 1} : m_draw_rect;
    return clut.InvalidateRange(GSLocalMemory::GetStartBlockAddress(fbp, fbw, fpsm, r),
                                GSLocalMemory::GetEndBlockAddress(fbp, fbw, fpsm, r), true);
}

// STQ coordinates as the GS's texture unit sees them: Q keeps 24 bits, S and T lose the bits below Q's
// precision; a sprite's first vertex takes its second's Q.
void GSState::ReduceTexturePrecision(bool sprites) {
    auto exponent = [](float f) { return static_cast<int>((std::bit_cast<u32>(f) >> 23) & 0xFF); };
    // Runs backwards so that a sprite's second vertex has its Q trimmed before the first vertex
    // copies it.
    for (u32 j = m_index.tail; j-- > 0;) {
        GSVertex& v = m_vertex.buff[m_index.buff[j]];
        if (sprites && (j & 1) == 0) v.Q = m_vertex.buff[m_index.buff[j + 1]].Q;
        else v.Q = std::bit_cast<float>(std::bit_cast<u32>(v.Q) & ~0xFFu);
        for (float* st : {&v.S, &v.T}) {
            // Nine low bits are always cleared, plus one for each power of two the coordinate lies
            // below Q. S = 0.25 with Q = 1 gives d = 2 and clears 11; the limit of 14 clears the
            // whole 23-bit mantissa.
            const int d = std::min(std::max(0, exponent(v.Q) - exponent(*st)), 14);
            *st = std::bit_cast<float>(std::bit_cast<u32>(*st) & (0xFFFFFE00u << d));
        }
    }
}

void GSState::DrawPrims() {
    if (m_index.tail == 0) return;
    const u64 prim = m_prev_env.PRIM;
    if ((prim >> 4) & 1) m_texflush_pending = false;
    const GSDrawContext& c = *m_context;
    const u64 pmode = reg_at(m_regs, 0);
    const u32 fbp = gs_bits(c.FRAME, 0, 9);
    if (((pmode & 1) && gs_bits(reg_at(m_regs, 0x70), 0, 9) == fbp) ||
        ((pmode & 2) && gs_bits(reg_at(m_regs, 0x90), 0, 9) == fbp))
        ++m_displayed_draws;
    ++m_draw_count;
    // The primitive still being formed survives the draw, chosen by the current type.
    const u32 type = m_env.PRIM & 7, head = m_vertex.head, tail = m_vertex.tail;
    u32 keep[2];
    u32 kept = 0;
    if (head < tail) {
        // Strips need their last one or two vertices again and a fan its centre and latest edge;
        // points carry nothing over.
        switch (type) {
        case 1: case 2: case 6: keep[kept++] = tail - 1; break;
        case 3: case 4:
            for (u32 i = std::min(2u, tail - head); i > 0; --i) keep[kept++] = tail - i;
            break;
        case 5:
            keep[kept++] = head;
            if (tail - 1 > head) keep[kept++] = tail - 1;
            break;
        default: break;
        }
    }
    static constexpr u32 kClass[8] = {0, 1, 1, 2, 2, 2, 3, 7};
    m_vt.Update(m_vertex.buff.data(), m_index.buff.data(), m_index.tail, kClass[prim & 7],
                {prim, c.XYOFFSET, c.TEX0, c.TEX1, c.TEST});
    // Runs after the trace, whose equal-Q result it needs, so the trace describes the coordinates
    // before trimming.
    if (((prim >> 4) & 1) && !((prim >> 8) & 1) && ((prim & 7) == 6 || m_vt.equal(GSVertexTrace::kEqQ)))
        ReduceTexturePrecision((prim & 7) == 6);
    // A depth test that never passes draws nothing, so Draw is skipped, but the counters and
    // vertex clean-up below still run.
    const bool skip = (c.TEST & 0x70000) == 0x10000;
    m_alpha.valid = false;
    m_run_lengths.clear();
    m_run_rects.clear();
    // Forces TrianglesFormQuads to look at this batch instead of repeating the previous answer.
    m_quads_known = false;
    const bool dump = GSConfig.DumpGSData && GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame);
    if (dump && GSConfig.SaveInfo) DumpDrawFiles(!skip, !skip, true);
    if (dump && GSConfig.SaveTransferImages) DumpTransferImages();
    if (!skip) Draw();
    const int vpp = kVerticesPerPrim[prim & 7];
    if (vpp) m_prims += m_index.tail / vpp;
    m_perf.counters[1] += 1;
    if (vpp) m_perf.counters[0] += m_index.tail / vpp;
    if (dump && GSConfig.SaveDrawStats) {
        // From the running record: the frame's counters reset at its end.
        const GSPerfCounters running = RunningStats();
        GSPerfCounters::WriteFile(GSPerfCounters::Diff(running, m_perf_written),
                                  GetDrawDumpPath("%05lld_draw_stats.txt", static_cast<long long>(m_draw_count)),
                                  GSIsHardwareRenderer());
        m_perf_written = running;
    }
    const u32 next = m_vertex.next;
    m_index.tail = 0;
    m_vertex.head = 0;
    // The kept indices ascend, so moving them to the front never overwrites one still to be
    // copied.
    for (u32 i = 0; i < kept; ++i) m_vertex.buff[i] = m_vertex.buff[keep[i]];
    m_vertex.tail = kept;
    m_vertex.next = kept ? (next > head ? next - head : 0) : 0;
    if (kept) m_vertex.next = std::min(m_vertex.next, kept);
    if (type == 5) {
        // A continued fan's centre and edge take the offset in force now, the centre too, so that its boxes
        // never mix two offsets.
        const u64 of = m_env.CTXT[(m_env.PRIM >> 9) & 1].XYOFFSET;
        const int ofx = static_cast<int>(gs_bits(of, 0, 16)), ofy = static_cast<int>(gs_bits(of, 32, 16));
        for (u32 i = 0; i < kept; ++i) {
            const int x = m_vertex.buff[i].X - ofx, y = m_vertex.buff[i].Y - ofy;
            // Each kept vertex becomes a box of zero size, relative to the offset and still in
            // sixteenths of a pixel.
            m_vertex.pos_ring[i] = {x, y, x, y};
        }
        m_vertex.pos_count = kept;
        if (kept) m_vertex.pos_first = m_vertex.pos_ring[0];
    }
}
