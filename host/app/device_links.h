// What run needs of the device links (GS, SPU2, VU1, input), behind one seam.
#pragma once

#include "host/devices/gs/gs_state.h"
#include "host/devices/gs/host_gs_options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qor_host {

class GameRuntime;

// Figures of the GS link that run reads each pass.
struct GsFigures {
    uint64_t blanks = 0;
    uint64_t slow_intervals = 0;
    uint64_t max_interval_us = 0;
    uint64_t min_blanks_per_second = ~0ull;
    using enum GsState;
    int state = kNotStarted;
    std::string error;
    std::string description;
};

// What run asks of the sound: the WAV to record and whether to open an audio device.
struct SoundSettings {
    std::string wav_path;
    bool device = false;
    uint32_t prebuffer_frames = 4800;
    bool iop_thread = false; // the IOP runs on a thread of its own
};

class DeviceLinks {
public:
    virtual ~DeviceLinks() = default;

    // Binds the graphics library; false with the places tried.
    virtual bool bind_gs(const std::string& folder, std::string& path, std::string& error) = 0;
    // The GS host on the bound library, given to the runtime; false when there is no bound library.
    // With a shots folder, the screenshot writer goes into the GS host.
    virtual bool start_gs_host(const HostGsOptions& settings, const std::string& shots_folder,
                               uint32_t shot_every, GameRuntime& runtime) = 0;
    // No library bound: the runtime's own GS back end draws; its blanks drive the per-blank hook and the
    // screenshots (shots folder) instead of the GS host's.
    virtual void start_own_gs_view(const std::string& shots_folder, uint32_t shot_every,
                                   GameRuntime& runtime) = 0;
    virtual bool has_gs_host() const = 0;
    virtual GsFigures gs_figures() const = 0;
    virtual uint64_t take_window_max_interval_us() = 0;
    virtual uint64_t take_pacing_max_us() = 0;
    virtual void resize(int width, int height) = 0;
    virtual bool write_shot(const std::string& name) = 0;
    // Asks the graphics library for a GS dump of that many fields into the shots folder; false without one.
    virtual bool write_gs_dump(const std::string& name, uint32_t frames) = 0;
    // Asks the graphics library for a video capture of that many fields into the shots folder; false without one.
    virtual bool write_capture(const std::string& name, uint32_t frames) = 0;
    // Shows a keyed message over the picture for that many seconds; false without the graphics library.
    virtual bool show_message(const std::string& key, const std::string& text, float seconds) = 0;
    // Hooks the GS host calls on the game thread.
    virtual void set_per_blank_hook(std::function<void(uint64_t)> hook) = 0;
    virtual void set_blank_work_hook(std::function<void()> hook) = 0;
    virtual void set_thread_hooks(std::function<void()> begin, std::function<void()> end) = 0;
    virtual void log_pacing_stats(double longest_sound_write_ms) = 0;
    virtual void log_gs_time_stats() = 0;
    virtual void release_gs_host() = 0;

    virtual bool bind_spu2(const std::string& folder, std::string& path, std::string& error) = 0;
    // With the SPU2 library bound: the audio output, the link and its game-thread hooks. False when the WAV
    // cannot be made.
    virtual bool start_sound(const SoundSettings& settings, std::string& error) = 0;
    // One pass of the main loop: the library's frames into the audio output.
    virtual void pump_sound() = 0;
    // After the game stopped: the IOP sound device goes, the instance closes, the output stops.
    virtual void stop_sound() = 0;
    // What was asked for on the command line and not (all) written: the screenshots that failed, a WAV
    // stopped by a write error; empty when every output was written.
    virtual std::string outputs_not_written() const = 0;
    virtual bool bind_vu(const std::string& folder, std::string& path, std::string& error) = 0;
    // With the VU1 library bound: the glue on the chosen engine, its table given to the runtime.
    virtual void start_vu(int choice, GameRuntime& runtime) = 0;
    // The table withdrawn, the statistics line, the glue gone.
    virtual void stop_vu(GameRuntime* runtime, bool with_stats) = 0;
};

// The device links this program was built with.
DeviceLinks& device_links();

// QOR_VU1: 0 the runtime's own VU1 path, 1 the library's VU recompiler, 2 zamrixinterp.
int read_vu1_engine_setting();
const char* vu1_engine_name(int engine);

} // namespace qor_host
