/*
 * Measures GPU time and shader invocations by spreading queries over a ring and reading each set
 * back in a later Poll. Both classes run one cycle: BeginNext opens the set at the write index;
 * Poll first collects finished sets from the read index, then closes the open set and moves the
 * write index on. m_in_flight counts closed sets not yet read, so the open one is not among them.
 * Poll has to come before BeginNext, which does nothing while a set is open.
 */
#include "GS/Renderers/DX11/D3D11GPUQueries.h"

#include "common/Console.h"

namespace D3D11 {

namespace {
void release(Context& ctx, Query*& q) {
    if (q) ctx.Release(q);
    q = nullptr;
}
} // namespace

void GPUTiming::ReleaseQueries() {
    // Must run before the indices are reset, because m_write tells which disjoint query is still
    // open.
    if (m_active) m_ctx.End(m_sets[m_write].disjoint);
    for (Set& s : m_sets) {
        release(m_ctx, s.disjoint);
        release(m_ctx, s.start);
        release(m_ctx, s.end);
    }
    m_read = m_write = m_in_flight = 0;
    m_active = false;
}

bool GPUTiming::create_queries() {
    for (Set& s : m_sets) {
        release(m_ctx, s.disjoint);
        release(m_ctx, s.start);
        release(m_ctx, s.end);
        s.disjoint = m_ctx.CreateQuery(Context::QueryKind::TimestampDisjoint);
        // Each query is made only if the one before it exists, so testing s.end alone covers all
        // three.
        s.start = s.disjoint ? m_ctx.CreateQuery(Context::QueryKind::Timestamp) : nullptr;
        s.end = s.start ? m_ctx.CreateQuery(Context::QueryKind::Timestamp) : nullptr;
        if (!s.end) {
            // Cleared first, or ReleaseQueries would end a query that was never begun or is null.
            m_active = false;
            ReleaseQueries();
            return false;
        }
    }
    BeginNext();
    return true;
}

bool GPUTiming::SetEnabled(bool enable) {
    if (m_enabled == enable) return true;
    // Set before the queries are made because BeginNext, called from create_queries, returns at
    // once while the flag is clear.
    m_enabled = enable;
    if (enable) {
        if (create_queries()) return true;
        m_enabled = false;
        return false;
    }
    ReleaseQueries();
    return true;
}

void GPUTiming::BeginNext() {
    if (!m_enabled || m_active || !m_sets[0].disjoint || m_in_flight >= kQuerySets) return;
    m_ctx.Begin(m_sets[m_write].disjoint);
    // A timestamp query has no Begin: End alone records the tick, here just inside the disjoint
    // interval.
    m_ctx.End(m_sets[m_write].start);
    m_active = true;
}

void GPUTiming::Poll() {
    while (m_in_flight > 0) {
        Set& s = m_sets[m_read];
        u64 frequency = 0;
        bool disjoint = false;
        if (!m_ctx.GetDisjoint(s.disjoint, frequency, disjoint)) break;
        if (disjoint) {
            LogDev("D3D11: GPU timing disjoint, resetting.");
            m_read = m_write = m_in_flight = 0;
            m_active = false;
            break;
        }
        u64 start = 0, end = 0;
        // Leaving without moving m_read keeps the set in the ring, and the next Poll asks for it
        // again.
        if (!m_ctx.GetTimestamp(s.start, start) || !m_ctx.GetTimestamp(s.end, end)) break;
        // Ticks over ticks per millisecond: at a frequency of 10,000,000, a difference of 50,000
        // gives 50,000 / 10,000 = 5 ms.
        if (frequency > 0)
            m_accumulated_ms += float(double(end - start) / (double(frequency) / 1000.0));
        m_read = (m_read + 1) % kQuerySets;
        --m_in_flight;
    }
    if (m_active) {
        m_ctx.End(m_sets[m_write].end);
        m_ctx.End(m_sets[m_write].disjoint);
        m_write = (m_write + 1) % kQuerySets;
        m_active = false;
        ++m_in_flight;
    }
}

float GPUTiming::GetAndResetAccumulatedMs() {
    const float v = m_accumulated_ms;
    m_accumulated_ms = 0.0f;
    return v;
}

void GPUStats::ReleaseQueries() {
    if (m_active) m_ctx.End(m_queries[m_write]);
    for (Query*& q : m_queries) release(m_ctx, q);
    m_read = m_write = m_in_flight = 0;
    m_active = false;
}

bool GPUStats::create_queries() {
    for (Query*& q : m_queries) {
        release(m_ctx, q);
        q = m_ctx.CreateQuery(Context::QueryKind::PipelineStatistics);
        if (!q) {
            m_active = false;
            ReleaseQueries();
            return false;
        }
    }
    BeginNext();
    return true;
}

bool GPUStats::SetEnabled(bool enable) {
    m_enabled = enable;
    if (enable) return create_queries();
    ReleaseQueries();
    return true;
}

void GPUStats::BeginNext() {
    if (m_active || !m_queries[0] || m_in_flight >= kQuerySets) return;
    m_ctx.Begin(m_queries[m_write]);
    m_active = true;
}

void GPUStats::Poll() {
    while (m_in_flight > 0) {
        u64 vs = 0, ps = 0;
        if (!m_ctx.GetPipelineStatistics(m_queries[m_read], vs, ps, true)) break;
        m_counts[0] += vs;
        m_counts[1] += ps;
        m_read = (m_read + 1) % kQuerySets;
        --m_in_flight;
    }
    // Closed after the loop above, so this set is first asked for at the next Poll.
    if (m_active) {
        m_ctx.End(m_queries[m_write]);
        m_write = (m_write + 1) % kQuerySets;
        m_active = false;
        ++m_in_flight;
    }
}

std::array<u64, 2> GPUStats::GetAndReset() {
    const auto v = m_counts;
    m_counts = {};
    return v;
}

} // namespace D3D11
