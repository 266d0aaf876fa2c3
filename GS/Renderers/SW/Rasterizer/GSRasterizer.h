#pragma once
// Turns the primitives of a job into spans on the rows this rasterizer owns and hands them to the job's
// functions. Several rasterizers share a job by row bands; each writes only its own rows.

#include "GS/Renderers/SW/Data/GSRasterizerData.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

#include <atomic>
#include <memory>

// Band height from extrathreads_height: 1..8 is the shift, anything else gives 16 rows.
int GSRasterizerBandShift(int extrathreads_height);

// The integer edge function A.x + B.y + C of a triangle edge, over 28.4 positions.
struct EdgeEquation {
    s32 A = 0, B = 0, C = 0;
    s32 at(s32 x, s32 y) const { return A * x + B * y + C; }
};

class alignas(32) GSRasterizer {
public:
    static constexpr int kEdgeCapacity = 2048;

    // thread_count rasterizers divide the rows; this one is index. band_shift < 0 takes the setting.
    GSRasterizer(GSDrawScanline* drawer, int index, int thread_count, int band_shift = -1);
    ~GSRasterizer();
    GSRasterizer(const GSRasterizer&) = delete;
    GSRasterizer& operator=(const GSRasterizer&) = delete;

    void RasterizeJob(GSRasterizerData& job);

    u32 total_pixels() const { return m_total_pixels.load(std::memory_order_relaxed); }
    u32 take_total_pixels(bool reset) {
        return reset ? m_total_pixels.exchange(0, std::memory_order_relaxed) : total_pixels();
    }
    bool owns_row(int y) const {
        const u32 band = static_cast<u32>(y) >> m_band_shift;
        return band < static_cast<u32>(m_band_count) && m_own_bands[band] != 0;
    }
    int band_shift() const { return m_band_shift; }

    using LineTracer = void (GSRasterizer::*)(const GSVertexSW& p, const GSVertexSW& q, const GSVertexSW& d);
    using EdgeTracer = void (GSRasterizer::*)(const GSVertexSW& a, const GSVertexSW& b, const GSVertexSW& delta,
                                             const EdgeEquation& eq1, const EdgeEquation& eq2);

    template <bool XMajor, bool DxNonNegative, bool DyNonNegative, bool WithCoverage>
    void TraceLine(const GSVertexSW& p, const GSVertexSW& q, const GSVertexSW& d);
    template <bool XMajor, bool DxNonNegative, bool DyNonNegative, bool OnEdgeInside, bool ExteriorLow>
    void TraceEdgeCoverage(const GSVertexSW& a, const GSVertexSW& b, const GSVertexSW& delta, const EdgeEquation& eq1,
                           const EdgeEquation& eq2);

    static const LineTracer LineTracerTable[16];
    static const EdgeTracer EdgeTracerTable[32];

    // The span records appended so far (for the tracers' callers).
    const GSVertexSW* edge_records() const { return m_edge.buff; }
    int edge_used() const { return m_edge.used; }
    // Sets the clip rectangle and the parameter block a tracer reads, outside a job (for tests).
    void set_clip_for_tracing(const GSVector4i& clip, const GSScanlineDrawParams* params);
    void reset_edges() { m_edge.used = 0; }

private:
    void RasterizePointsClipped(const GSVertexSW* vertices, int vertex_count, const u16* indices, int index_count);
    void RasterizePointsInside(const GSVertexSW* vertices, int vertex_count, const u16* indices, int index_count);
    template <bool Clipped>
    void RasterizePoints(const GSVertexSW* vertices, int vertex_count, const u16* indices, int index_count);
    void RasterizeLine(const GSVertexSW* vertices, const u16* index);
    void RasterizeTriangle(const GSVertexSW* vertices, const u16* index);
    void RasterizeSprite(const GSVertexSW* vertices, const u16* index);
    void RasterizeEdges(const GSVertexSW* const sorted[3], const GSVertexSW* const deltas[3], const GSVertexSW* vertices,
                        const u16* index);
    void set_clip(const GSVector4i& clip);

    // Draws the buffered records; a tracer calls it part-way once the buffer is nearly full.
    void FlushSpans();
    void FlushIfFull(int room);
    bool row_passes_mask(int y) const { return !(m_row_skip & 2) || ((m_row_skip & 1) != (y & 1)); }
    int next_row(int y) const;
    // The first owned row at or after y, or end.
    int first_owned_row(int y, int end) const;
    // Appends one record, flushing first when the buffer is full.
    GSVertexSW& append_record() {
        FlushIfFull(1);
        return m_edge.buff[m_edge.used++];
    }
    double zmax() const;

    GSDrawScanline* m_drawer;
    int m_index;
    int m_thread_count;
    int m_band_shift;
    std::unique_ptr<u8[]> m_own_bands;
    int m_band_count = 0;
    u8 m_row_skip = 0;
    GSVector4i m_clip_rect;
    float m_clip_x[4] = {};
    float m_clip_y[4] = {};
    struct {
        GSVertexSW* buff = nullptr;
        int used = 0;
    } m_edge;
    std::unique_ptr<GSVertexSW[]> m_edge_storage;
    std::atomic<u32> m_total_pixels{0};
    u32 m_job_pixels = 0;
    GSScanlineLocalData m_scan_local;
    GSSetupPrimFn m_setup_fn = nullptr;
    GSDrawScanlineFn m_scanline_fn = nullptr;
    GSDrawScanlineFn m_edge_fn = nullptr;
    // What a flush sends the buffered records to.
    struct {
        const GSVertexSW* vertices = nullptr;
        const u16* index = nullptr;
        GSVertexSW gradient;
        GSDrawScanlineFn fn = nullptr;
        bool one_pixel = false;
    } m_flush;
};
