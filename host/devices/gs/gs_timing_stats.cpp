/*
 * Collects GS time per blank and the intervals between blanks, and turns recorded intervals into a
 * summary. Transfer times pile up until the next vsync, which books them with its own time as one
 * blank. The blank statistics keep recent timestamps in a ring to find the second with the fewest
 * blanks, and the summary sorts a copy of the intervals for its percentiles.
 */
#include "host/devices/gs/gs_timing_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qor_host {

uint64_t perf_now_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void GsTimingCounters::add_transfer(uint64_t ns, uint64_t bytes) {
    pending_transfer_ns += ns;
    gif_bytes += bytes;
}

bool GsTimingCounters::add_vsync(uint64_t vsync_ns) {
    ++vblanks;
    const uint64_t t = vsync_ns + pending_transfer_ns;
    total_ns += t;
    longest_ns = std::max(longest_ns, t);
    pending_transfer_ns = 0;
    return vblanks % 300 == 0;
}

namespace {
// Atomic maximum: a failed exchange reloads cur, so the loop ends once the stored value is at
// least v.
void raise_to(std::atomic<uint64_t>& a, uint64_t v) {
    uint64_t cur = a.load();
    while (v > cur && !a.compare_exchange_weak(cur, v)) {
    }
}
} // namespace

void BlankStats::note_blank(uint64_t t) {
    if (have_previous) {
        const uint64_t i = (t - previous_ns) / 1000;
        raise_to(longest_us, i);
        raise_to(period_longest_us, i);
        if (i > 33000) late_33ms.fetch_add(1);
    }
    previous_ns = t;
    have_previous = true;
    const bool first = fill == 0;
    ring[next] = t;
    next = (next + 1) % kRing;
    if (fill < kRing) ++fill;
    if (first) return;
    // Until the ring spans a full second a count would be too low, so none is recorded.
    const uint64_t oldest = ring[(next + kRing - fill) % kRing];
    const uint64_t second = 1000000000ull;
    if (t < second || oldest > t - second) return;
    uint64_t n = 0;
    for (uint32_t k = 0; k < fill; ++k) {
        // Walks back from the newest time. Both ends count: blanks exactly 20 ms apart give 51,
        // not 50.
        if (ring[(next + kRing - 1 - k) % kRing] < t - second) break;
        ++n;
    }
    uint64_t cur = fewest_per_second.load();
    while (n < cur && !fewest_per_second.compare_exchange_weak(cur, n)) {
    }
}

uint64_t pacing_work_ns(const PacingRecord& r) {
    const uint64_t spent = r.renderer_ns + r.pacing_wait_ns;
    // Clamped at zero because the values are unsigned. An interval of 16 ms with 3 ms renderer and
    // 9 ms wait leaves 4 ms.
    return r.interval_ns > spent ? r.interval_ns - spent : 0;
}

PacingSummary summarise_pacing(const std::vector<PacingRecord>& recs) {
    PacingSummary s;
    s.count = recs.size();
    if (recs.empty()) return s;
    const double n = static_cast<double>(recs.size());
    double work = 0, gs = 0, ren = 0, wait = 0;
    std::vector<uint64_t> intervals;
    intervals.reserve(recs.size());
    for (const PacingRecord& r : recs) {
        // The limits overlap: 40 ms counts as over 20 and as over 33.
        s.over_20 += r.interval_ns > 20000000ull;
        s.over_33 += r.interval_ns > 33000000ull;
        s.over_50 += r.interval_ns > 50000000ull;
        work += static_cast<double>(pacing_work_ns(r));
        gs += static_cast<double>(r.gs_transfer_ns);
        ren += static_cast<double>(r.renderer_ns);
        wait += static_cast<double>(r.pacing_wait_ns);
        intervals.push_back(r.interval_ns);
    }
    s.mean_work_ms = work / n / 1e6;
    s.mean_gs_ms = gs / n / 1e6;
    s.mean_renderer_ms = ren / n / 1e6;
    s.mean_wait_ms = wait / n / 1e6;
    std::sort(intervals.begin(), intervals.end());
    // Nearest rank: of 150 intervals the median is the 75th and p99 the 149th, since 148.5 rounds
    // up.
    auto rank = [&](double q) {
        size_t k = static_cast<size_t>(std::ceil(n * q));
        k = std::clamp<size_t>(k, 1, recs.size());
        return static_cast<double>(intervals[k - 1]) / 1e6;
    };
    s.median_ms = rank(0.5);
    s.p99_ms = rank(0.99);
    s.p999_ms = rank(0.999);
    s.max_ms = static_cast<double>(intervals.back()) / 1e6;
    s.worst = recs;
    // The stable sort keeps equal intervals in recorded order.
    std::stable_sort(s.worst.begin(), s.worst.end(), [](const PacingRecord& a, const PacingRecord& b) {
        return a.interval_ns > b.interval_ns;
    });
    if (s.worst.size() > 10) s.worst.resize(10);
    return s;
}

} // namespace qor_host
