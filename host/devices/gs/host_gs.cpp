/*
 * Connects the game thread to the graphics library. The callbacks filled in by the constructor
 * receive thread begin and end, GIF data, vsyncs, resets and FIFO reads; the work goes to a
 * GsThread when there is one and otherwise straight to the library. The state decides what gets
 * through: it becomes open only if the library opened, and GIF data, vsyncs and resets are dropped
 * in any other state. A vsync also drives the blank count and what hangs on it, such as resizing,
 * aspect, pacing records and shots.
 */
#include "host/devices/gs/host_gs.h"

#include "host/devices/gs/gif_capture.h"
#include "host/devices/gs/host_fp_mode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor_host {
namespace {

// Looks at the first character only, so "10" also counts as '1'.
bool env_first_is(const char* name, char c) {
    const char* v = std::getenv(name);
    return v && v[0] == c;
}

// The index is the register's position in the array passed to on_vsync, so the order matters.
const char* const kRegNames[19] = {"PMODE",    "SMODE1", "SMODE2",  "SRFSH",    "SYNCH1",
                                   "SYNCH2",   "SYNCV",  "DISPFB1", "DISPLAY1", "DISPFB2",
                                   "DISPLAY2", "EXTBUF", "EXTDATA", "EXTWRITE", "BGCOLOR",
                                   "CSR",      "IMR",    "BUSDIR",  "SIGLBLID"};

} // namespace

HostGs::HostGs(const GsLibrary* library, HostGsOptions options, std::unique_ptr<HostGsShotWriter> shots)
    : lib_(library), options_(std::move(options)), shots_(std::move(shots)) {
    host_log_ = env_first_is("QOR_HOST_LOG", '1');
    const char* pl = std::getenv("QOR_PACING_LOG");
    pacing_log_ = pl && *pl && pl[0] != '0';
    if (pacing_log_) {
        // The value is also the first blank to record: 600 starts there, while text without a
        // number starts at 1.
        pacing_first_ = std::strtoull(pl, nullptr, 10);
        if (pacing_first_ == 0) pacing_first_ = 1;
    }
    trace_regs_ = env_first_is("QOR_TRACE_GS_REGS", '1');
    // The lambdas capture nothing and find the object through the context pointer, so it must stay
    // at this address while the callbacks are in use.
    callbacks_.context = this;
    callbacks_.thread_begin = [](void* c) { static_cast<HostGs*>(c)->on_thread_begin(); };
    callbacks_.thread_end = [](void* c) { static_cast<HostGs*>(c)->on_thread_end(); };
    callbacks_.gif = [](void* c, uint32_t path, const uint8_t* d, uint32_t n) {
        static_cast<HostGs*>(c)->on_gif(path, d, n);
    };
    callbacks_.vsync = [](void* c, const uint64_t* regs, int field) {
        static_cast<HostGs*>(c)->on_vsync(regs, field);
    };
    callbacks_.reset = [](void* c) { static_cast<HostGs*>(c)->on_reset(); };
    callbacks_.read_fifo = [](void* c, void* dst, uint32_t n) {
        return static_cast<HostGs*>(c)->read_fifo(dst, n);
    };
}

HostGs::~HostGs() {
    // The thread goes first because jobs posted to it hold a plain pointer to the shot writer.
    if (thread_) {
        thread_->stop();
        thread_.reset();
    }
    shots_.reset();
}

// Runs on the GS thread if there is one, else on the game thread, so the timing counters have one
// writer.
void HostGs::timed_transfer(int path, const uint8_t* data, uint32_t bytes) {
    const uint64_t t0 = host_log_ ? perf_now_ns() : 0;
    lib_->gif_transfer(static_cast<uint32_t>(path), data, bytes);
    if (host_log_) timing_.add_transfer(perf_now_ns() - t0, bytes);
}

void HostGs::timed_vsync(const uint64_t* regs, int field) {
    GSBridgePrivRegs pr;
    std::memcpy(pr.regs, regs, sizeof pr.regs);
    const uint64_t t0 = host_log_ ? perf_now_ns() : 0;
    lib_->vsync(&pr, static_cast<uint32_t>(field));
    if (host_log_ && timing_.add_vsync(perf_now_ns() - t0))
        std::fprintf(stderr, "[qor] %llu vblanks, %.2f ms in the GS per vblank (max %.2f)\n",
                     static_cast<unsigned long long>(timing_.vblanks),
                     static_cast<double>(timing_.total_ns) / static_cast<double>(timing_.vblanks) / 1e6,
                     static_cast<double>(timing_.longest_ns) / 1e6);
}

bool HostGs::open_gs() {
    if (options_.texture_flags != 0) {
        if (!lib_->set_textures)
            std::fprintf(stderr, "[qor] textures: this GS library has no texture pack support\n");
        else if (lib_->set_textures(options_.texture_folder.c_str(), options_.texture_flags) != 0)
            std::fprintf(stderr, "[qor] textures: refused by the GS library\n");
    }
    GSBridgeOptions o{};
    o.renderer = options_.renderer;
    o.upscale = options_.upscale;
    // Vsync is requested only with a window; a headless run passes 0.
    o.vsync = options_.native_window ? (options_.vsync ? 1u : 0u) : 0u;
    o.native_display = options_.native_display;
    o.native_window = options_.native_window;
    o.window_type = options_.window_type;
    o.width = options_.width;
    o.height = options_.height;
    char err[512] = {};
    const uint64_t t0 = perf_now_ns();
    const int rc = lib_->open(&o, err, sizeof err);
    const double ms = static_cast<double>(perf_now_ns() - t0) / 1e6;
    if (rc != 0) {
        // Ends the text even if the library filled the whole buffer.
        err[sizeof err - 1] = 0;
        error_ = err[0] ? err : "qor_gs_open failed";
        return false;
    }
    if (host_log_)
        std::fprintf(stderr, "[qor] GS open in %.1f ms (%s renderer, %s)\n", ms,
                     options_.renderer == 1 ? "software" : "vulkan",
                     options_.native_window ? "window" : "headless");
    if (lib_->device_info) {
        char info[4096] = {};
        if (lib_->device_info(info, sizeof info) == 0) {
            info[sizeof info - 1] = 0;
            device_info_ = info;
        }
    }
    // A dump asked for before the start waits here. It is stored only if the library has
    // queue_dump, so the pointer needs no test.
    std::lock_guard guard(dump_lock_);
    if (!dump_at_open_.empty() && lib_->queue_dump(dump_at_open_.c_str(), dump_at_open_frames_) != 0)
        std::fprintf(stderr, "[qor] GS dump %s: refused by the GS library\n", dump_at_open_.c_str());
    dump_at_open_.clear();
    return true;
}

void HostGs::on_thread_begin() {
    // Comes first: until the host's mode has been saved, a HostFpScope has no effect.
    apply_fp_mode(read_fp_mode());
    if (profiler.thread_begin) profiler.thread_begin("GameThread");
    if (thread_begin_hook) thread_begin_hook();
    bool ok = false;
    const char* gt = std::getenv("QOR_GS_THREAD");
    // Only a value starting with 0 turns the GS thread off; the library then runs on the game
    // thread.
    if (!gt || gt[0] != '0') {
        GsThreadCallbacks cb;
        cb.open = [this] { return open_gs(); };
        cb.close = [this] { lib_->close(); };
        cb.reset = [this] { lib_->reset(); };
        cb.resize = [this](int w, int h) { lib_->resize(w, h); };
        cb.transfer = [this](int path, const uint8_t* d, uint32_t n) { timed_transfer(path, d, n); };
        cb.vsync = [this](const uint64_t* regs, int field) { timed_vsync(regs, field); };
        thread_ = std::make_unique<GsThread>(std::move(cb));
        ok = thread_->start();
        if (!ok) {
            // start has already joined the thread; stop frees the ring.
            thread_->stop();
            thread_.reset();
        }
    } else {
        HostFpScope fp;
        ok = open_gs();
    }
    if (ok) {
        state_ = kOpen;
    } else {
        state_ = kOpenFailed;
        if (open_failed_hook) open_failed_hook();
    }
}

void HostGs::on_gif(uint32_t path, const uint8_t* data, uint32_t bytes) {
    if (bytes == 0 || state_ != kOpen) return;
    // The capture sees the packet before the HUD fix can change it.
    gif_capture_packet(path, data, bytes);
    if (path == 1 && hud_fix_) {
        // The input is const, so the fix edits a copy, which replaces the data only when the fix
        // returns a nonzero result.
        scratch_.assign(data, data + bytes);
        if (fix_widescreen_hud(scratch_.data(), bytes, xyoffset_) != 0) data = scratch_.data();
    }
    const uint64_t t0 = pacing_log_ ? perf_now_ns() : 0;
    if (thread_) {
        thread_->submit_gif(static_cast<int>(path), data, bytes);
    } else {
        HostFpScope fp;
        timed_transfer(static_cast<int>(path), data, bytes);
    }
    // With a GS thread this is the cost of copying and of waiting for ring space, not the
    // library's own time.
    if (pacing_log_) pacing_gs_ns_ += perf_now_ns() - t0;
}

void HostGs::trace_regs(const uint64_t* regs) {
    // Prints only when a register differs from the last printed set; the flag lets the first set
    // through whatever it holds.
    if (regs_printed_ && std::memcmp(regs, last_regs_, sizeof last_regs_) == 0) return;
    std::memcpy(last_regs_, regs, sizeof last_regs_);
    regs_printed_ = true;
    std::string line = "[qor-gs] regs";
    char buf[64];
    for (int i = 0; i < 19; ++i) {
        std::snprintf(buf, sizeof buf, " %s=0x%llX", kRegNames[i], static_cast<unsigned long long>(regs[i]));
        line += buf;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Takes and clears the frame counter once per blank and lets the decider turn it into a yes or no.
// The decision is published even if the library cannot change its aspect, but the HUD fix then
// stays as it was.
void HostGs::update_aspect() {
    if (!options_.widescreen) return;
    WidescreenFlags& flags = widescreen_flags();
    const int taken = flags.frame_counter.exchange(0);
    const bool decided = decider_.step(taken);
    flags.decision.store(decided);
    if (!lib_->set_aspect) return;
    hud_fix_ = decided;
    const int32_t want = decided ? 1 : 0;
    if (want == applied_aspect_) return;
    applied_aspect_ = want;
    if (host_log_)
        std::fprintf(stderr, "[qor] widescreen: picture %s at blank %llu\n", decided ? "16:9" : "4:3",
                     static_cast<unsigned long long>(blanks_.load()));
    // With a GS thread the change is queued ahead of this blank's vsync record, so it is in place
    // when that vsync runs.
    auto set_aspect = lib_->set_aspect;
    if (thread_)
        thread_->post([set_aspect, want] { set_aspect(want); });
    else
        set_aspect(want);
}

void HostGs::on_vsync(const uint64_t* regs, int field) {
    if (state_ != kOpen) return;
    // Takes the latest request and clears it. Zero means none, which a positive size can never
    // pack to.
    const uint64_t resize = pending_resize_.exchange(0);
    if (resize) {
        const int w = static_cast<int>(resize >> 32), h = static_cast<int>(resize & 0xFFFFFFFF);
        if (thread_) {
            thread_->submit_resize(w, h);
        } else {
            HostFpScope fp;
            lib_->resize(w, h);
        }
    }
    if (trace_regs_) trace_regs(regs);
    update_aspect();
    const uint64_t renderer_start = pacing_log_ ? perf_now_ns() : 0;
    if (thread_) {
        thread_->submit_vsync(regs, 19, field);
    } else {
        HostFpScope fp;
        timed_vsync(regs, field);
    }
    const uint64_t n = ++blanks_;
    if (profiler.mark_blank) profiler.mark_blank(n);
    blank_stats.note_blank(perf_now_ns());
    if (blank_work_hook) {
        const auto t0 = std::chrono::steady_clock::now();
        blank_work_hook();
        const uint64_t us = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                .count());
        uint64_t cur = longest_blank_work_us.load();
        while (us > cur && !longest_blank_work_us.compare_exchange_weak(cur, us)) {
        }
    }
    if (pacing_log_) {
        // The renderer share runs from before the vsync to here, so it includes the throttle wait
        // and the blank work hook.
        const uint64_t e = perf_now_ns();
        const uint64_t wait = pacing_wait_reader ? pacing_wait_reader() : 0;
        // The first blank has no predecessor to measure from. The reader's value is treated as a
        // running total, hence the difference.
        if (pacing_have_prev_ && n >= pacing_first_)
            pacing_.push_back(
                {n, e - pacing_prev_ns_, e - renderer_start, wait - pacing_prev_wait_, pacing_gs_ns_});
        // Updated for unrecorded blanks too, so the first recorded interval still covers just one
        // blank.
        pacing_gs_ns_ = 0;
        pacing_prev_ns_ = e;
        pacing_prev_wait_ = wait;
        pacing_have_prev_ = true;
    }
    gif_capture_blank(n);
    if (shots_ && shots_->shot_interval() != 0) {
        if (thread_) {
            HostGsShotWriter* w = shots_.get();
            // Queued behind the vsync record, so the writer runs after the library has handled
            // that blank.
            thread_->post([w, n] { w->on_blank(n); });
        } else {
            shots_->on_blank(n);
        }
    }
    if (per_blank_hook) per_blank_hook(n);
}

void HostGs::on_reset() {
    if (state_ != kOpen) return;
    if (thread_) {
        thread_->submit_reset();
    } else {
        HostFpScope fp;
        lib_->reset();
    }
}

// With a GS thread this waits until everything queued earlier has run, so the read comes after it
// in order. The copy never exceeds the request even if the library reports more; with a null dst
// only the count is returned.
uint32_t HostGs::read_fifo(void* dst, uint32_t bytes) {
    if (state_ != kOpen) return 0;
    if (!thread_) {
        HostFpScope fp;
        return lib_->read_fifo(dst, bytes);
    }
    std::vector<uint8_t> tmp(bytes);
    uint32_t got = 0;
    thread_->call([&] { got = lib_->read_fifo(tmp.data(), bytes); });
    if (dst) std::memcpy(dst, tmp.data(), std::min(got, bytes));
    return got;
}

void HostGs::on_thread_end() {
    // stop drains the queue and closes the library on the GS thread; without that thread it is
    // closed here.
    if (state_ == kOpen) {
        if (thread_) {
            thread_->stop();
            thread_.reset();
        } else {
            HostFpScope fp;
            lib_->close();
        }
    }
    if (state_ != kOpenFailed) state_ = kClosed;
    if (profiler.thread_end) profiler.thread_end();
    if (thread_end_hook) thread_end_hook();
    restore_fp_mode();
}

// Only leaves the size for the next vsync, and a later request replaces an earlier one. 1280 by
// 720 packs to 0x00000500000002D0; sizes that are not positive are ignored.
void HostGs::request_resize(int width, int height) {
    if (width > 0 && height > 0)
        pending_resize_.store(static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 |
                              static_cast<uint32_t>(height));
}

// With a GS thread the shot is written there, after the work queued so far. Call it from the game
// thread, the only one that may add to the queue.
bool HostGs::write_shot(const std::string& name) {
    if (!shots_) return false;
    if (!thread_) return shots_->write_named_shot(name);
    bool ok = false;
    thread_->call([&] { ok = shots_->write_named_shot(name); });
    return ok;
}

// Before the start one request is kept for open_gs and a second is refused. True then means only
// that it was stored; a refusal by the library is printed at opening.
bool HostGs::queue_dump(const std::string& stem, uint32_t frames) {
    if (!lib_->queue_dump || stem.empty() || frames == 0) return false;
    if (state_ == kNotStarted) {
        std::lock_guard guard(dump_lock_);
        if (!dump_at_open_.empty()) return false;
        dump_at_open_ = stem;
        dump_at_open_frames_ = frames;
        return true;
    }
    if (state_ != kOpen) return false;
    return library_call([&] { return lib_->queue_dump(stem.c_str(), frames) == 0; });
}

bool HostGs::queue_capture(const std::string& stem, uint32_t frames) {
    if (!lib_->queue_capture || stem.empty() || frames == 0 || state_ != kOpen) return false;
    return library_call([&] { return lib_->queue_capture(stem.c_str(), frames) == 0; });
}

bool HostGs::queue_osd_message(const std::string& key, const std::string& text, float seconds) {
    if (!lib_->queue_osd_message || state_ != kOpen) return false;
    return library_call([&] { return lib_->queue_osd_message(key.c_str(), text.c_str(), seconds) == 0; });
}

void HostGs::queue_capture_audio(const float* frames, uint32_t count) {
    // The library takes these on any thread: its capture has a lock of its own.
    if (lib_->queue_capture_audio && state_ == kOpen) lib_->queue_capture_audio(frames, count);
}

// Runs the call where the library runs and waits for its answer. It uses the queue, so it belongs
// to the game thread. The scope matters without a GS thread, since the game thread may then be in
// the console's mode.
bool HostGs::library_call(const std::function<bool()>& call) {
    const auto run = [&] {
        HostFpScope fp;
        return call();
    };
    if (!thread_) return run();
    bool ok = false;
    thread_->call([&] { ok = run(); });
    return ok;
}

void HostGs::log_gs_time_stats() {
    if (!host_log_) return;
    const uint64_t n = blanks_.load();
    std::fprintf(
        stderr, "[qor] GS: %llu vblanks, %.2f ms in the GS per vblank (max %.2f), %.1f MiB of GIF data\n",
        static_cast<unsigned long long>(n),
        n ? static_cast<double>(timing_.total_ns) / static_cast<double>(n) / 1e6 : 0.0,
        static_cast<double>(timing_.longest_ns) / 1e6, static_cast<double>(timing_.gif_bytes) / 1048576.0);
}

// Work, renderer and wait add up to the interval unless work was clamped to zero. GS transfers are
// inside work, not a fourth part.
void HostGs::log_pacing_stats(double worst_sound_write_ms) {
    if (!pacing_log_) return;
    const PacingSummary s = summarise_pacing(pacing_);
    std::fprintf(
        stderr,
        "[qor] pacing: %zu blanks, interval median %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms; later "
        "than 20 ms: %zu, 33 ms: %zu, 50 ms: %zu; worst sound write on the main thread %.2f ms\n",
        s.count, s.median_ms, s.p99_ms, s.p999_ms, s.max_ms, s.over_20, s.over_33, s.over_50,
        worst_sound_write_ms);
    std::fprintf(
        stderr,
        "[qor] pacing mean per blank: work %.2f ms (GS transfers %.2f) + renderer %.2f + pacing wait %.2f\n",
        s.mean_work_ms, s.mean_gs_ms, s.mean_renderer_ms, s.mean_wait_ms);
    for (const PacingRecord& r : s.worst)
        std::fprintf(
            stderr,
            "[qor] pacing worst: blank %llu interval %.2f ms = work %.2f (of which GS transfers %.2f) + "
            "renderer %.2f + pacing wait %.2f\n",
            static_cast<unsigned long long>(r.blank), static_cast<double>(r.interval_ns) / 1e6,
            static_cast<double>(pacing_work_ns(r)) / 1e6, static_cast<double>(r.gs_transfer_ns) / 1e6,
            static_cast<double>(r.renderer_ns) / 1e6, static_cast<double>(r.pacing_wait_ns) / 1e6);
}

} // namespace qor_host
