// Plays the SPU2 library's 48 kHz stereo float frames on the default audio device and records them into a WAV;
// keeps the counters that the audio pacing reads.
#pragma once

#include "host/devices/audio/audio_frame_queue.h"
#include "host/devices/audio/wav_writer.h"

#include <cstdint>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace qor_host {

struct AudioOutputConfig {
    std::filesystem::path wav_path; // empty: no recording
    bool device = false;
    uint32_t rate = 48000;          // also the queue's capacity in frames
    uint32_t feed_target = 12000;   // frames the device is topped up to
    uint32_t prebuffer = 4800;      // frames buffered before playback starts
};

class HostAudioOutput {
public:
    HostAudioOutput() = default;
    HostAudioOutput(const HostAudioOutput&) = delete;
    HostAudioOutput& operator=(const HostAudioOutput&) = delete;
    ~HostAudioOutput();

    // False only when the WAV cannot be made; a device that cannot be opened is reported and left out.
    bool open(const AudioOutputConfig& config, std::string& error);
    void submit(const float* frames, uint32_t count);
    // Frames taken out of the queue unplayed; they count as dropped.
    uint32_t discard(uint32_t frames);
    void set_ratio(double ratio);
    void stop();
    void log_stats() const;

    uint32_t queue_pending_frames() const;
    uint32_t stream_queued_frames() const;
    bool has_stream() const { return device_ != 0; }
    bool playing() const { return started_; }
    uint64_t frames_submitted() const { return frames_submitted_; }
    uint64_t frames_dropped() const { return frames_dropped_.load(); }
    uint64_t underruns() const { return underruns_.load(); }
    double ratio() const { return ratio_.load(); }
    const AudioOutputConfig& config() const { return config_; }
    const WavWriter& wav() const { return wav_; }

private:
    bool open_stream(std::string& error);
    bool rebuild_converter(double ratio);
    void feed();
    // Moves what the converter has ready into the device; false when the device refused it.
    bool drain_converter();

    AudioOutputConfig config_;
    uint32_t device_ = 0;
    void* converter_ = nullptr; // SDL_AudioStream: 48000 x ratio in, 48000 out
    std::unique_ptr<AudioFrameQueue> queue_;
    WavWriter wav_;
    uint64_t frames_submitted_ = 0;
    // The pacing reads and trims on the game thread while the main loop submits.
    std::atomic<uint64_t> frames_dropped_{0};
    std::atomic<uint64_t> discarded_{0};
    std::atomic<bool> started_{false};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<double> ratio_{1.0};
    // Guards the converter, which SDL does not guard itself.
    mutable std::mutex converter_lock_;
    bool feed_error_reported_ = false;
    bool audio_initialised_here_ = false;
};

} // namespace qor_host
