/*
 * Collects timing counters on each vsync and turns them into published rates and loads once at
 * least half a second has passed. All state sits in one static Metrics object, split into running
 * sums for the current window and the results of the last one. Update adds to the sums, OnGPUFrame
 * adds GPU time and statistics, and the getters mostly read the published half. Reset starts a new
 * window and takes new thread baselines, while Clear also wipes the published values. There is no
 * locking, so the calls have to stay on one thread.
 */
#include "core/PerformanceMetrics/PerformanceMetrics.h"

#include "GS/Renderers/SW/Rasterizer/GSSWThreadMetrics.h"
#include "common/Config.h"
#include "common/Threading.h"
#include "common/Timer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace PerformanceMetrics {

namespace {

// The game fix that counts frames by draws into the displayed buffer ("BlitInternalFPSHack").
constexpr u32 kBlitInternalFPSFix = 16;

u64 timer_now_ns() {
    return static_cast<u64>(Timer::TicksToSeconds(Timer::GetCurrentValue()) * 1e9);
}

// baseline is the thread's CPU time at the last publication or Reset, usage is a percentage of the
// window, and time is milliseconds per vsync.
struct ThreadLoad {
    u64 baseline = 0;
    double usage = 0;
    double time = 0;
};

struct Metrics {
    u64 (*now)() = timer_now_ns;
    void (*publish_hook)() = nullptr;
    double vertical_frequency = 59.94005994;

    // The current window.
    u64 frame_start = 0;
    // frame_start moves with each sampled vsync, window_start only at a publication or Reset.
    u64 window_start = 0;
    u32 vsyncs = 0;
    u32 samples = 0;
    u32 register_frames = 0;
    u32 fb_draws = 0;
    float frame_min = 0, frame_sum = 0, frame_max = 0;
    float gpu_sum = 0;
    u32 gpu_frames = 0;
    u64 gpu_stat_a = 0, gpu_stat_b = 0;
    Threading::ThreadHandle gs_thread;

    // Published.
    InternalFPSMethod method = InternalFPSMethod::None;
    float vps = 0, fps = 0;
    float min_time = 0, avg_time = 0, max_time = 0;
    ThreadLoad cpu, gs, vu, capture;
    std::vector<ThreadLoad> sw;
    float gpu_usage = 0, gpu_average = 0;
    double vsi = 0, psi = 0;
    u64 total_frames = 0;
    std::array<float, NUM_FRAME_TIME_SAMPLES> history{};
    u32 history_pos = 0;
};

Metrics& m() {
    static Metrics metrics;
    return metrics;
}

// The VU1 thread, the capture thread and the CPU thread have no handle in this library: their time is 0.
u64 gs_thread_time() {
    // The handle is taken from whichever thread gets here first and is then kept, so the first
    // Clear, Reset or publishing Update must run on the GS thread.
    Metrics& s = m();
    if (!s.gs_thread) s.gs_thread = Threading::ThreadHandle::GetForCallingThread();
    return s.gs_thread.GetCPUTime();
}

void publish_load(ThreadLoad& load, u64 now_time, double window_ns, u32 vsyncs) {
    // A reading below the baseline counts as no time instead of wrapping to a huge unsigned
    // number. With 250,000,000 ns used in a 500,000,000 ns window of 30 vsyncs, usage is 50 and
    // time about 8.33 ms.
    const u64 d = now_time >= load.baseline ? now_time - load.baseline : 0;
    load.baseline = now_time;
    load.usage = window_ns > 0 ? static_cast<double>(d) * 100.0 / window_ns : 0.0;
    load.time = vsyncs > 0 ? static_cast<double>(d) / 1e6 / vsyncs : 0.0;
}

} // namespace

// The clock, the publish hook, the vertical frequency and the GS thread handle are settings and
// survive this call.
void Clear() {
    Metrics& s = m();
    Reset();
    s.method = InternalFPSMethod::None;
    s.vps = s.fps = s.min_time = s.avg_time = s.max_time = 0;
    s.cpu.usage = s.cpu.time = s.gs.usage = s.gs.time = s.vu.usage = s.vu.time = 0;
    s.capture.usage = s.capture.time = 0;
    for (ThreadLoad& w : s.sw)
        w.usage = w.time = 0;
    s.gpu_usage = s.gpu_average = 0;
    s.vsi = s.psi = 0;
    s.total_frames = 0;
    s.history.fill(0.0f);
    s.history_pos = 0;
}

// Leaves the published values readable until the next publication. The baselines are read anew so
// that CPU time spent before the call is not charged to the new window.
void Reset() {
    Metrics& s = m();
    s.vsyncs = s.samples = s.register_frames = s.fb_draws = 0;
    s.frame_min = s.frame_sum = s.frame_max = 0;
    s.gpu_sum = 0;
    s.gpu_frames = 0;
    const u64 now = s.now();
    s.frame_start = s.window_start = now;
    s.cpu.baseline = 0;
    s.gs.baseline = gs_thread_time();
    s.vu.baseline = 0;
    s.capture.baseline = 0;
    const std::vector<u64> sw = GetSWThreadTimes();
    s.sw.resize(sw.size());
    for (size_t i = 0; i < sw.size(); ++i)
        s.sw[i].baseline = sw[i];
}

void OnGPUFrame(float gpu_time_ms, u64 stat_a, u64 stat_b) {
    Metrics& s = m();
    s.gpu_sum += gpu_time_ms;
    s.gpu_stat_a += stat_a;
    s.gpu_stat_b += stat_b;
    ++s.gpu_frames;
}

// Call once per vsync. Most calls only add to the sums and return at the half-second test.
void Update(bool gs_register_write, bool fb_blit, bool skip_sample) {
    Metrics& s = m();
    const u64 now = s.now();
    // A skipped vsync still counts towards the rates, but frame_start stays put, so the next
    // sample spans both intervals: with 16 ms vsyncs, one skip makes the next frame time 32 ms.
    if (!skip_sample) {
        const float t = static_cast<float>(static_cast<double>(now - s.frame_start) / 1e6);
        s.frame_start = now;
        s.history[s.history_pos] = t;
        // Zero stands for "no sample yet" in frame_min, otherwise the minimum could never rise
        // above its initial 0.
        if (s.frame_min == 0 || t < s.frame_min) s.frame_min = t;
        s.frame_sum += t;
        s.frame_max = std::max(s.frame_max, t);
        s.history_pos = (s.history_pos + 1) % NUM_FRAME_TIME_SAMPLES;
        ++s.samples;
    }
    ++s.vsyncs;
    s.register_frames += gs_register_write ? 1 : 0;
    s.fb_draws += fb_blit ? 1 : 0;
    ++s.total_frames;

    const double window_ns = static_cast<double>(now - s.window_start);
    const float e = static_cast<float>(window_ns / 1e9);
    // At 59.94 Hz the thirtieth vsync arrives after about 0.5005 s and publishes. The rates divide
    // by the real length e, so a late vsync does not distort them: 30 / 0.5005 is 59.94.
    if (e < 0.5f) return;
    s.window_start = now;

    // Divisions and OS calls happen here only, twice a second.
    s.min_time = s.frame_min;
    s.avg_time = s.samples > 0 ? s.frame_sum / static_cast<float>(s.samples) : 0.0f;
    s.max_time = s.frame_max;
    s.frame_min = s.frame_sum = s.frame_max = 0;
    s.vps = static_cast<float>(s.vsyncs) / e;
    s.gpu_average = s.samples > 0 ? s.gpu_sum / static_cast<float>(s.samples) : 0.0f;
    s.vsi = s.samples > 0 ? static_cast<double>(s.gpu_stat_a) / s.samples : 0.0;
    s.psi = s.samples > 0 ? static_cast<double>(s.gpu_stat_b) / s.samples : 0.0;
    // Milliseconds over seconds as a percentage: sum / (1000 * e) * 100 shortens to sum / (10 *
    // e), so 250 ms in 0.5 s gives 50.
    s.gpu_usage = s.gpu_sum / (10.0f * e);
    s.gpu_sum = 0;
    s.gpu_stat_a = s.gpu_stat_b = 0;
    // Register writes take precedence over draws into the displayed buffer. With the game fix on
    // they are ignored, and 15 draws in 0.5 s give 30 fps.
    if (s.register_frames != 0 && !EmuConfig.Gamefixes.Get(kBlitInternalFPSFix)) {
        s.fps = static_cast<float>(s.register_frames) / e;
        s.method = InternalFPSMethod::GSPrivilegedRegister;
    } else if (s.fb_draws != 0) {
        s.fps = static_cast<float>(s.fb_draws) / e;
        s.method = InternalFPSMethod::DISPFBBlit;
    } else {
        s.fps = 0;
        s.method = InternalFPSMethod::None;
    }
    s.register_frames = s.fb_draws = 0;

    publish_load(s.cpu, 0, window_ns, s.vsyncs);
    publish_load(s.gs, gs_thread_time(), window_ns, s.vsyncs);
    publish_load(s.vu, 0, window_ns, s.vsyncs);
    publish_load(s.capture, 0, window_ns, s.vsyncs);
    const std::vector<u64> sw = GetSWThreadTimes();
    // The number of software threads can change between windows, so the list is resized before it
    // is indexed.
    if (s.sw.size() != sw.size()) s.sw.assign(sw.size(), ThreadLoad{});
    for (size_t i = 0; i < sw.size(); ++i)
        publish_load(s.sw[i], sw[i], window_ns, s.vsyncs);

    // vsyncs may be cleared only now, since publish_load divides by it. The hook runs last and so
    // sees the new values through the getters.
    s.vsyncs = s.samples = s.gpu_frames = 0;
    if (s.publish_hook) s.publish_hook();
}

void SetPublishHook(void (*hook)()) {
    m().publish_hook = hook;
}

InternalFPSMethod GetInternalFPSMethod() {
    return m().method;
}
float GetVPS() {
    return m().vps;
}
float GetInternalFPS() {
    return m().fps;
}
// Percentage of full speed: 29.97 vsyncs per second at a frequency of 59.94 is 50.
float GetSpeed() {
    return static_cast<float>(m().vps / m().vertical_frequency * 100.0);
}
float GetAverageFrameTime() {
    return m().avg_time;
}
float GetMinimumFrameTime() {
    return m().min_time;
}
float GetMaximumFrameTime() {
    return m().max_time;
}
double GetCPUThreadUsage() {
    return m().cpu.usage;
}
double GetCPUThreadAverageTime() {
    return m().cpu.time;
}
float GetGSThreadUsage() {
    return static_cast<float>(m().gs.usage);
}
float GetGSThreadAverageTime() {
    return static_cast<float>(m().gs.time);
}
float GetVUThreadUsage() {
    return static_cast<float>(m().vu.usage);
}
float GetVUThreadAverageTime() {
    return static_cast<float>(m().vu.time);
}
float GetCaptureThreadUsage() {
    return static_cast<float>(m().capture.usage);
}
float GetCaptureThreadAverageTime() {
    return static_cast<float>(m().capture.time);
}
u32 GetGSSWThreadCount() {
    return static_cast<u32>(m().sw.size());
}
// An index past the last thread gives 0, so a caller holding an outdated count does not read out
// of bounds.
double GetGSSWThreadUsage(u32 index) {
    return index < m().sw.size() ? m().sw[index].usage : 0.0;
}
double GetGSSWThreadAverageTime(u32 index) {
    return index < m().sw.size() ? m().sw[index].time : 0.0;
}
float GetGPUUsage() {
    return m().gpu_usage;
}
float GetGPUAverageTime() {
    return m().gpu_average;
}
double GetAverageVSI() {
    return m().vsi;
}
double GetAveragePSI() {
    return m().psi;
}
// Points at the live ring of NUM_FRAME_TIME_SAMPLES entries, which Update keeps writing between
// publications.
const float* GetFrameTimeHistory() {
    return m().history.data();
}
// The slot written next, which holds the oldest sample once the ring has filled. Reading from here
// and wrapping round gives the samples in time order.
u32 GetFrameTimeHistoryPos() {
    return m().history_pos;
}
u64 GetTotalFrameCount() {
    return m().total_frames;
}

void Internal::SetClock(u64 (*now_ns)()) {
    // Null restores the high-resolution timer. Start marks taken with the previous clock stay, so
    // call Reset afterwards or the next interval mixes two clocks.
    m().now = now_ns ? now_ns : timer_now_ns;
}
void Internal::SetVerticalFrequency(double hz) {
    // Must not be zero, because GetSpeed divides by it.
    m().vertical_frequency = hz;
}

} // namespace PerformanceMetrics
