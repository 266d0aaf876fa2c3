#pragma once
// The host side of the GS: carries the runtime's GS traffic to the graphics library, on the GS thread
// (default) or directly on the game thread (QOR_GS_THREAD=0).

#include "runtime/gscpu/gs_host_callbacks.h"
#include "host/devices/gs/gs_library.h"
#include "host/devices/gs/gs_state.h"
#include "host/devices/gs/host_gs_options.h"
#include "host/devices/gs/gs_thread.h"
#include "host/devices/gs/gs_timing_stats.h"
#include "host/devices/gs/widescreen.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor_host {

// The screenshot writer that the host program gives to HostGs; its calls run where the library lives.
class HostGsShotWriter {
public:
    virtual ~HostGsShotWriter() = default;
    virtual uint64_t shot_interval() const = 0;
    virtual void on_blank(uint64_t blank) = 0;
    virtual bool write_named_shot(const std::string& name) = 0;
};

// The sampling profiler's entry points, installed by the host program when it has one.
struct HostGsProfilerHooks {
    void (*thread_begin)(const char* name) = nullptr;
    void (*mark_blank)(uint64_t blank) = nullptr;
    void (*thread_end)() = nullptr;
};

class HostGs {
public:
    using State = GsState;
    using enum GsState;

    HostGs(const GsLibrary* library, HostGsOptions options, std::unique_ptr<HostGsShotWriter> shots);
    ~HostGs();
    HostGs(const HostGs&) = delete;
    HostGs& operator=(const HostGs&) = delete;

    const qor_runtime::GsHostCallbacks& callbacks() const { return callbacks_; }
    int state() const { return state_.load(); }
    const std::string& error_text() const { return error_; }
    const std::string& device_info() const { return device_info_; }
    void request_resize(int width, int height);
    bool write_shot(const std::string& name);
    // A GS dump of that many fields under the file stem, recorded by the library; before the library
    // opens it is kept and asked for right after the open. False when the library has no dump entry, is
    // closed or refused.
    bool queue_dump(const std::string& stem, uint32_t frames);
    // Asks the library for a video capture of that many fields; false when it cannot start one.
    bool queue_capture(const std::string& stem, uint32_t frames);
    // The sound output's 48 kHz stereo frames for a running capture; called on the thread that pumps the sound.
    void queue_capture_audio(const float* frames, uint32_t count);
    bool queue_osd_message(const std::string& key, const std::string& text, float seconds);
    void log_gs_time_stats();
    void log_pacing_stats(double worst_sound_write_ms);

    // Game-thread callbacks (also reachable through callbacks()).
    void on_thread_begin();
    void on_thread_end();
    void on_gif(uint32_t path, const uint8_t* data, uint32_t bytes);
    void on_vsync(const uint64_t* regs, int field);
    void on_reset();
    uint32_t read_fifo(void* dst, uint32_t bytes);

    // Hooks that the host program installs.
    std::function<void()> open_failed_hook;
    std::function<void(uint64_t)> per_blank_hook;
    std::function<void()> thread_begin_hook;
    std::function<void()> thread_end_hook;
    std::function<uint64_t()> pacing_wait_reader;
    std::function<void()> blank_work_hook;
    HostGsProfilerHooks profiler;

    std::atomic<uint64_t> longest_blank_work_us{0};
    BlankStats blank_stats;
    uint64_t blank_count() const { return blanks_.load(); }
    bool pacing_log() const { return pacing_log_; }
    bool has_gs_thread() const { return thread_ != nullptr; }
    int32_t applied_aspect() const { return applied_aspect_; }
    const GsTimingCounters& timing() const { return timing_; }
    const std::vector<PacingRecord>& pacing_records() const { return pacing_; }

private:
    // A call into the library on the thread that opened it, in the library's floating-point mode.
    bool library_call(const std::function<bool()>& call);
    bool open_gs();
    void timed_transfer(int path, const uint8_t* data, uint32_t bytes);
    void timed_vsync(const uint64_t* regs, int field);
    void trace_regs(const uint64_t* regs);
    void update_aspect();

    const GsLibrary* lib_;
    HostGsOptions options_;
    std::mutex dump_lock_;
    std::string dump_at_open_;
    uint32_t dump_at_open_frames_ = 0;
    std::unique_ptr<HostGsShotWriter> shots_;
    qor_runtime::GsHostCallbacks callbacks_;
    std::unique_ptr<GsThread> thread_;
    WidescreenDecider decider_;
    bool hud_fix_ = false;
    int32_t applied_aspect_ = 0;
    XyOffsetTracker xyoffset_;
    std::vector<uint8_t> scratch_;
    std::atomic<int> state_{kNotStarted};
    std::string error_;
    std::atomic<uint64_t> blanks_{0};
    std::atomic<uint64_t> pending_resize_{0};
    bool host_log_ = false;
    bool pacing_log_ = false;
    uint64_t pacing_first_ = 1;
    std::vector<PacingRecord> pacing_;
    uint64_t pacing_prev_ns_ = 0;
    bool pacing_have_prev_ = false;
    uint64_t pacing_prev_wait_ = 0;
    uint64_t pacing_gs_ns_ = 0;
    bool trace_regs_ = false;
    uint64_t last_regs_[19] = {};
    bool regs_printed_ = false;
    GsTimingCounters timing_;
    std::string device_info_;
};

} // namespace qor_host
