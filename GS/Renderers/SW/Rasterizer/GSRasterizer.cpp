/*
 * Turns a job's points, lines, triangles and sprites into calls of its set-up and scanline
 * functions, for the rows this instance owns. Rows are dealt out in bands of 1 << m_band_shift,
 * band i going to the instance whose index is i % thread_count. RasterizeJob binds functions,
 * local data and clip before it hands out primitives. Lines and triangles collect records in
 * m_edge and describe in m_flush how to draw them, and FlushSpans runs the set-up and then the
 * records; points and sprites call the functions directly.
 */
#include "GS/Renderers/SW/Rasterizer/GSRasterizer.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/Rasterizer/GSVertexMath.h"
#include "common/Assertions.h"

#include <algorithm>
#include <cmath>
#include <new>

// Values outside 1 to 8, including 0, fall back to 4, which means bands of 16 rows.
int GSRasterizerBandShift(int extrathreads_height) {
    return extrathreads_height >= 1 && extrathreads_height <= 8 ? extrathreads_height : 4;
}

// A negative band_shift takes the configured height instead.
GSRasterizer::GSRasterizer(GSDrawScanline* drawer, int index, int thread_count, int band_shift)
    : m_drawer(drawer), m_index(index), m_thread_count(thread_count),
      m_band_shift(band_shift >= 0 ? band_shift : GSRasterizerBandShift(GSConfig.extrathreads_height)) {
    m_edge_storage.reset(new (std::nothrow) GSVertexSW[kEdgeCapacity]);
    m_edge.buff = m_edge_storage.get();
    if (!m_edge.buff)
        ReportAssertionFailure("GS/Renderers/SW/GSRasterizer", 50, "GSRasterizer", "failed to allocate storage for m_edge.buff");
    // The extra 16 bands cover lookups past the last row: next_row asks about row 2048 when given
    // 2047.
    m_band_count = (2048 >> m_band_shift) + 16;
    m_own_bands = std::make_unique<u8[]>(m_band_count);
    for (int i = 0; i < m_band_count; ++i) m_own_bands[i] = (i % thread_count) == index ? 1 : 0;
}

GSRasterizer::~GSRasterizer() = default;

void GSRasterizer::set_clip(const GSVector4i& clip) {
    // The drawing space is 2048 x 2048; the band table covers no more.
    m_clip_rect = {std::clamp(clip.left, 0, 2048), std::clamp(clip.top, 0, 2048), std::clamp(clip.right, 0, 2048),
                   std::clamp(clip.bottom, 0, 2048)};
    const float l = static_cast<float>(m_clip_rect.left), r = static_cast<float>(m_clip_rect.right);
    const float t = static_cast<float>(m_clip_rect.top), b = static_cast<float>(m_clip_rect.bottom);
    // Float copies of the clip edges, left and right alternating, let the span code clamp before
    // it converts to int.
    m_clip_x[0] = m_clip_x[2] = l;
    m_clip_x[1] = m_clip_x[3] = r;
    m_clip_y[0] = m_clip_y[2] = t;
    m_clip_y[1] = m_clip_y[3] = b;
}

// Prepares the state that the tracers need without a job: clip, draw parameters for zmax and an
// empty record buffer.
void GSRasterizer::set_clip_for_tracing(const GSVector4i& clip, const GSScanlineDrawParams* params) {
    set_clip(clip);
    m_scan_local.global_data = params;
    m_edge.used = 0;
}

// Depth limit passed to fill_record: the full 32-bit range for zpsm 0, and 24 bits for any other
// value or when no parameters are bound.
double GSRasterizer::zmax() const {
    return m_scan_local.global_data && m_scan_local.global_data->selector.zpsm == 0 ? 4294967295.0 : 16777215.0;
}

// Jumps from band to band: with a shift of 4, an unowned row 21 leads to row 32. The result can
// lie beyond end, so callers compare with >= or <.
int GSRasterizer::first_owned_row(int y, int end) const {
    while (y < end && !owns_row(y)) y = ((y >> m_band_shift) + 1) << m_band_shift;
    return y;
}

// Expects y to be an owned row. If y + 1 is not, it opens the next band, and the bands of the
// other instances are skipped: with a shift of 4 and four threads, 15 leads to 16 + 48 = 64.
int GSRasterizer::next_row(int y) const {
    ++y;
    if (owns_row(y)) return y;
    return y + ((m_thread_count - 1) << m_band_shift);
}

void GSRasterizer::RasterizeJob(GSRasterizerData& job) {
    // An empty job returns before anything is bound, and its pixels_drawn is left as it was.
    if ((job.vertices && job.num_vertices == 0) || (job.indices && job.num_indices == 0)) return;
    m_job_pixels = 0;
    m_setup_fn = job.setup_fn;
    m_scanline_fn = job.scanline_fn;
    m_edge_fn = job.edge_fn;
    GSDrawScanline::BindLocalData(job, m_scan_local);
    set_clip(job.clip_rect);
    m_row_skip = job.row_skip;
    m_edge.used = 0;

    const GSVertexSW* v = job.vertices;
    const u16* idx = job.indices;
    // Without indices a pointer to the primitive's first vertex is passed with these identity
    // indices, so the routines and the set-up function see one calling form.
    static constexpr u16 kPair[3] = {0, 1, 2};
    switch (job.prim_class) {
        case 0: {
            const GSVector4i& b = job.bounds;
            // When the bounds lie within the clip, the points skip the per-point clip test.
            const bool inside = b.left >= m_clip_rect.left && b.top >= m_clip_rect.top && b.right <= m_clip_rect.right &&
                                b.bottom <= m_clip_rect.bottom;
            if (inside)
                RasterizePointsInside(v, job.num_vertices, idx, job.num_indices);
            else
                RasterizePointsClipped(v, job.num_vertices, idx, job.num_indices);
            break;
        }
        case 1:
        case 3: {
            const bool line = job.prim_class == 1;
            if (idx) {
                // The bound on i + 1 drops an incomplete last primitive: five indices give two
                // lines.
                for (int i = 0; i + 1 < job.num_indices; i += 2)
                    line ? RasterizeLine(v, &idx[i]) : RasterizeSprite(v, &idx[i]);
            } else {
                for (int i = 0; i + 1 < job.num_vertices; i += 2)
                    line ? RasterizeLine(&v[i], kPair) : RasterizeSprite(&v[i], kPair);
            }
            break;
        }
        case 2:
            if (idx) {
                for (int i = 0; i + 2 < job.num_indices; i += 3) RasterizeTriangle(v, &idx[i]);
            } else {
                for (int i = 0; i + 2 < job.num_vertices; i += 3) RasterizeTriangle(&v[i], kPair);
            }
            break;
        default:
            break;
    }
    job.pixels_drawn.store(static_cast<s32>(m_job_pixels), std::memory_order_relaxed);
    m_total_pixels.fetch_add(m_job_pixels, std::memory_order_relaxed);
}

template <bool Clipped>
void GSRasterizer::RasterizePoints(const GSVertexSW* vertices, int vertex_count, const u16* indices, int index_count) {
    static constexpr u16 kZero = 0;
    const GSVertexSW zero{};
    const int n = indices ? index_count : vertex_count;
    for (int k = 0; k < n; ++k) {
        const GSVertexSW* vs = indices ? vertices : &vertices[k];
        const u16* index = indices ? &indices[k] : &kZero;
        const GSVertexSW& p = indices ? vertices[indices[k]] : vertices[k];
        // Adding a half and truncating picks the nearest pixel: 10.5 goes to 11.
        const float fx = p.x + 0.5f, fy = p.y + 0.5f;
        // Written as a negated comparison so that NaN is rejected too; it also keeps out values
        // too large to convert to int.
        if (!(std::fabs(fx) < 1e9f) || !(std::fabs(fy) < 1e9f)) continue;
        const int x = static_cast<int>(fx), y = static_cast<int>(fy);
        if (Clipped && (x < m_clip_rect.left || x >= m_clip_rect.right || y < m_clip_rect.top || y >= m_clip_rect.bottom))
            continue;
        // Checked even in the unclipped form, because the row selects an entry of the band table.
        if (y < 0 || y >= 2048 || !owns_row(y)) continue;
        // Each point has its own constants, so the set-up runs once per point.
        m_setup_fn(vs, index, zero, m_scan_local);
        if (row_passes_mask(y)) {
            ++m_job_pixels;
            m_scanline_fn(1, x, y, p, m_scan_local);
        }
    }
}

void GSRasterizer::RasterizePointsClipped(const GSVertexSW* vertices, int vertex_count, const u16* indices, int index_count) {
    RasterizePoints<true>(vertices, vertex_count, indices, index_count);
}

void GSRasterizer::RasterizePointsInside(const GSVertexSW* vertices, int vertex_count, const u16* indices, int index_count) {
    RasterizePoints<false>(vertices, vertex_count, indices, index_count);
}

void GSRasterizer::RasterizeLine(const GSVertexSW* vertices, const u16* index) {
    const GSVertexSW& p = vertices[index[0]];
    const GSVertexSW& q = vertices[index[1]];
    const GSVertexSW d = vertex_difference(q, p);
    // A tie between the extents counts as x-major. For d = (-3, 5) the index is 2, or 3 when an
    // edge function asks for coverage.
    const int i = 8 * (std::fabs(d.x) >= std::fabs(d.y)) + 4 * (d.x >= 0) + 2 * (d.y >= 0) + (m_edge_fn != nullptr);
    m_flush.vertices = vertices;
    m_flush.index = index;
    m_flush.gradient = GSVertexSW{};
    m_flush.fn = m_edge_fn ? m_edge_fn : m_scanline_fn;
    m_flush.one_pixel = m_edge_fn != nullptr;
    (this->*LineTracerTable[i])(p, q, d);
    FlushSpans();
}

// Runs the set-up once for the whole buffer, so the records in it must belong to the one primitive
// described by m_flush. With no records the set-up is not run at all.
void GSRasterizer::FlushSpans() {
    if (m_edge.used <= 0) return;
    m_setup_fn(m_flush.vertices, m_flush.index, m_flush.gradient, m_scan_local);
    for (int i = 0; i < m_edge.used; ++i) {
        const GSVertexSW& r = m_edge.buff[i];
        if (!row_passes_mask(r.top)) continue;
        m_job_pixels += m_flush.one_pixel ? 1 : static_cast<u32>(r.count);
        // The record doubles as the span's start vertex: its position fields give count, left and
        // top, the rest the attributes.
        m_flush.fn(r.count, r.left, r.top, r, m_scan_local);
    }
    m_edge.used = 0;
}

// Sorts the vertices by y, splits the triangle at the middle one and records one span per covered
// row. Spans are drawn before the antialiased edges.
void GSRasterizer::RasterizeTriangle(const GSVertexSW* vertices, const u16* index) {
    const GSVertexSW* in[3] = {&vertices[index[0]], &vertices[index[1]], &vertices[index[2]]};
    // Three comparisons form an index into the order table: y values 5, 2, 3 set bits 0 and 1, and
    // entry 3 gives the order 1, 2, 0. Entries 2 and 5 contradict themselves for ordinary numbers;
    // a NaN can reach entry 2, whose equal vertices end in the return below.
    const int m = (in[1]->y < in[0]->y) | (in[2]->y < in[0]->y) << 1 | (in[2]->y < in[1]->y) << 2;
    static constexpr int kOrder[8][3] = {{0, 1, 2}, {1, 0, 2}, {0, 0, 0}, {1, 2, 0},
                                         {0, 2, 1}, {0, 0, 0}, {2, 0, 1}, {2, 1, 0}};
    const GSVertexSW& A = *in[kOrder[m][0]];
    const GSVertexSW& B = *in[kOrder[m][1]];
    const GSVertexSW& C = *in[kOrder[m][2]];
    if (A.y == B.y && B.y == C.y) return;
    // Other rasterizers draw all of its rows: nothing to set up here (antialiased edges may still reach ours).
    if (!m_edge_fn) {
        const float first = std::max(std::ceil(A.y), m_clip_y[0]), end = std::min(std::ceil(C.y), m_clip_y[1]);
        if (!(first < end) || first_owned_row(pixel_int(first), pixel_int(end)) >= pixel_int(end)) return;
    }
    const GSVertexSW e1 = vertex_difference(B, A), e2 = vertex_difference(C, A), e3 = vertex_difference(C, B);
    // Twice the signed area, positive when B lies left of the edge from A to C. Zero or a
    // non-finite value is rejected before it is used as a divisor.
    const float cross = e1.y * e2.x - e1.x * e2.y;
    if (cross == 0.0f || !std::isfinite(cross)) return;

    // A row is covered when it is at or below the upper limit and strictly above the lower one.
    // With y at 1.2, 3 and 5.5 the upper part is row 2 and the lower part rows 3 to 5, so the row
    // of B is not drawn twice.
    const int top = pixel_int(std::max(std::ceil(A.y), m_clip_y[0]));
    const int mid_top = pixel_int(std::max(std::ceil(B.y), m_clip_y[0]));
    const int mid_bottom = pixel_int(std::min(std::ceil(B.y), m_clip_y[1]));
    const int bottom = pixel_int(std::min(std::ceil(C.y), m_clip_y[1]));
    // A horizontal edge makes its slope infinite or NaN. That does no harm: a flat top takes the
    // branch without sAB, and a flat bottom leaves the lower section without rows.
    const float sAB = e1.x / e1.y, sAC = e2.x / e2.y, sBC = e3.x / e3.y;

    // Gradients from the two edges out of A.
    const float fe1x = e1.x / cross, fe1y = e1.y / cross, fe2x = e2.x / cross, fe2y = e2.y / cross;
    GSVertexSW dx, dy;
    dx.x = fe1y * e2.x - fe2y * e1.x;
    dx.y = fe1y * e2.y - fe2y * e1.y;
    // Depth is computed in double, since a float cannot hold every 32-bit value. As for the
    // formula, e1 = (8, 0) with a change of 16 and e2 = (0, 4) with none give cross = -32 and a
    // gradient of 2 per pixel.
    dx.z = double(fe1y) * e2.z - double(fe2y) * e1.z;
    dy.z = double(fe2x) * e1.z - double(fe1x) * e2.z;
    for (int i = 0; i < 4; ++i) {
        dx.t[i] = fe1y * e2.t[i] - fe2y * e1.t[i];
        dy.t[i] = fe2x * e1.t[i] - fe1x * e2.t[i];
        dx.c[i] = fe1y * e2.c[i] - fe2y * e1.c[i];
        dy.c[i] = fe2x * e1.c[i] - fe1x * e2.c[i];
    }

    auto section = [&](const GSVertexSW& ref, int y0, int y1, float xl0, float sl, float xr0, float sr) {
        // Start values are computed afresh from ref for each row instead of being accumulated, so
        // passing over the rows of other instances does not alter them.
        for (int y = first_owned_row(y0, y1); y < y1; y = next_row(y)) {
            const float fy = static_cast<float>(y) - ref.y;
            const float xl = xl0 + fy * sl, xr = xr0 + fy * sr;
            // Rounding both ends up covers xl <= x < xr, so triangles that share an edge neither
            // overlap nor leave a gap there.
            const int left = pixel_int(std::max(std::ceil(xl), m_clip_x[0]));
            const int right = pixel_int(std::min(std::ceil(xr), m_clip_x[1]));
            if (right - left <= 0) continue;
            const float fx = static_cast<float>(left) - ref.x;
            GSVertexSW& s = m_edge.buff[m_edge.used++];
            s.count = right - left;
            s.left = left;
            s.top = y;
            s.z = double(fx) * dx.z + (double(fy) * dy.z + ref.z);
            for (int i = 0; i < 4; ++i) {
                s.t[i] = ref.t[i] + fy * dy.t[i] + fx * dx.t[i];
                s.c[i] = ref.c[i] + fy * dy.c[i] + fx * dx.c[i];
            }
        }
    };

    const bool ccw = cross >= 0.0f;
    if (A.y != B.y) {
        const float sl = ccw ? sAB : sAC, sr = ccw ? sAC : sAB;
        section(A, top, mid_bottom, A.x, sl, A.x, sr);
        // Both sides are carried down to the height of B; one arrives at B, the other on the long
        // edge.
        const float xl = A.x + e1.y * sl, xr = A.x + e1.y * sr;
        section(B, mid_top, bottom, xl, ccw ? sBC : sAC, xr, ccw ? sAC : sBC);
    } else {
        // With a flat top the sign of cross tells which of A and B is on the left, and the
        // attributes start from that one.
        const GSVertexSW& ref = ccw ? B : A;
        const float xl = ccw ? B.x : A.x, xr = ccw ? A.x : B.x;
        section(ref, mid_top, bottom, xl, ccw ? sBC : sAC, xr, ccw ? sAC : sBC);
    }

    m_flush.vertices = vertices;
    m_flush.index = index;
    m_flush.gradient = dx;
    m_flush.fn = m_scanline_fn;
    m_flush.one_pixel = false;
    FlushSpans();

    if (m_edge_fn) {
        const GSVertexSW* sorted[3] = {&A, &B, &C};
        const GSVertexSW* deltas[3] = {&e1, &e2, &e3};
        RasterizeEdges(sorted, deltas, vertices, index);
    }
}

void GSRasterizer::RasterizeSprite(const GSVertexSW* vertices, const u16* index) {
    const GSVertexSW& p = vertices[index[0]];
    const GSVertexSW& q = vertices[index[1]];
    // Left and top are picked separately, so a sprite given by any two opposite corners works; a
    // mirrored one gets a negative texture gradient.
    const GSVertexSW& lx = p.x < q.x ? p : q;
    const GSVertexSW& hx = p.x < q.x ? q : p;
    const GSVertexSW& ly = p.y < q.y ? p : q;
    const GSVertexSW& hy = p.y < q.y ? q : p;
    const int left = pixel_int(std::max(std::ceil(lx.x), m_clip_x[0]));
    const int top = pixel_int(std::max(std::ceil(ly.y), m_clip_y[0]));
    const int right = pixel_int(std::min(std::ceil(hx.x), m_clip_x[1]));
    const int bottom = pixel_int(std::min(std::ceil(hy.y), m_clip_y[1]));
    if (left >= right || top >= bottom || first_owned_row(std::max(top, 0), bottom) >= bottom) return;

    // Starts as a copy of the second vertex, which also supplies the sprite constants in the
    // set-up routine; position and texture origin are then replaced.
    GSVertexSW scan = q;
    scan.x = lx.x;
    scan.y = ly.y;
    scan.t[0] = lx.t[0];
    scan.t[1] = ly.t[1];

    const GSScanlineKey key = m_scan_local.global_data->selector;
    // Such a sprite has one value for all its pixels, so it is filled directly and the set-up and
    // scanline functions are not called.
    const bool solid = !(m_row_skip & 2) && key.prim == 3 && key.ztst < 2 && key.atst < 2 && !key.iip && key.tfx == 4 &&
                       !key.fge && !key.date && !key.abe;
    if (solid) {
        if (m_thread_count == 1) {
            GSDrawScanline::FillRect({left, top, right, bottom}, scan, m_scan_local);
            m_job_pixels += static_cast<u32>((right - left) * (bottom - top));
            return;
        }
        for (int y = first_owned_row(top, bottom); y < bottom;) {
            // Fills up to the end of the owned band or the sprite, then steps over the bands of
            // the other instances.
            const int end = std::min(bottom, ((y >> m_band_shift) + 1) << m_band_shift);
            GSDrawScanline::FillRect({left, y, right, end}, scan, m_scan_local);
            m_job_pixels += static_cast<u32>((right - left) * (end - y));
            y = end + ((m_thread_count - 1) << m_band_shift);
        }
        return;
    }

    GSVertexSW gradient;
    // The extents cannot be 0 here, as left < right and top < bottom have been established.
    const float ds = (hx.t[0] - lx.t[0]) / (hx.x - lx.x);
    const float dt = (hy.t[1] - ly.t[1]) / (hy.y - ly.y);
    gradient.t[0] = ds;
    // Moves the texture start from the corner to the first drawn pixel: with the corner at 10.5,
    // left at 11 and ds = 2, s grows by 1.
    scan.t[0] = lx.t[0] + (static_cast<float>(left) - lx.x) * ds;
    scan.t[1] = ly.t[1] + (static_cast<float>(top) - ly.y) * dt;
    m_setup_fn(vertices, index, gradient, m_scan_local);
    const int count = right - left;
    // t advances in the loop header, so it also moves on for rows passed over by continue, and
    // each instance reaches the same t for a given row.
    for (int y = top; y < bottom; ++y, scan.t[1] += dt) {
        if (!owns_row(y) || !row_passes_mask(y)) continue;
        m_job_pixels += static_cast<u32>(count);
        m_scanline_fn(count, left, y, scan, m_scan_local);
    }
}

// Makes room for that many more records. m_flush must already describe the current primitive,
// because the buffer may be drawn here and the set-up run again for the remainder.
void GSRasterizer::FlushIfFull(int room) {
    if (m_edge.used + room > kEdgeCapacity) FlushSpans();
}
