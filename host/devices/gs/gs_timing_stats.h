/*
 * Plain counters and records for GS timing; the atomic fields can be read from other threads,
 * while the rest belong to the thread that adds the samples.
 */
#pragma once
// GS time per blank, regularity of the blanks and the per-blank pacing breakdown.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor_host {

uint64_t perf_now_ns();

struct GsTimingCounters {
    uint64_t total_ns = 0;
    uint64_t longest_ns = 0;
    // Transfer time since the last vsync, not yet in the total.
    uint64_t pending_transfer_ns = 0;
    uint64_t gif_bytes = 0;
    uint64_t vblanks = 0;
    void add_transfer(uint64_t ns, uint64_t bytes);
    // Returns true when a 300-vblank line is due.
    bool add_vsync(uint64_t vsync_ns);
};

struct BlankStats {
    static constexpr uint32_t kRing = 512;
    std::atomic<uint64_t> late_33ms{0};
    std::atomic<uint64_t> longest_us{0};
    std::atomic<uint64_t> period_longest_us{0};
    // Stays at the maximum value until the ring covers one full second.
    std::atomic<uint64_t> fewest_per_second{~0ull};
    uint64_t previous_ns = 0;
    bool have_previous = false;
    uint64_t ring[kRing] = {};
    uint32_t fill = 0;
    uint32_t next = 0;
    void note_blank(uint64_t now_ns);
};

struct PacingRecord {
    uint64_t blank;
    uint64_t interval_ns;
    uint64_t renderer_ns;
    uint64_t pacing_wait_ns;
    // Part of the work time, so it is not subtracted when work is derived.
    uint64_t gs_transfer_ns;
};

struct PacingSummary {
    size_t count = 0;
    size_t over_20 = 0, over_33 = 0, over_50 = 0;
    double mean_work_ms = 0, mean_gs_ms = 0, mean_renderer_ms = 0, mean_wait_ms = 0;
    double median_ms = 0, p99_ms = 0, p999_ms = 0, max_ms = 0;
    // At most ten records, longest interval first.
    std::vector<PacingRecord> worst;
};

uint64_t pacing_work_ns(const PacingRecord& r);
PacingSummary summarise_pacing(const std::vector<PacingRecord>& records);

} // namespace qor_host
