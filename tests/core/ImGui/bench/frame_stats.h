#pragma once
// Frame timing for the overlay benchmarks: each frame's wall and processor time, page faults and context
// switches of the calling thread, and the distribution of many frames' times without allocating.
#include "common/Types.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace imgui_bench {

// What the GS thread spent of one frame: wall time, its own processor time, and the page faults and context
// switches it took; a worst frame whose processor time is small was waiting, not working.
struct ThreadSample {
    double wall_ms = 0.0, cpu_ms = 0.0;
    long faults = 0, waits = 0, preemptions = 0;
};

class ThreadClock {
public:
    ThreadClock() { take(wall_, cpu_, usage_); }
    ThreadSample lap() {
        std::chrono::steady_clock::time_point wall;
        timespec cpu{};
        rusage usage{};
        take(wall, cpu, usage);
        ThreadSample s;
        s.wall_ms = std::chrono::duration<double, std::milli>(wall - wall_).count();
        s.cpu_ms = (static_cast<double>(cpu.tv_sec - cpu_.tv_sec) * 1e3) + static_cast<double>(cpu.tv_nsec - cpu_.tv_nsec) / 1e6;
        s.faults = (usage.ru_minflt - usage_.ru_minflt) + (usage.ru_majflt - usage_.ru_majflt);
        s.waits = usage.ru_nvcsw - usage_.ru_nvcsw;
        s.preemptions = usage.ru_nivcsw - usage_.ru_nivcsw;
        wall_ = wall;
        cpu_ = cpu;
        usage_ = usage;
        return s;
    }

private:
    static void take(std::chrono::steady_clock::time_point& wall, timespec& cpu, rusage& usage) {
        getrusage(RUSAGE_THREAD, &usage);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        wall = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point wall_;
    timespec cpu_{};
    rusage usage_{};
};

// Frame times in steps of 0.1 us up to 100 ms, for the median of any number of frames without allocating.
class FrameHistogram {
public:
    FrameHistogram() : counts_(kBuckets, 0) {}
    void add(double ms) {
        counts_[std::min(static_cast<size_t>(ms * 1e4), kBuckets - 1)] += 1;
        ++n_;
    }
    // The time that a share q of the frames stays within.
    double quantile_ms(double q) const {
        u64 seen = 0;
        for (size_t i = 0; i < kBuckets; ++i)
            if (static_cast<double>(seen += counts_[i]) > q * static_cast<double>(n_)) return static_cast<double>(i) / 1e4;
        return 0.0;
    }
    u64 over_ms(double ms) const {
        u64 n = 0;
        for (size_t i = static_cast<size_t>(ms * 1e4); i < kBuckets; ++i) n += counts_[i];
        return n;
    }

private:
    static constexpr size_t kBuckets = 1000000;
    std::vector<u32> counts_;
    u64 n_ = 0;
};

// The frames of a run: the worst with what the thread did in it, the upload frames, and every frame's time.
class FrameStats {
public:
    // Made before any frame: their growth is no frame's faults.
    FrameStats() {
        upload_frames_.reserve(1 << 16);
        upload_calls_.reserve(1 << 16);
    }
    // upload_ms: the part of the frame that uploaded, when the caller timed it apart from the rest.
    void add(const ThreadSample& t, bool uploaded, double upload_ms = -1.0) {
        if (t.wall_ms > worst_.wall_ms) worst_ = t;
        if (uploaded && upload_frames_.size() < upload_frames_.capacity()) upload_frames_.push_back(t.wall_ms);
        if (uploaded && upload_ms >= 0.0 && upload_calls_.size() < upload_calls_.capacity())
            upload_calls_.push_back(upload_ms);
        histogram_.add(t.wall_ms);
        total_ += t.wall_ms;
        ++n_;
    }
    // prefix: put before every counter's name, to tell two sets of frames of one run apart.
    void report(benchmark::State& state, const std::string& prefix = {}) {
        auto counter = [&](const char* name) -> benchmark::Counter& { return state.counters[prefix + name]; };
        counter("worst_ms") = worst_.wall_ms;
        // Where the worst frame went: its own processor time, page faults, sleeps and preemptions.
        counter("worst_cpu_ms") = worst_.cpu_ms;
        counter("worst_faults") = static_cast<double>(worst_.faults);
        counter("worst_waits") = static_cast<double>(worst_.waits);
        counter("worst_preempted") = static_cast<double>(worst_.preemptions);
        // The frames that uploaded show what the uploads cost.
        std::sort(upload_frames_.begin(), upload_frames_.end());
        counter("upload_frames") = static_cast<double>(upload_frames_.size());
        counter("upload_median_ms") = upload_frames_.empty() ? 0.0 : upload_frames_[upload_frames_.size() / 2];
        counter("upload_worst_ms") = upload_frames_.empty() ? 0.0 : upload_frames_.back();
        // The uploads' own share of those frames; the rest of an upload frame is what the device did after.
        if (!upload_calls_.empty()) {
            std::sort(upload_calls_.begin(), upload_calls_.end());
            counter("upload_call_median_ms") = upload_calls_[upload_calls_.size() / 2];
            counter("upload_call_worst_ms") = upload_calls_.back();
        }
        counter("median_ms") = histogram_.quantile_ms(0.5);
        // Single worst frames are mostly the scheduler; how many frames went long, and the 99.9th percentile,
        // tell a cost that recurs from one that happened once.
        counter("p99_ms") = histogram_.quantile_ms(0.99);
        counter("p999_ms") = histogram_.quantile_ms(0.999);
        counter("over_1ms") = static_cast<double>(histogram_.over_ms(1.0));
        counter("mean_ms") = n_ ? total_ / static_cast<double>(n_) : 0.0;
        counter("frames") = static_cast<double>(n_) / static_cast<double>(state.iterations());
    }

private:
    ThreadSample worst_;
    std::vector<double> upload_frames_;
    std::vector<double> upload_calls_;
    FrameHistogram histogram_;
    double total_ = 0.0;
    u64 n_ = 0;
};

} // namespace imgui_bench
