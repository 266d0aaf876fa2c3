// Keeps the game at the speed of the audio device, once per vertical blank.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qor_host {

// What a pacer sees of the audio output.
class AudioLevel {
public:
    virtual ~AudioLevel() = default;
    // Frames waiting in the SPU2 output queue and in the device stream.
    virtual uint64_t queued_frames() = 0;
    // Drops up to n frames from the SPU2 output queue; returns how many went.
    virtual uint64_t drop_frames(uint64_t n) = 0;
    // The device stream's frequency ratio.
    virtual void set_rate(double ratio) = 0;
};

// Makes the game thread wait for the audio to drain to the target, at most 200 ms a blank.
class AudioWaitPacer {
public:
    AudioWaitPacer(AudioLevel& audio, uint32_t target_frames) : audio_(audio), target_(target_frames) {}
    void operator()();
    bool given_up() const { return given_up_; }

private:
    AudioLevel& audio_;
    uint32_t target_;
    int timeouts_ = 0;
    bool given_up_ = false;
};

// Bends the stream's rate within half a percent so the queue stays near the target.
class AudioRatePacer {
public:
    AudioRatePacer(AudioLevel& audio, uint32_t target_frames)
        : audio_(audio), target_(target_frames), smoothed_(double(target_frames)) {}
    void operator()();
    double smoothed() const { return smoothed_; }

private:
    AudioLevel& audio_;
    uint32_t target_;
    double smoothed_;
};

class HostAudioOutput;

// The audio output as the pacing sees it: its frame queue and the device stream together.
class OutputAudioLevel final : public AudioLevel {
public:
    explicit OutputAudioLevel(HostAudioOutput& output) : output_(output) {}
    uint64_t queued_frames() override;
    uint64_t drop_frames(uint64_t n) override;
    void set_rate(double ratio) override;

private:
    HostAudioOutput& output_;
};

// The blank work step for a QOR_AUDIO_PACING value: "wait" waits, "0" is none (empty), anything else
// steers the rate. The step keeps `audio` by reference.
std::function<void()> audio_pacing_step(AudioLevel& audio, const std::string& mode, uint32_t target_frames);

// QOR_AUDIO_TARGET_MS when it lies in 10..1000, else 100.
uint32_t audio_target_ms();
// The prebuffer of the audio device in frames: min(max(target - 10, 1) * 48, 2880).
uint32_t audio_prebuffer_frames(uint32_t target_ms);

} // namespace qor_host
