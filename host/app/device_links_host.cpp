// The device links of this program: the GS library and its host, the SPU2 library and the audio output.
#include "host/app/device_links.h"

#include "host/devices/audio/host_audio_output.h"
#include "host/devices/spu2/spu2_library.h"
#include "host/devices/spu2/spu2_link.h"
#include "host/devices/vu/vu_glue.h"
#include "host/devices/vu/vu_library.h"
#include "host/devices/gs/gs_library.h"
#include "host/devices/gs/host_gs.h"
#include "host/base/host_env.h"
#include "host/diag/log_format.h"
#include "host/app/own_gs_view.h"
#include "host/diag/profiler.h"
#include "host/game/audio_pacing.h"
#include "host/app/runtime_link.h"
#include "host/window/screenshot_writer.h"

#include <filesystem>
#include <strings.h>

namespace qor_host {
namespace {

// The screenshot writer as the GS host calls it, on the thread that owns the library.
class ShotWriterAdapter final : public HostGsShotWriter {
public:
    // Owns the writer. start_gs_host keeps a plain pointer to the same object in shot_writer_,
    // which is valid only while gs_ holds this adapter.
    explicit ShotWriterAdapter(std::unique_ptr<ScreenshotWriter> writer) : writer_(std::move(writer)) {}
    uint64_t shot_interval() const override { return writer_->period(); }
    void on_blank(uint64_t blank) override { writer_->on_blank(blank); }
    bool write_named_shot(const std::string& name) override { return writer_->write_named_shot(name); }

private:
    std::unique_ptr<ScreenshotWriter> writer_;
};

// Narrows the count to the 32 bits the profiler takes; at 60 blanks a second it would pass the top
// of int32_t after about 414 days.
void profile_mark_blank(uint64_t blank) {
    profile_set_blank(int32_t(blank));
}

// Holds the libraries and what is built on them. A bind method fills a library and sets its bound
// flag, which the matching start method tests. Drawing goes through gs_ or through own_, and the
// methods that need one of them test the pointer first. Start the GS host before start_sound,
// which decides by gs_ who attaches the SPU2 link and whether audio pacing runs.
class HostDeviceLinks final : public DeviceLinks {
    // Adds the failures of the live writers to the running total. It has to run before they are
    // destroyed and once for each writer, or outputs_not_written would lose failures or count them
    // twice.
    void note_shot_failures() {
        if (shot_writer_) shots_failed_ += shot_writer_->failed();
        if (own_) shots_failed_ += own_->shots_not_written();
    }

public:
    bool bind_gs(const std::string& folder, std::string& path, std::string& error) override {
        if (!bind_gs_library(folder, library_, error)) return false;
        bound_ = true;
        path = library_.path.string();
        return true;
    }

    bool start_gs_host(const HostGsOptions& s, const std::string& shots_folder, uint32_t shot_every,
                       GameRuntime& runtime) override {
        if (!bound_) return false;
        HostGsOptions o = s;
        std::unique_ptr<HostGsShotWriter> writer;
        if (!shots_folder.empty()) {
            auto snapshot = library_.snapshot_rgba;
            SnapshotRgba take = [snapshot](uint8_t* dst, uint32_t* w, uint32_t* h, int32_t capacity) {
                return snapshot(dst, w, h, capacity);
            };
            auto shots = std::make_unique<ScreenshotWriter>(std::move(take), shots_folder, shot_every);
            // Taken before ownership moves into the adapter and on into gs_; the failure count is
            // read through it later.
            shot_writer_ = shots.get();
            writer = std::make_unique<ShotWriterAdapter>(std::move(shots));
        }
        shots_folder_ = shots_folder;
        gs_ = std::make_unique<HostGs>(&library_, std::move(o), std::move(writer));
        GameRuntime* rt = &runtime;
        // A failed open wakes the runtime's waiters through this hook. It holds the runtime by
        // plain pointer, so the runtime must outlive gs_.
        gs_->open_failed_hook = [rt] { rt->wake_waiters(); };
        gs_->profiler.thread_begin = thread_begin;
        gs_->profiler.mark_blank = profile_mark_blank;
        gs_->profiler.thread_end = thread_end;
        if (gs_->pacing_log()) gs_->pacing_wait_reader = [rt] { return rt->pacing_wait_ns(); };
        // The callbacks live inside gs_, so this address is good only until release_gs_host.
        runtime.set_host_hooks(&gs_->callbacks());
        return true;
    }

    void start_own_gs_view(const std::string& shots_folder, uint32_t shot_every,
                           GameRuntime& runtime) override {
        own_ = std::make_unique<OwnGsView>(runtime, shots_folder, shot_every);
        shots_folder_ = shots_folder;
    }

    bool has_gs_host() const override { return gs_ != nullptr; }

    // With a GS host its count replaces the own view's. Without one the other figures keep their
    // defaults, so min_blanks_per_second is ~0, which means nothing was measured.
    GsFigures gs_figures() const override {
        GsFigures f;
        if (own_) f.blanks = own_->blank_count();
        if (!gs_) return f;
        f.blanks = gs_->blank_count();
        f.slow_intervals = gs_->blank_stats.late_33ms.load();
        f.max_interval_us = gs_->blank_stats.longest_us.load();
        f.min_blanks_per_second = gs_->blank_stats.fewest_per_second.load();
        // Read once, so that both tests below judge the same state even if it changes meanwhile;
        // at most one of the two texts is filled.
        f.state = gs_->state();
        if (f.state == HostGs::kOpenFailed) f.error = gs_->error_text();
        if (f.state == HostGs::kOpen) f.description = gs_->device_info();
        return f;
    }

    // exchange(0) reads and clears in one step, so each call gives the longest interval since the
    // previous call and no value stored in between is lost.
    uint64_t take_window_max_interval_us() override {
        return gs_ ? gs_->blank_stats.period_longest_us.exchange(0) : 0;
    }
    uint64_t take_pacing_max_us() override { return gs_ ? gs_->longest_blank_work_us.exchange(0) : 0; }
    void resize(int width, int height) override {
        if (gs_) gs_->request_resize(width, height);
    }
    bool write_shot(const std::string& name) override {
        if (own_) return own_->write_shot(name);
        return gs_ && gs_->write_shot(name);
    }
    bool write_gs_dump(const std::string& name, uint32_t frames) override {
        if (!gs_ || shots_folder_.empty()) return false;
        std::error_code ec;
        // An error here is not reported; the result is what queue_dump returns. Folder "shots" and
        // name "a" give the stem shots/a, to which the library adds the extension.
        std::filesystem::create_directories(shots_folder_, ec);
        return gs_->queue_dump((std::filesystem::path(shots_folder_) / name).string(), frames);
    }
    bool write_capture(const std::string& name, uint32_t frames) override {
        if (!gs_ || shots_folder_.empty()) return false;
        std::error_code ec;
        std::filesystem::create_directories(shots_folder_, ec);
        return gs_->queue_capture((std::filesystem::path(shots_folder_) / name).string(), frames);
    }
    bool show_message(const std::string& key, const std::string& text, float seconds) override {
        return gs_ && gs_->queue_osd_message(key, text, seconds);
    }
    void set_per_blank_hook(std::function<void(uint64_t)> hook) override {
        // Copied here and moved in the next line, in that order, since a hook that was moved from
        // may be empty.
        if (own_) own_->per_blank_hook = hook;
        if (gs_) gs_->per_blank_hook = std::move(hook);
    }
    void set_blank_work_hook(std::function<void()> hook) override {
        // start_sound replaces this hook when it sets up audio pacing, and stop_sound clears it.
        if (gs_) gs_->blank_work_hook = std::move(hook);
    }
    void set_thread_hooks(std::function<void()> begin, std::function<void()> end) override {
        // Kept as members because start_sound installs them again once the SPU2 link exists.
        // Without gs_ they are stored but not installed.
        thread_begin_ = std::move(begin);
        thread_end_ = std::move(end);
        install_thread_hooks();
    }
    void log_pacing_stats(double ms) override {
        if (gs_) gs_->log_pacing_stats(ms);
    }
    void log_gs_time_stats() override {
        if (gs_) gs_->log_gs_time_stats();
    }
    void release_gs_host() override {
        // The order matters: failures are counted while the writers live, and gs_ goes before
        // stop_sound, because its thread hooks hold a plain pointer to the SPU2 link that
        // stop_sound destroys.
        note_shot_failures();
        gs_.reset();
        // The writer went with gs_; null keeps outputs_not_written from reading it and from
        // counting its failures again.
        shot_writer_ = nullptr;
        own_.reset();
        stop_sound();
    }

    bool bind_spu2(const std::string& folder, std::string& path, std::string& error) override {
        if (!bind_spu2_library(folder, spu2_library_, error)) return false;
        spu2_bound_ = true;
        path = spu2_library_.path.string();
        return true;
    }

    bool start_sound(const SoundSettings& s, std::string& error) override {
        // No bound library is not an error: the run goes on without sound, and pump_sound and
        // stop_sound find null pointers.
        if (!spu2_bound_) return true;
        audio_ = std::make_unique<HostAudioOutput>();
        AudioOutputConfig config;
        config.wav_path = s.wav_path;
        config.device = s.device;
        config.prebuffer = s.prebuffer_frames;
        if (!audio_->open(config, error)) {
            audio_.reset();
            return false;
        }
        spu2_ = std::make_unique<Spu2Link>(&spu2_library_);
        spu2_->set_thread_rule(s.iop_thread);
        // The pacing needs a device that drains; a WAV alone paces nothing.
        if (audio_->has_stream() && gs_) {
            audio_level_ = std::make_unique<OutputAudioLevel>(*audio_);
            // 48 kHz is 48 frames a millisecond, so a target of 50 ms becomes 2400 frames.
            gs_->blank_work_hook =
                audio_pacing_step(*audio_level_, env_text("QOR_AUDIO_PACING"), audio_target_ms() * 48);
        }
        // Without a GS host no game-thread hook runs: the main thread opens the instance instead.
        if (gs_) install_thread_hooks();
        else spu2_->attach();
        return true;
    }

    void pump_sound() override {
        // The link may not be open yet when the main loop first comes here, as the game thread
        // attaches it when there is a GS host.
        if (!spu2_ || !audio_ || !spu2_->is_open()) return;
        // Pulls until the library has nothing left. With 2500 frames waiting and each pull filled
        // as far as possible, the pulls give 1024, 1024, 452 and then 0.
        for (;;) {
            const uint64_t got = spu2_->pull_output(pull_buffer_, kPullFrames);
            if (got == 0) break;
            audio_->submit(pull_buffer_, uint32_t(got));
            if (gs_) gs_->queue_capture_audio(pull_buffer_, uint32_t(got));
        }
    }

    // May be called again: release_gs_host calls it even after an earlier stop, and the null tests
    // then skip the work. The game thread must have ended, since its end hook uses the link
    // destroyed here.
    void stop_sound() override {
        // Cleared first, because the pacing step was built on *audio_level_, which is destroyed
        // below.
        if (gs_) gs_->blank_work_hook = nullptr;
        if (spu2_) spu2_->detach();
        if (audio_) {
            audio_->stop();
            audio_->log_stats();
            // Kept for outputs_not_written, which may be asked after audio_ is gone.
            if (audio_->wav().failed()) wav_failed_ = audio_->wav().path().string();
        }
        audio_level_.reset();
        audio_.reset();
        spu2_.reset();
    }
    std::string outputs_not_written() const override {
        std::string lost;
        // Released writers plus live ones. Three lost shots and a broken WAV read "3 screenshot(s)
        // in shots and the WAV out.wav".
        const uint32_t shots = shots_failed_ + (shot_writer_ ? shot_writer_->failed() : 0) +
                               (own_ ? own_->shots_not_written() : 0);
        if (shots) lost = std::to_string(shots) + " screenshot(s) in " + shots_folder_;
        if (!wav_failed_.empty()) lost += (lost.empty() ? "the WAV " : " and the WAV ") + wav_failed_;
        return lost;
    }

    bool bind_vu(const std::string& folder, std::string& path, std::string& error) override {
        if (!bind_vu_library(folder, vu_library_, error)) return false;
        vu_bound_ = true;
        path = vu_library_.path.string();
        return true;
    }

    void start_vu(int choice, GameRuntime& runtime) override {
        // A second start is ignored while a glue exists, so the back end the runtime was given is
        // not destroyed under it.
        if (!vu_bound_ || vu_glue_) return;
        vu_glue_ = std::make_unique<VuGlue>(vu_library_, vu1_library_engine(choice));
        runtime.set_vu1_backend(&vu_glue_->backend());
    }

    void stop_vu(GameRuntime* runtime, bool with_stats) override {
        if (!vu_glue_) return;
        // Withdrawn before the glue is destroyed, so the runtime is not left with a pointer to a
        // dead back end. A null runtime skips this step.
        if (runtime) runtime->set_vu1_backend(nullptr);
        if (with_stats) vu_glue_->log_stats();
        vu_glue_.reset();
    }

private:
    static constexpr uint32_t kPullFrames = 1024;
    std::string shots_folder_;
    ScreenshotWriter* shot_writer_ = nullptr; // inside gs_'s shot writer
    uint32_t shots_failed_ = 0;              // of the GS hosts already released
    std::string wav_failed_;

    // run's own hooks first on the way in, last on the way out; the SPU2 link's inside them.
    void install_thread_hooks() {
        if (!gs_) return;
        // Captured as it is now: hooks already installed do not see a link made later, which is
        // why start_sound installs them again after creating spu2_.
        Spu2Link* link = spu2_.get();
        auto begin = thread_begin_;
        auto end = thread_end_;
        gs_->thread_begin_hook = [begin, link] {
            if (begin) begin();
            if (link) link->attach();
        };
        gs_->thread_end_hook = [end, link] {
            if (link) link->detach();
            if (end) end();
        };
    }

    // Members are destroyed in reverse order, so each library is declared before the object that
    // points to it, and audio_ before audio_level_.
    GsLibrary library_;
    bool bound_ = false;
    std::unique_ptr<HostGs> gs_;
    std::unique_ptr<OwnGsView> own_;
    std::function<void()> thread_begin_;
    std::function<void()> thread_end_;
    Spu2Library spu2_library_;
    bool spu2_bound_ = false;
    std::unique_ptr<HostAudioOutput> audio_;
    std::unique_ptr<OutputAudioLevel> audio_level_;
    std::unique_ptr<Spu2Link> spu2_;
    VuLibrary vu_library_;
    bool vu_bound_ = false;
    std::unique_ptr<VuGlue> vu_glue_;
    // Two floats for each stereo frame, 2048 in all. Being a shared member, it allows one
    // pump_sound at a time.
    float pull_buffer_[kPullFrames * 2] = {};
};

} // namespace

DeviceLinks& device_links() {
    // Built on the first call and shared by all callers. The language runs this construction once
    // even if threads race for it, but the methods take no lock of their own.
    static HostDeviceLinks links;
    return links;
}

int read_vu1_engine_setting() {
    const std::string v = env_text("QOR_VU1");
    const int choice = parse_vu1_engine_name(v.c_str());
    // A negative number means an unknown name; the run then goes on with engine 0 and a line in
    // the log.
    if (choice >= 0) return choice;
    log_printf(stderr,
               "[qor-vu] QOR_VU1=\"%s\" is not one of runtime, recompiler, zamrixinterp; using the runtime's "
               "interpreter\n",
               v.c_str());
    return 0;
}

const char* vu1_engine_name(int engine) {
    switch (engine) {
    case 0:
        return "runtime";
    case 1:
        return "recompiler";
    case 2:
        return "zamrixinterp";
    default:
        return "unknown";
    }
}

} // namespace qor_host
