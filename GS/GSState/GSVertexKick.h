#pragma once
// The vertex kick behind every vertex-register handler: one body per PRIM type and handler set, so
// that nothing is decided per write but the options the steps name.

#include "GS/GSState/GSState.h"

#include <algorithm>

namespace gs_vertex {

constexpr u32 kVerticesPerPrim[8] = {1, 2, 2, 3, 3, 3, 2, 0};

constexpr u32 count_limit(u32 type) { return type <= 2 ? 16379 : type <= 5 ? 65532 : 32765; }

// A vertex that cannot kick (ADC, a no-kick form, an empty scissor) once its primitive is held.
template <u32 Type> inline void drop(GSState& s) {
    GSState::VertexBuffer& vb = s.m_vertex;
    if constexpr (Type == 2 || Type == 4) {
        // The strip goes on from the new vertex; next stays, so a later drawn primitive compacts.
        ++vb.head;
        if (vb.tail >= s.m_vertex_limit) s.GrowBuffer();
    } else if constexpr (Type != 5) {
        vb.tail = vb.head;
    }
}

// The first primitive of a batch: it draws with the environment as it stands now.
inline void snapshot_draw_env(GSState& s) {
    s.m_prev_env = s.m_env;
    s.m_dirty_regs = 0;
    s.m_batch_ctx = static_cast<int>((s.m_env.PRIM >> 9) & 1);
    s.m_draw_rect = {};
    if (GSConfig.UserHacks_DrawBuffering) {
        s.m_queue[s.m_queue_cur].qd.env = s.m_env;
        s.m_queue[s.m_queue_cur].qd.batch_ctx = s.m_batch_ctx;
    }
}

inline bool overlap_gate(const GSState& s, bool sprite) {
    return s.m_index.tail > 0 && ((s.m_env.PRIM >> 4) & 1) && (sprite || GSConfig.UserHacks_AutoFlushLevel != 1);
}

// The overlap test, before the incoming vertex is stored: on a hit the buffered primitives draw first and
// keep the stored vertices of the one being completed, which the incoming vertex then completes as usual.
template <u32 Type> inline void overlap_before_store(GSState& s) {
    constexpr u32 n = kVerticesPerPrim[Type];
    const GSState::VertexBuffer& vb = s.m_vertex;
    if (vb.tail - vb.head + 1 < n || !overlap_gate(s, Type == 6)) return;
    // Strips and fans test every second triangle unless a texture flush is pending.
    if constexpr (Type == 4 || Type == 5)
        if ((s.m_index.tail & 1) != 0 && !s.m_texflush_pending) return;
    u32 stored[2] = {};
    if constexpr (Type == 5) {
        stored[0] = vb.head;
        stored[1] = vb.tail - 1;
    } else {
        for (u32 i = 1; i < n; ++i) stored[i - 1] = vb.tail - i;
    }
    if (s.AutoFlushOverlapTest(stored, static_cast<int>(n) - 1)) s.Flush(GSFlushAutoFlush);
}

inline void grow_rect(GSState& s, const GSVector4i& r, bool had_indices) {
    s.m_draw_rect = had_indices ? s.m_draw_rect.runion(r) : r;
}

// A triangle's or sprite's box rounded to the pixels it can cover (at native resolution: the pixel
// centres inside; upscaled: only an exclusive edge on a pixel boundary moves in), widened by one pixel
// for AA1 coverage.
inline void snap_box(GSState& s, int& x0, int& y0, int& x1, int& y1) {
    if (!GSIsHardwareRenderer() || GSConfig.upscale_multiplier == 1.0f) {
        x0 = (x0 + 15) & ~15;
        y0 = (y0 + 15) & ~15;
        x1 = ((x1 - 1) & ~15) | 1;
        y1 = ((y1 - 1) & ~15) | 1;
    } else {
        x1 -= (x1 & 15) == 0;
        y1 -= (y1 & 15) == 0;
    }
    if (((s.m_env.PRIM >> 7) & 1) && s.IsCoverageAlphaSupported()) {
        x0 -= 16, y0 -= 16, x1 += 16, y1 += 16;
    }
}

inline bool two_corners_meet(const int* px, const int* py) {
    return (px[0] == px[1] && py[0] == py[1]) || (px[1] == px[2] && py[1] == py[2]) || (px[0] == px[2] && py[0] == py[2]);
}

struct PrimBox {
    int x0, y0, x1, y1;
};

// The position of the vertex stored `back` vertices before the newest.
inline const GSVector4i& ring(const GSState::VertexBuffer& vb, u32 back) { return vb.pos_ring[(vb.pos_count - 1 - back) & 3]; }

// A primitive's box over its corners' stored positions (rounded for triangles and sprites) and the cull:
// true when the scissor or a degenerate shape drops it.
template <u32 N, bool Rounded> inline bool cull_box(GSState& s, const GSVector4i* const (&p)[N], PrimBox& b) {
    int px[N], py[N];
    for (u32 i = 0; i < N; ++i) {
        px[i] = p[i]->left;
        py[i] = p[i]->top;
    }
    b = {px[0], py[0], px[0], py[0]};
    for (u32 i = 1; i < N; ++i) {
        b.x0 = std::min(b.x0, px[i]);
        b.y0 = std::min(b.y0, py[i]);
        b.x1 = std::max(b.x1, px[i]);
        b.y1 = std::max(b.y1, py[i]);
    }
    bool dropped = false;
    if constexpr (Rounded) {
        snap_box(s, b.x0, b.y0, b.x1, b.y1);
        dropped = b.x1 <= b.x0 || b.y1 <= b.y0;
    }
    if constexpr (N == 3) dropped = dropped || two_corners_meet(px, py);
    const int* fp = s.m_context->scissor_fp;
    return dropped || b.x1 < fp[0] || b.x0 >= fp[2] || b.y1 < fp[1] || b.y0 >= fp[3];
}

// After a primitive's indices: the drawn rectangle, and a flush before an index would pass the type's limit.
template <u32 Type> inline void end_emit(GSState& s, const GSVector4i& r, bool had) {
    grow_rect(s, r, had);
    if (s.m_vertex.tail >= count_limit(Type)) s.Flush(GSFlushVertexCount);
}

// Before a primitive's indices: its pixel box (x0 >> 4, y0 >> 4, (x1 >> 4) + 1, (y1 >> 4) + 1) in the
// scissor, the queue's conflict test, the batch start and room for the vertex. True when indices were held.
inline bool begin_emit(GSState& s, int x0, int y0, int x1, int y1, GSVector4i& r) {
    const int* sp = s.m_context->scissor_px;
    r = {std::clamp(x0 >> 4, sp[0], sp[2]), std::clamp(y0 >> 4, sp[1], sp[3]), std::clamp((x1 >> 4) + 1, sp[0], sp[2]),
         std::clamp((y1 >> 4) + 1, sp[1], sp[3])};
    s.HandleAutoFlush(r);
    const bool had = s.m_index.tail > 0;
    if (!had) snapshot_draw_env(s);
    if (s.m_vertex.tail >= s.m_vertex_limit) s.GrowBuffer();
    return had;
}

// A point completes its primitive at once: culled, indexed and counted.
template <bool Skip> inline void kick_point(GSState& s) {
    GSState::VertexBuffer& vb = s.m_vertex;
    const int x = ring(vb, 0).left, y = ring(vb, 0).top;
    const int* fp = s.m_context->scissor_fp;
    if (Skip || s.m_scissor_invalid || x < fp[0] || x >= fp[2] || y < fp[1] || y >= fp[3]) {
        vb.tail = vb.head;
        return;
    }
    GSVector4i r;
    const bool had = begin_emit(s, x, y, x, y, r);
    s.m_index.buff[s.m_index.tail++] = static_cast<u16>(vb.head);
    vb.next = ++vb.head;
    end_emit<0>(s, r, had);
}

// A line, a triangle of a list or a sprite: culled on its own box; triangles and sprites first round
// the box to the pixels it can cover.
template <u32 Type> inline void kick_box(GSState& s) {
    constexpr u32 n = kVerticesPerPrim[Type];
    GSState::VertexBuffer& vb = s.m_vertex;
    const u32 h = vb.head;
    const GSVector4i* corner[n];
    for (u32 i = 0; i < n; ++i) corner[i] = &ring(vb, i);
    PrimBox b;
    if (cull_box<n, Type != 1>(s, corner, b)) {
        vb.tail = h;
        return;
    }
    GSVector4i r;
    const bool had = begin_emit(s, b.x0, b.y0, b.x1, b.y1, r);
    const u32 first = vb.head;
    for (u32 i = 0; i < n; ++i) s.m_index.buff[s.m_index.tail++] = static_cast<u16>(first + i);
    // A sprite takes the Q of its second vertex for both.
    if constexpr (Type == 6)
        if (!((s.m_env.PRIM >> 8) & 1)) vb.buff[first].Q = vb.buff[first + 1].Q;
    vb.head = vb.next = first + n;
    end_emit<Type>(s, r, had);
}

// A segment of a line strip: culled like a line; when segments were dropped since the last drawn one,
// its two vertices move down to the first free slot so that the drawn vertices stay together.
inline void kick_line_strip(GSState& s) {
    GSState::VertexBuffer& vb = s.m_vertex;
    const GSVector4i* const corner[2] = {&ring(vb, 0), &ring(vb, 1)};
    PrimBox b;
    if (cull_box<2, false>(s, corner, b)) {
        drop<2>(s);
        return;
    }
    GSVector4i r;
    const bool had = begin_emit(s, b.x0, b.y0, b.x1, b.y1, r);
    u32 base = vb.head;
    if (vb.next < vb.head) {
        vb.buff[vb.next] = vb.buff[vb.head];
        vb.buff[vb.next + 1] = vb.buff[vb.head + 1];
        vb.tail = vb.next + 2;
        base = vb.next;
    }
    s.m_index.buff[s.m_index.tail++] = static_cast<u16>(base);
    s.m_index.buff[s.m_index.tail++] = static_cast<u16>(base + 1);
    vb.head = base + 1;
    vb.next = base + 2;
    end_emit<2>(s, r, had);
}

// A fan keeps every vertex it is given; when skipped and culled triangles alone fill the buffer, the
// centre and the last vertex move to its start, so that no index can pass 16 bits.
inline void fan_keep_room(GSState& s) {
    GSState::VertexBuffer& vb = s.m_vertex;
    if (vb.tail >= count_limit(5)) {
        if (s.m_index.tail > 0) {
            s.Flush(GSFlushVertexCount);
        } else {
            vb.buff[0] = vb.buff[vb.head];
            vb.buff[1] = vb.buff[vb.tail - 1];
            vb.head = vb.next = 0;
            vb.tail = 2;
        }
    }
    if (vb.tail >= s.m_vertex_limit) s.GrowBuffer();
}

// A triangle of a fan: the centre, the vertex before the new one and the new one.
inline void kick_fan(GSState& s) {
    GSState::VertexBuffer& vb = s.m_vertex;
    const GSVector4i* const corner[3] = {&vb.pos_first, &ring(vb, 1), &ring(vb, 0)};
    PrimBox b;
    if (cull_box<3, true>(s, corner, b)) {
        fan_keep_room(s);
        return;
    }
    GSVector4i r;
    const bool had = begin_emit(s, b.x0, b.y0, b.x1, b.y1, r);
    s.m_index.buff[s.m_index.tail++] = static_cast<u16>(vb.head);
    s.m_index.buff[s.m_index.tail++] = static_cast<u16>(vb.tail - 2);
    s.m_index.buff[s.m_index.tail++] = static_cast<u16>(vb.tail - 1);
    vb.next = vb.tail;
    end_emit<5>(s, r, had);
}

// A triangle of a strip: culled like a list's triangle; the window slides on by one vertex, and a drawn
// triangle moves down over the vertices of dropped ones so that the drawn vertices stay together.
inline void kick_tri_strip(GSState& s) {
    GSState::VertexBuffer& vb = s.m_vertex;
    const GSVector4i* const corner[3] = {&ring(vb, 0), &ring(vb, 1), &ring(vb, 2)};
    PrimBox b;
    if (cull_box<3, true>(s, corner, b)) {
        drop<4>(s);
        return;
    }
    GSVector4i r;
    const bool had = begin_emit(s, b.x0, b.y0, b.x1, b.y1, r);
    u32 base = vb.head;
    if (vb.next < vb.head) {
        for (u32 i = 0; i < 3; ++i) vb.buff[vb.next + i] = vb.buff[vb.head + i];
        vb.tail = vb.next + 3;
        base = vb.next;
    }
    for (u32 i = 0; i < 3; ++i) s.m_index.buff[s.m_index.tail++] = static_cast<u16>(base + i);
    vb.head = base + 1;
    vb.next = base + 3;
    end_emit<4>(s, r, had);
}

// One vertex: the flush tests, the store, and the primitive it completes. fog < 0 keeps FOG.
// skip: the write does not kick (a no-kick form or ADC); in_run: the run handler made the flush test once.
template <u32 Type, bool AutoFlush>
inline void push(GSState& s, u32 xy, u32 z, int fog, bool skip, bool in_run) {
    if (!in_run) s.FlushPendingRegisters(skip);
    GSVertex& cv = s.m_v;
    cv.X = static_cast<u16>(xy);
    cv.Y = static_cast<u16>(xy >> 16);
    cv.Z = z;
    if (fog >= 0) cv.FOG = static_cast<u32>(fog);
    GSState::VertexBuffer& vb = s.m_vertex;
    if constexpr (Type == 7) {
        vb.tail = vb.head;
        return;
    } else {
        constexpr u32 n = kVerticesPerPrim[Type];
        if (GSConfig.UserHacks_DrawBuffering && s.CheckDrawQueueSplit(n)) s.Flush(GSFlushContextChange);
        // Points carry the overlap test in both handler sets.
        if constexpr (AutoFlush || Type == 0)
            if (!skip) overlap_before_store<Type>(s);
        cv.Z = s.LimitZ(cv.Z);
        if (vb.tail >= s.m_vertex_limit) s.GrowBuffer();
        const u64 of = s.m_context->XYOFFSET;
        const int px = cv.X - static_cast<int>(gs_bits(of, 0, 16)), py = cv.Y - static_cast<int>(gs_bits(of, 32, 16));
        const GSVector4i pos{px, py, px, py};
        if (Type == 5 && vb.tail == vb.head) vb.pos_first = pos;
        vb.pos_ring[vb.pos_count++ & 3] = pos;
        vb.buff[vb.tail++] = cv;
        if (vb.tail - vb.head < n) return;
        if constexpr (Type == 0) {
            if (skip) kick_point<true>(s);
            else kick_point<false>(s);
        } else if constexpr (Type == 1 || Type == 3 || Type == 6) {
            if (skip || s.m_scissor_invalid) vb.tail = vb.head;
            else kick_box<Type>(s);
        } else if constexpr (Type == 2) {
            if (skip || s.m_scissor_invalid) drop<2>(s);
            else kick_line_strip(s);
        } else if constexpr (Type == 5) {
            if (skip || s.m_scissor_invalid) fan_keep_room(s);
            else kick_fan(s);
        } else {
            if (skip || s.m_scissor_invalid) drop<4>(s);
            else kick_tri_strip(s);
        }
    }
}

} // namespace gs_vertex
