// The tests a vertex handler makes before it adds a vertex: whether changed registers matter to the
// buffered primitives, and whether the new primitive ends the queued batches.
#include "GS/GSState/GSState.h"

#include <algorithm>

namespace {

// Bit positions within m_dirty_regs. Whatever marks a register as changed has to use the same
// ones.
enum DirtyBit : u32 {
    kAlpha = 1u << 0, kClamp = 1u << 1, kColclamp = 1u << 2, kDimx = 1u << 3, kDthe = 1u << 4, kFba = 1u << 5,
    kFogcol = 1u << 6, kFrame = 1u << 7, kMiptbp1 = 1u << 8, kMiptbp2 = 1u << 9, kPabe = 1u << 10, kPrim = 1u << 11,
    kScanmsk = 1u << 12, kScissor = 1u << 13, kTest = 1u << 14, kTex0 = 1u << 15, kTex1 = 1u << 16, kTexa = 1u << 17,
    kXyoffset = 1u << 18, kZbuf = 1u << 19,
};

// Points 0, lines 1, triangles 2, sprites 3, the reserved type its own.
constexpr u32 kClass[8] = {0, 1, 1, 2, 2, 2, 3, 4};

} // namespace

u32 gs_prim_class(u32 type) { return kClass[type & 7]; }

// Compares the new registers with those of the buffered primitives. False means the change cannot
// affect them, and the dirty bits are cleared so that collecting goes on; true leaves the
// remaining bits set for the caller.
bool GSState::CheckFlushNeeded() {
    const u32 f = m_dirty_regs;
    const u64 p = m_env.PRIM, q = m_prev_env.PRIM;
    const GSDrawContext& pc = m_prev_env.CTXT[(q >> 9) & 1];
    const u64 t = pc.TEST;
    if (f & kPrim) {
        // 0x7F8 covers PRIM bits 3 to 10, all but the type. Going from triangle list 3 to strip 4
        // stays in class 2 and needs no flush.
        if (kClass[p & 7] != kClass[q & 7] || ((p ^ q) & 0x7F8)) return true;
        m_dirty_regs &= ~kPrim;
        if (m_dirty_regs == 0) return false;
    }
    if (f & (kDthe | kScanmsk | kScissor | kTest | kXyoffset)) return true;
    // A change of DTHE itself has already returned above, so the previous value speaks for both.
    if ((f & kDimx) && (m_prev_env.DTHE & 1)) return true;
    if ((f & (kAlpha | kPabe)) && ((q >> 6) & 1)) return true;
    if ((f & kFogcol) && ((q >> 5) & 1)) return true;
    const bool ate_never = (t & 1) && gs_bits(t, 1, 3) == 0;
    const u32 afail = gs_bits(t, 12, 2);
    if (f & (kColclamp | kFba | kFrame)) {
        // With NEVER each pixel fails, and AFAIL 0 or 2 then leaves the frame alone. The
        // destination alpha test, bit 14, must be off because it reads the frame.
        const bool frame_unwritten = ate_never && (afail == 0 || afail == 2) && !gs_bits(t, 14, 1);
        if (!frame_unwritten) return true;
    }
    if ((f & kZbuf) && !(ate_never && afail != 2)) return true;
    if ((q >> 4) & 1) {
        if (f & (kClamp | kTex0 | kTex1 | kTexa)) return true;
        if ((f & (kMiptbp1 | kMiptbp2)) && gs_bits(pc.TEX1, 2, 3)) return true;
    }
    m_dirty_regs = 0;
    return false;
}

bool GSState::CheckDrawQueueSplit(u32 n) {
    // The new vertex is not in the buffer yet, so a triangle passes with two waiting. The flag is
    // then cleared, which limits the test to the first primitive of an entry.
    if (!m_entry_start || n == 0 || m_vertex.tail - m_vertex.head + 1 != n) return false;
    m_entry_start = false;
    if (m_queue_len < 2) return false;
    const int ofx = gs_bits(m_context->XYOFFSET, 0, 16), ofy = gs_bits(m_context->XYOFFSET, 32, 16);
    int px[3], py[3];
    px[0] = m_v.X - ofx;
    py[0] = m_v.Y - ofy;
    for (u32 i = 1; i < n; ++i) {
        const u32 at = ((m_env.PRIM & 7) == 5 && i == 1) ? m_vertex.head : m_vertex.tail - i;
        px[i] = m_vertex.buff[at].X - ofx;
        py[i] = m_vertex.buff[at].Y - ofy;
    }
    if (m_index.tail >= n) {
        // The new primitive shares all but one corner with the last one: it continues it.
        u32 shared = 0;
        for (u32 k = m_index.tail - n; k < m_index.tail; ++k) {
            const GSVertex& v = m_vertex.buff[m_index.buff[k]];
            for (u32 i = 0; i < n; ++i) shared += (v.X - ofx) == px[i] && (v.Y - ofy) == py[i];
        }
        // For triangles, two common corners mean a shared edge.
        if (shared == n - 1) return false;
    }
    GSVector4i b{px[0], py[0], px[0], py[0]};
    for (u32 i = 1; i < n; ++i)
        b = {std::min(b.left, px[i]), std::min(b.top, py[i]), std::max(b.right, px[i]), std::max(b.bottom, py[i])};
    const int* sp = m_context->scissor_px;
    const GSVector4i h{std::clamp(b.left >> 4, sp[0], sp[2]), std::clamp(b.top >> 4, sp[1], sp[3]),
                       std::clamp(b.right >> 4, sp[0], sp[2]), std::clamp(b.bottom >> 4, sp[1], sp[3])};
    auto clamp_into = [](const GSVector4i& a, const GSVector4i& r) {
        return GSVector4i{std::clamp(a.left, r.left, r.right), std::clamp(a.top, r.top, r.bottom),
                          std::clamp(a.right, r.left, r.right), std::clamp(a.bottom, r.top, r.bottom)};
    };
    const GSVector4i& own = m_queue[m_queue_cur].qd.rect;
    // Clamping leaves the box unchanged only if it lies wholly inside the entry's rectangle. A box
    // fully outside collapses to zero width or height, which the last test relies on.
    if (clamp_into(h, own) == h) return true;
    if (m_queue_cur + 1 >= m_queue_len) return false;
    const GSDrawEnv& ne = m_queue[m_queue_cur + 1].qd.env;
    const u64 nt = ne.CTXT[(ne.PRIM >> 9) & 1].TEST;
    const u32 atst = gs_bits(nt, 1, 3);
    const GSVector4i in_next = clamp_into(h, m_queue[m_queue_cur + 1].qd.rect);
    return (nt & 1) && atst != 0 && atst != 1 && in_next.right > in_next.left && in_next.bottom > in_next.top;
}

void GSState::FlushPendingRegisters(bool skip) {
    if (m_index.tail == 0 || m_dirty_regs == 0) return;
    // With skip set, only a new primitive class or a changed XYOFFSET is worth going on for; other
    // changes stay marked.
    if (skip) {
        const bool other_class = kClass[m_prev_env.PRIM & 7] != kClass[m_env.PRIM & 7];
        if (!other_class && !(m_dirty_regs & kXyoffset)) return;
    }
    if (!CheckFlushNeeded()) return;
    // Must precede TryQueueDraw and the flush, because both may switch entries and
    // CompactDrawQueue reads these values back.
    StoreQueueState();
    if (TryQueueDraw()) return;
    FlushWrite();
    FlushDrawQueue(false, true, GSFlushContextChange);
    CompactDrawQueue();
}

u32 GSState::LimitZ(u32 z) const {
    if (!GSIsHardwareRenderer()) return z;
    // ORing in 0x30 gives the full depth format: 0x30 is 32 bit and 0x31 is 24 bit. The 16-bit
    // formats are left as they are.
    const u32 zpsm = gs_bits(m_context->ZBUF, 24, 4) | 0x30;
    if (zpsm != 0x30 && zpsm != 0x31) return z;
    if (GSConfig.UserHacks_Limit24BitDepth == 2) return z & 0xFFFFFF;
    // Keeps the low byte and moves the top 16 bits down over bits 8 to 23: 0x12345678 becomes
    // 0x123478, where mode 2 gives 0x345678.
    if (GSConfig.UserHacks_Limit24BitDepth == 1) return (z & 0xFF) | ((z >> 8) & 0xFFFF00);
    return z;
}
