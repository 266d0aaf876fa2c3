// The draw queue: with UserHacks_DrawBuffering, up to three batches on the same frame and depth buffer
// stay buffered, each drawn later with its own saved environment, when reordering them cannot change
// the picture.
#include "GS/GSState/GSState.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// PRIM to PABE: the environment registers ahead of the transfer registers.
constexpr size_t kEnvRegsBytes = offsetof(GSDrawEnv, BITBLTBUF);
// Only the registers ahead of scissor_px. FlushDrawQueue copies this much of each context, so the
// copy leaves scissor_px itself untouched.
constexpr size_t kContextRegsBytes = offsetof(GSDrawContext, scissor_px);

// A raw byte comparison. PRIM is part of it, so equal environments also agree on the primitive
// type and on the texture, blend and context bits; the per-context registers are left to
// contexts_match.
bool env_regs_equal(const GSDrawEnv& a, const GSDrawEnv& b) { return std::memcmp(&a, &b, kEnvRegsBytes) == 0; }

u32 ctxt_of(const GSDrawEnv& e) { return (e.PRIM >> 9) & 1; }
bool tme(u64 prim) { return (prim >> 4) & 1; }
bool abe(u64 prim) { return (prim >> 6) & 1; }

// The alpha test gives the same result in any order of drawing.
bool alpha_test_reorderable(u64 test) {
    // Order does not matter when the test is off, is NEVER or ALWAYS, or compares with 0, or when
    // AFAIL is 1 or 3, which leave the depth of failing pixels unwritten. GEQUAL against 0x80 with
    // AFAIL 0 is refused; with AFAIL 1 it passes.
    const u32 ate = test & 1, atst = gs_bits(test, 1, 3), aref = gs_bits(test, 4, 8), afail = gs_bits(test, 12, 2);
    return !ate || atst == 0 || atst == 1 || aref == 0 || afail == 1 || afail == 3;
}

// The saved context of an entry matches the current one for the parts the draw reads.
bool contexts_match(const GSDrawContext& s, const GSDrawContext& c, u64 saved_prim, u64 current_prim) {
    if (s.SCISSOR != c.SCISSOR) return false;
    if (tme(current_prim)) {
        const u32 tpsm = gs_bits(c.TEX0, 20, 6);
        // The low 37 bits run from TBP0 to TFX. For palette formats, bits 51 to 54 (CPSM) and 56
        // to 60 (CSA) count too; CBP, CSM and CLD are not compared.
        const u64 mask = GSLocalMemory::m_psm[tpsm].paletteSize ? 0x1F78001FFFFFFFFFull : 0x1FFFFFFFFFull;
        if ((s.TEX0 & mask) != (c.TEX0 & mask)) return false;
        if ((s.CLAMP & 0xF) != (c.CLAMP & 0xF)) return false;
        // MINU and MAXU are read only in the region modes, WMS 2 and 3, so a difference there is
        // ignored in modes 0 and 1. WMT decides the same for V below.
        if ((s.CLAMP & 2) && gs_bits(s.CLAMP, 4, 20) != gs_bits(c.CLAMP, 4, 20)) return false;
        if ((s.CLAMP & 8) && ((s.CLAMP ^ c.CLAMP) >> 24 & 0xFFFFF)) return false;
        if (static_cast<u32>(s.TEX1) != static_cast<u32>(c.TEX1)) return false;
        // K, in the upper half of TEX1, and the mip addresses count only when MXL allows levels
        // above 0. MIPTBP1 holds levels 1 to 3 and MIPTBP2 levels 4 to 6, hence the limit of 4.
        const u32 mxl = gs_bits(s.TEX1, 2, 3);
        if (mxl && ((s.TEX1 >> 32) != (c.TEX1 >> 32) || s.MIPTBP1 != c.MIPTBP1)) return false;
        if (mxl >= 4 && s.MIPTBP2 != c.MIPTBP2) return false;
    }
    if (s.FRAME != c.FRAME || s.XYOFFSET != c.XYOFFSET || s.ZBUF != c.ZBUF) return false;
    if (abe(saved_prim) && s.ALPHA != c.ALPHA) return false;
    return (s.FBA & 1) == (c.FBA & 1) && static_cast<u32>(s.TEST) == static_cast<u32>(c.TEST);
}

// The blend of a new entry lets it be drawn out of order behind a GEQUAL depth test.
bool blend_reorderable(u64 alpha, u64 tex0, u8 vertex_alpha) {
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    const u32 fix = gs_bits(alpha, 32, 8);
    // The usual (Cs - Cd) * As + Cd, ALPHA 0x44. It needs TFX 0 and a vertex alpha up to 120,
    // below the 128 that counts as 1.0: 0x40 passes, 0x80 does not.
    if (a == 0 && b == 1 && c == 0 && d == 1) return gs_bits(tex0, 35, 2) == 0 && vertex_alpha <= 120;
    // With A equal to B the product is zero and the result is D, so D 0 gives the plain source
    // colour. FIX 0 with D 0 comes to the same and is refused below.
    if (a == b && d == 0) return false;
    if (c == 2) return fix <= 120 && !(d == 0 && fix == 0);
    return true;
}

} // namespace

// The current entry's vertices and indices live in m_vertex and m_index, while its own slot holds
// spare buffers. The first two swaps put the live buffers back into their slot, the next two bring
// in those of the wanted entry. Only buffers move: dirty registers, rectangle and previous
// environment are the caller's job, so StoreQueueState has to run before if they are still needed.
void GSState::SelectQueueEntry(u32 entry) {
    if (entry == m_queue_cur) return;
    std::swap(m_vertex, m_queue[m_queue_cur].vertex);
    std::swap(m_index, m_queue[m_queue_cur].index);
    std::swap(m_vertex, m_queue[entry].vertex);
    std::swap(m_index, m_queue[entry].index);
    m_queue_cur = entry;
}

void GSState::StoreQueueState() {
    m_queue[m_queue_cur].qd.dirty_regs = m_dirty_regs;
    m_queue[m_queue_cur].qd.rect = m_draw_rect;
}

void GSState::LoadPrevEnvFromEntry(u32 entry) { m_prev_env = m_queue[entry].qd.env; }

void GSState::ClearQueueEntry(u32 entry) {
    QueueEntry& e = m_queue[entry];
    // For the current entry the slot holds only spare buffers, so the live ones must be emptied
    // instead.
    VertexBuffer& v = entry == m_queue_cur ? m_vertex : e.vertex;
    IndexBuffer& ix = entry == m_queue_cur ? m_index : e.index;
    v.head = v.tail = v.next = 0;
    ix.tail = 0;
    e.qd = GSQueuedDraw{};
}

// Draws the entries in queue order, each with its saved environment, then restores the live
// registers, the current entry and its previous environment. The dirty registers, rectangle and
// batch context stay those of the last entry drawn; CompactDrawQueue, which callers run next,
// reloads them.
void GSState::FlushDrawQueue(bool first_only, bool keep_cause, u32 cause) {
    if (m_queue_len == 1) {
        FlushPrim(cause == GSFlushVSync || keep_cause ? cause : GSFlushContextChange);
        return;
    }
    const u32 remembered = m_queue_cur, n = m_queue_len;
    m_backup_env = m_env;
    for (u32 i = 0; i < n; ++i) {
        SelectQueueEntry(i);
        const GSQueuedDraw& qd = m_queue[i].qd;
        m_dirty_regs = qd.dirty_regs;
        m_batch_ctx = qd.batch_ctx;
        m_draw_rect = qd.rect;
        LoadPrevEnvFromEntry(i);
        // What followed the entry when it was left: the next entry's saved registers, or the live ones.
        if (i + 1 == n) {
            m_env = m_backup_env;
        } else {
            const GSDrawEnv& next = m_queue[i + 1].qd.env;
            // The transfer registers from BITBLTBUF on keep their live values, because only the
            // drawing registers belong to an entry.
            std::memcpy(&m_env, &next, kEnvRegsBytes);
            for (int c = 0; c < 2; ++c) std::memcpy(&m_env.CTXT[c], &next.CTXT[c], kContextRegsBytes);
        }
        UpdateContext();
        // With keep_cause, the real cause goes to the entry that was current, or to all of them on
        // a vsync. The others are drawn as a context change.
        const u32 why = !keep_cause ? GSFlushContextChange
                        : (i == remembered || cause == GSFlushVSync) ? cause
                                                                    : GSFlushContextChange;
        FlushPrim(why);
        if (first_only) break;
    }
    m_env = m_backup_env;
    UpdateContext();
    SelectQueueEntry(remembered);
    LoadPrevEnvFromEntry(remembered);
}

// Closes the gaps left by drawn entries and keeps the order of the rest. The current entry stays
// even when empty, so the queue never gets shorter than one. Example: with entry 0 drawn and entry
// 2 current, entry 1 moves to slot 0, entry 2 to slot 1, and the length becomes 2.
void GSState::CompactDrawQueue() {
    if (GSConfig.UserHacks_DrawBuffering && m_queue_len > 1) {
        u32 kept = 0;
        for (u32 i = 0; i < m_queue_len; ++i) {
            const bool current = i == m_queue_cur;
            if (QueueIndexCount(i) == 0) {
                if (!current) {
                    ClearQueueEntry(i);
                    continue;
                }
                m_draw_rect = {};
                m_queue[i].qd.rect = {};
            }
            if (kept != i) {
                // Entries share one capacity, so moving down is an exchange with the emptied slot.
                std::swap(m_queue[kept], m_queue[i]);
                // This has to come before ClearQueueEntry: while m_queue_cur still equals i, that
                // call would empty the live buffers instead of the vacated slot.
                if (current) m_queue_cur = kept;
                ClearQueueEntry(i);
            }
            ++kept;
        }
        m_queue_len = kept;
    } else {
        SelectQueueEntry(0);
        m_queue_len = 1;
    }
    // The live values may belong to another entry after a flush, so they are read back from the
    // slot. This relies on StoreQueueState having run before the flush.
    if (m_index.tail > 0) {
        const GSQueuedDraw& qd = m_queue[m_queue_cur].qd;
        m_dirty_regs = qd.dirty_regs;
        m_draw_rect = qd.rect;
        if (GSConfig.UserHacks_DrawBuffering) m_batch_ctx = qd.batch_ctx;
    } else {
        m_dirty_regs = 0;
        m_batch_ctx = -1;
    }
}

namespace {

// The unfinished primitive of entry `from` (k vertices from its head) goes on in the current entry at `at`.
u32 carry_unfinished(GSState& s, u32 from, u32 from_head, u32 k, u32 at) {
    // The source is read from its slot, so another entry must be selected before the call. Only
    // the tail is set here; head and next are up to the caller.
    const GSState::VertexBuffer& src = s.m_queue[from].vertex;
    std::copy_n(src.buff.begin() + from_head, k, s.m_vertex.buff.begin() + at);
    s.m_vertex.tail = at + k;
    // The stored positions go along: the ring is read by arrival, not by buffer slot.
    std::copy_n(src.pos_ring, 4, s.m_vertex.pos_ring);
    s.m_vertex.pos_count = src.pos_count;
    s.m_vertex.pos_first = src.pos_first;
    return k;
}

} // namespace

// Tries to go on without drawing: in the current entry if the registers are back to its own, in
// the next one if that matches, or in a new one. False tells the caller to draw the queue. The
// loop runs again after entry 0 was drawn alone, since the slots have moved by then.
bool GSState::TryQueueDraw() {
    if (!GSConfig.UserHacks_DrawBuffering) return false;
    bool drew_all = false;
    while (!drew_all) {
        const GSDrawEnv& e0 = m_queue[0].qd.env;
        const GSDrawContext& c0 = e0.CTXT[ctxt_of(e0)];
        const GSDrawContext& c = *m_context;
        // With ZMSK set the first entry writes no depth, and later entries would have nothing to
        // be tested against.
        if (gs_bits(c0.ZBUF, 32, 1)) return false;
        if (gs_bits(c.FRAME, 0, 9) != gs_bits(c0.FRAME, 0, 9) || gs_bits(c.ZBUF, 0, 9) != gs_bits(c0.ZBUF, 0, 9))
            return false;
        if (tme(e0.PRIM)) {
            const u32 tfx = gs_bits(c0.TEX0, 35, 2);
            if (tfx != 0 && tfx != 1) return false;
            // Without TCC the alpha comes from the vertex, and only 0x80, which counts as 1.0, is
            // accepted.
            if (abe(e0.PRIM) && !gs_bits(c0.TEX0, 34, 1) && m_v.A != 0x80) return false;
        }
        if (!alpha_test_reorderable(c0.TEST)) return false;
        // C 1 blends by the alpha already in the frame, so the result would depend on what was
        // drawn before.
        if (abe(e0.PRIM) && gs_bits(c0.ALPHA, 4, 2) == 1) return false;

        const u32 h = m_queue_cur;
        int match = -1;
        for (u32 i = 0; i < m_queue_len; ++i) {
            if (QueueIndexCount(i) > QueueIndexCount(0)) return false;
            const GSDrawEnv& ei = m_queue[i].qd.env;
            if (ctxt_of(ei) != ctxt_of(m_env) || !env_regs_equal(ei, m_env)) continue;
            if (!contexts_match(ei.CTXT[ctxt_of(ei)], c, ei.PRIM, m_env.PRIM)) continue;
            match = static_cast<int>(i);
            break;
        }
        if (match < 0) break;
        const u32 i = static_cast<u32>(match);
        if (i == h) {
            m_dirty_regs = 0;
            return true;
        }
        // The next entry in a cycle: from entry 1 of two, (1 + 1) % 2 leads back to entry 0.
        if (i == (h + 1) % m_queue_len) {
            // Reuse the next entry; the unfinished primitive of the current one moves with the drawing.
            const u32 from_head = m_vertex.head, k = m_vertex.tail - m_vertex.head;
            const u32 h_type = m_queue[h].qd.env.PRIM & 7;
            SelectQueueEntry(i);
            u32 u = 0;
            if (m_index.tail) {
                const u32 n = m_index.tail;
                // The first vertex slot past the last primitive. For a last triangle 3, 4, 5 the
                // larger of 5 and 3 gives u = 6, so the vertices that stored indices refer to are
                // not overwritten.
                u = 1 + std::max<u32>(m_index.buff[n - 1], m_index.buff[n >= 3 ? n - 3 : 0]);
            }
            m_vertex.head = m_vertex.tail = m_vertex.next = u;
            u32 carried = 0;
            if (k > 0 && h_type == (m_queue[i].qd.env.PRIM & 7)) {
                carried = carry_unfinished(*this, h, from_head, k, u);
                m_vertex.next = m_vertex.tail;
            }
            m_entry_start = carried == 0;
            GSQueuedDraw& qd = m_queue[i].qd;
            m_batch_ctx = qd.batch_ctx;
            m_draw_rect = qd.rect;
            qd.dirty_regs = 0;
            LoadPrevEnvFromEntry(i);
            UpdateContext();
            m_dirty_regs = 0;
            return true;
        }
        // If the first two entries do not overlap, entry 0 can be drawn alone. The match then
        // moves to slot 0 and the current entry to slot 1, so the next pass takes the reuse path
        // above. If they overlap, all three are drawn.
        if (i == 1 && m_queue_len == 3 && h == 2) {
            const GSVector4i r0 = m_queue[0].qd.rect, r1 = m_queue[1].qd.rect;
            if (r0 == r1) return false;
            FlushWrite();
            if (!r0.rintersects(r1)) {
                FlushDrawQueue(true, false, GSFlushContextChange);
                CompactDrawQueue();
                continue;
            }
            FlushDrawQueue(false, false, GSFlushContextChange);
            CompactDrawQueue();
            drew_all = true;
            break;
        }
        return false;
    }
    if (m_queue_len == 3) return false;
    const GSDrawEnv& e0 = m_queue[0].qd.env;
    const GSDrawContext& c0 = e0.CTXT[ctxt_of(e0)];
    const GSDrawContext& c = *m_context;
    const u32 type = m_env.PRIM & 7;
    if (type != (e0.PRIM & 7) || type < 3 || type > 5) return false;
    if (m_queue_len == 2 && m_queue_cur != 1) return false;
    // Both textured from the same base address is refused, as is anything without blending or
    // without a GEQUAL depth test (ZTST 2).
    if (tme(m_env.PRIM) && tme(e0.PRIM) && gs_bits(c.TEX0, 0, 14) == gs_bits(c0.TEX0, 0, 14)) return false;
    if (!abe(m_env.PRIM)) return false;
    if (!gs_bits(c.TEST, 16, 1) || gs_bits(c.TEST, 17, 2) != 2) return false;
    if (!blend_reorderable(c.ALPHA, c.TEX0, m_v.A)) return false;
    StartQueuedDraw();
    return true;
}

void GSState::StartQueuedDraw() {
    const u32 n = m_queue_len, h = m_queue_cur;
    // Head and count must be taken before SelectQueueEntry, after which m_vertex is a different
    // buffer.
    const u32 from_head = m_vertex.head, k = m_vertex.tail > m_vertex.head ? m_vertex.tail - m_vertex.head : 0;
    const bool same_type = (m_queue[h].qd.env.PRIM & 7) == (m_env.PRIM & 7);
    StoreQueueState();
    SelectQueueEntry(n);
    m_vertex.head = m_vertex.next = 0;
    m_vertex.tail = 0;
    m_index.tail = 0;
    if (k > 0 && same_type) carry_unfinished(*this, h, from_head, k, 0);
    m_draw_rect = {};
    m_dirty_regs = 0;
    m_batch_ctx = -1;
    m_queue_len = n + 1;
    m_entry_start = true;
}

// Entries after the current one are drawn later, so a new primitive here that touches one of them
// would wrongly end up beneath it. In that case the whole queue is drawn first. When the current
// entry is the last, the loop has nothing to check.
void GSState::HandleAutoFlush(const GSVector4i& prim_rect) {
    if (!GSConfig.UserHacks_DrawBuffering || m_queue_len == 1) return;
    for (u32 j = m_queue_cur + 1; j < m_queue_len; ++j) {
        if (!m_queue[j].qd.rect.rintersects(prim_rect)) continue;
        StoreQueueState();
        FlushWrite();
        FlushDrawQueue(false, true, GSFlushContextChange);
        CompactDrawQueue();
        return;
    }
}
