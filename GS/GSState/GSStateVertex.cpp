// Vertex kick, primitive assembly and the flush that hands the buffered primitives to the renderer.
#include "GS/GSState/GSState.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kVerticesPerPrim[8] = {1, 2, 2, 3, 3, 3, 2, 0};

u64 reg_at(const u8* regs, u32 offset) {
    u64 v = 0;
    if (regs) std::memcpy(&v, regs + offset, 8);
    return v;
}

} // namespace

void GSState::ApplyPRIM(u32 prim) {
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
    m_vertex.tail = m_vertex.head = m_vertex.next;
}

bool GSState::AutoFlushNeeded(const u32* idx, int n) const {
    const u64 prim = m_env.PRIM;
    if (!((prim >> 4) & 1)) return false;
    const GSDrawContext& c = *m_context;
    const u32 tpsm = gs_bits(c.TEX0, 20, 6), fpsm = gs_bits(c.FRAME, 24, 6);
    const u32 written = ~GSLocalMemory::m_psm[fpsm].storedBitsMask | gs_bits(c.FRAME, 32, 32);
    if (!(GSGetChannelMask(tpsm) & GSGetChannelMaskFromFrame(fpsm, written))) return false;
    if ((prim & 7) == 6 && SpriteOverlapShortcut(m_vertex.buff[idx[n - 1]])) return false;
    const u32 fbp = gs_bits(c.FRAME, 0, 9) * 32, zbp = gs_bits(c.ZBUF, 0, 9) * 32;
    const int levels = m_mipmap && IsMipMapDraw() ? static_cast<int>(gs_bits(c.TEX1, 2, 3)) : 0;
    bool reads_target = false;
    for (int level = 0; level <= levels && !reads_target; ++level) {
        const u64 t = GetTex0ForMipLevel(level);
        const u32 tbp = gs_bits(t, 0, 14);
        reads_target = (tbp == fbp && GSHasSharedBits(tpsm, fpsm)) || (tbp == zbp && !gs_bits(c.ZBUF, 32, 1));
    }
    if (!reads_target) return false;
    if (m_texflush_pending) return true;
    // The texels this primitive reads against what the buffered ones draw.
    const float tw = static_cast<float>(1 << std::min<u32>(gs_bits(c.TEX0, 26, 4), 10));
    const float th = static_cast<float>(1 << std::min<u32>(gs_bits(c.TEX0, 30, 4), 10));
    float u0 = 1e30f, v0 = 1e30f, u1 = -1e30f, v1 = -1e30f;
    for (int i = 0; i < n; ++i) {
        const GSVertex& v = m_vertex.buff[idx[i]];
        const float u = (prim >> 8) & 1 ? v.U / 16.0f : tw * v.S / v.Q;
        const float w = (prim >> 8) & 1 ? v.V / 16.0f : th * v.T / v.Q;
        u0 = std::min(u0, u);
        v0 = std::min(v0, w);
        u1 = std::max(u1, u);
        v1 = std::max(v1, w);
    }
    const GSVector4i& d = m_draw_rect;
    return std::floor(u0) < d.right && std::ceil(u1) > d.left && std::floor(v0) < d.bottom && std::ceil(v1) > d.top;
}

bool GSState::IsSpriteOverlapException() const {
    const GSVertex& a = m_vertex.buff[0];
    const GSVertex& b = m_vertex.buff[1];
    const int dx = std::abs(static_cast<int>(b.X) - static_cast<int>(a.X)) & ~15;
    const int dy = std::abs(static_cast<int>(b.Y) - static_cast<int>(a.Y)) & ~15;
    const u64 clamp = m_context->CLAMP;
    return dx == 128 || dy == 32 || gs_bits(clamp, 0, 2) >= 2 || gs_bits(clamp, 2, 2) >= 2;
}

bool GSState::SpriteOverlapShortcut(const GSVertex& completing) const {
    const GSDrawContext& c = *m_context;
    const u32 tpsm = gs_bits(c.TEX0, 20, 6), fpsm = gs_bits(c.FRAME, 24, 6), fbmsk = gs_bits(c.FRAME, 32, 32);
    const bool fst = (m_env.PRIM >> 8) & 1;
    const float tw = std::ldexp(16.0f, static_cast<int>(gs_bits(c.TEX0, 26, 4)));
    const float th = std::ldexp(16.0f, static_cast<int>(gs_bits(c.TEX0, 30, 4)));
    // Texel coordinates in 1/16 texel; a Q of 0 divides as the smallest normal float.
    auto q_of = [](float q) { return q == 0.0f ? std::bit_cast<float>(0x800000u) : q; };
    auto u_of = [&](const GSVertex& v, float q) { return fst ? static_cast<int>(v.U) : static_cast<int>(tw * v.S / q_of(q)); };
    auto v_of = [&](const GSVertex& v, float q) { return fst ? static_cast<int>(v.V) : static_cast<int>(th * v.T / q_of(q)); };
    auto by8 = [](int d) { return d == 128 || d == -128; };
    const GSVertex& a = m_vertex.buff[m_index.buff[0]];
    const GSVertex& b = m_vertex.buff[m_index.buff[1]];
    const int ofx = static_cast<int>(gs_bits(c.XYOFFSET, 0, 16));
    const u32 fbpp = GSLocalMemory::m_psm[fpsm].bitsPerPixel, tbpp = GSLocalMemory::m_psm[tpsm].bitsPerPixel;
    // 8 x 8 pixels over 8 x 8 texels: a channel shuffle through a 16-bit view.
    auto eight_square = [&] {
        const float q = b.Q;
        return by8(b.X - a.X) && by8(b.Y - a.Y) && by8(u_of(b, q) - u_of(a, q)) && by8(v_of(b, q) - v_of(a, q));
    };
    if (fbpp == 32 && tbpp == 16) {
        return GSGetChannelMaskFromFrame(fpsm, fbmsk) == 8 && eight_square() &&
               (std::min(u_of(a, b.Q), u_of(b, b.Q)) & 128) == 0;
    }
    if (fbpp == 16 && tbpp == 16) {
        return std::abs(u_of(a, a.Q) - (a.X - ofx)) == std::abs(u_of(completing, completing.Q) - (completing.X - ofx));
    }
    if (fbpp == 16 && tbpp == 32) {
        return GSGetChannelMaskFromFrame(fpsm, fbmsk) == 12 && eight_square() &&
               (std::min(a.X - ofx, b.X - ofx) & 128) != 0;
    }
    if (tpsm == PSMT8) {
        const int w = m_draw_rect.width(), h = m_draw_rect.height();
        if (w <= 64 && h <= 64) return IsSpriteOverlapException();
        if (w <= 64)
            return gs_bits(c.TEX0, 14, 6) == 2 * gs_bits(c.FRAME, 16, 6) && GSLocalMemory::IsPageAligned(fpsm, m_draw_rect) &&
                   IsSpriteOverlapException();
    }
    return false;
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

void GSState::Flush(u32 cause) {
    StoreQueueState();
    FlushWrite();
    FlushDrawQueue(false, true, cause);
    CompactDrawQueue();
}

bool GSState::DisplayedFrameOverlaps(bool) {
    const GSDrawContext& c = m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
    const u32 fbp = gs_bits(c.FRAME, 0, 9) * 32, fbw = gs_bits(c.FRAME, 16, 6), fpsm = gs_bits(c.FRAME, 24, 6);
    const GSVector4i dr = m_draw_rect.empty() ? GSVector4i{0, 0, 1, 1} : m_draw_rect;
    for (const GSPCRTCRegs::Circuit& c : m_pcrtc.circuit) {
        if (!c.enabled) continue;
        if (GSLocalMemory::PageRangesOverlap(fbp, fbw, fpsm, dr, c.FBP * 32, c.FBW, c.PSM, c.framebufferRect)) return true;
    }
    return false;
}

void GSState::FlushPrim(u32 cause) {
    FlushWrite();
    if (m_index.tail == 0) return;
    if (cause == GSFlushVSync && !DisplayedFrameOverlaps(false)) return;
    m_flush_cause = cause;
    if (!(m_mem.clut().GetWriteState() & 2)) ClutDrawTest();
    GSDrawContext* const saved = m_context;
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
    const bool waiting = m_index.tail == 0 && kVerticesPerPrim[type] > 0 &&
                         m_vertex.tail - m_vertex.head == static_cast<u32>(kVerticesPerPrim[type] - 1);
    if (m_index.tail == 0 && !waiting) return false;
    const GSDrawContext& pc = m_prev_env.CTXT[(m_prev_env.PRIM >> 9) & 1];
    const bool tme = (m_prev_env.PRIM >> 4) & 1;
    const u32 tpsm = gs_bits(pc.TEX0, 20, 6), fpsm = gs_bits(pc.FRAME, 24, 6);
    const auto& fe = GSLocalMemory::m_psm[fpsm];
    const bool writes = (~static_cast<u32>(pc.FRAME >> 32) & fe.storedBitsMask) != 0;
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
    for (u32 j = m_index.tail; j-- > 0;) {
        GSVertex& v = m_vertex.buff[m_index.buff[j]];
        if (sprites && (j & 1) == 0) v.Q = m_vertex.buff[m_index.buff[j + 1]].Q;
        else v.Q = std::bit_cast<float>(std::bit_cast<u32>(v.Q) & ~0xFFu);
        for (float* st : {&v.S, &v.T}) {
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
                static_cast<int>(gs_bits(c.XYOFFSET, 0, 16)), static_cast<int>(gs_bits(c.XYOFFSET, 32, 16)));
    if (((prim >> 4) & 1) && !((prim >> 8) & 1) && ((prim & 7) == 6 || m_vt.eq.q)) ReduceTexturePrecision((prim & 7) == 6);
    const bool skip = (c.TEST & 0x70000) == 0x10000;
    m_alpha.valid = false;
    m_run_lengths.clear();
    m_run_rects.clear();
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
        GSPerfCounters::WriteFile(GSPerfCounters::Diff(m_perf, m_perf_written),
                                  GetDrawDumpPath("%05lld_draw_stats.txt", static_cast<long long>(m_draw_count)),
                                  GSIsHardwareRenderer());
        m_perf_written = m_perf;
    }
    const u32 next = m_vertex.next;
    m_index.tail = 0;
    m_vertex.head = 0;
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
            m_vertex.pos_ring[i] = {x, y, x, y};
        }
        m_vertex.pos_count = kept;
        if (kept) m_vertex.pos_first = m_vertex.pos_ring[0];
    }
}
