#include "host/devices/audio/host_audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor_host {
namespace {

constexpr uint32_t kScratchFrames = 512;
constexpr uint32_t kBytesPerFrame = 8;
constexpr int kBaseRate = 48000;

bool audio_log_on() {
    const char* v = std::getenv("QOR_AUDIO_LOG");
    return v && v[0] == '1';
}

} // namespace

HostAudioOutput::~HostAudioOutput() {
    stop();
    wav_.close();
}

bool HostAudioOutput::open(const AudioOutputConfig& config, std::string& error) {
    config_ = config;
    if (config_.rate == 0) config_.rate = 48000;
    if (config_.feed_target == 0) config_.feed_target = 12000;
    if (config_.prebuffer == 0) config_.prebuffer = 4800;
    queue_ = std::make_unique<AudioFrameQueue>(config_.rate);
    frames_submitted_ = 0;
    frames_dropped_ = 0;
    discarded_ = 0;
    if (!config_.wav_path.empty() && !wav_.open(config_.wav_path, error)) return false;
    if (config_.device) {
        std::string why;
        if (!open_stream(why))
            std::fprintf(stderr, "[qor-spu2] cannot open the audio device (%s); %s\n", why.c_str(),
                         wav_.is_open() ? "the sound goes to the WAV only" : "running without sound");
    }
    return true;
}

bool HostAudioOutput::open_stream(std::string& error) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        audio_initialised_here_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kBaseRate;
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr; // the host pushes the frames
    const char* name = nullptr;
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device_ == 0 || !rebuild_converter(1.0)) {
        error = SDL_GetError();
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (audio_initialised_here_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_initialised_here_ = false;
        return false;
    }
    // Opened paused; the feed starts it once the prebuffer is reached.
    std::fprintf(stderr,
                 "[qor] audio device: format=0x%04x channels=%d rate=%d sample_frames=%d; stream in=0x%04x/%dch/%d "
                 "Hz out=0x%04x/%dch/%d Hz; prebuffer %u ms\n",
                 unsigned(have.format), int(have.channels), have.freq, int(have.samples), unsigned(AUDIO_F32LSB), 2,
                 kBaseRate, unsigned(have.format), int(have.channels), have.freq,
                 unsigned(uint64_t(config_.prebuffer) * 1000 / 48000));
    return true;
}

bool HostAudioOutput::rebuild_converter(double ratio) {
    const int in_rate = int(kBaseRate * ratio + 0.5);
    SDL_AudioStream* next = SDL_NewAudioStream(AUDIO_F32LSB, 2, in_rate, AUDIO_F32LSB, 2, kBaseRate);
    if (!next) return false;
    if (converter_) {
        // What the old converter still holds goes to the device first, so no frame is lost.
        SDL_AudioStreamFlush(static_cast<SDL_AudioStream*>(converter_));
        drain_converter();
        SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(converter_));
    }
    converter_ = next;
    return true;
}

bool HostAudioOutput::drain_converter() {
    auto* stream = static_cast<SDL_AudioStream*>(converter_);
    float buffer[kScratchFrames * 2];
    for (;;) {
        const int got = SDL_AudioStreamGet(stream, buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        if (SDL_QueueAudio(device_, buffer, Uint32(got)) != 0) return false;
    }
}

uint32_t HostAudioOutput::queue_pending_frames() const {
    return queue_ ? queue_->pending() : 0;
}

uint32_t HostAudioOutput::stream_queued_frames() const {
    if (device_ == 0) return 0;
    uint64_t bytes = SDL_GetQueuedAudioSize(device_);
    std::lock_guard<std::mutex> guard(converter_lock_);
    if (converter_) {
        const int held = SDL_AudioStreamAvailable(static_cast<SDL_AudioStream*>(converter_));
        if (held > 0) bytes += uint64_t(held);
    }
    return uint32_t(bytes / kBytesPerFrame);
}

void HostAudioOutput::submit(const float* frames, uint32_t count) {
    if (count == 0 || !frames) return;
    frames_submitted_ += count;
    wav_.write(frames, count);
    if (device_ == 0 || !queue_) return;
    queue_->put(frames, count);
    frames_dropped_ = queue_->dropped() + discarded_;
    feed();
}

void HostAudioOutput::feed() {
    if (device_ == 0 || !queue_) return;
    const uint32_t queued_bytes = SDL_GetQueuedAudioSize(device_);
    if (queued_bytes < kBytesPerFrame && started_) {
        started_ = false;
        ++underruns_;
        SDL_PauseAudioDevice(device_, 1);
    }
    float scratch[kScratchFrames * 2];
    for (uint32_t held = stream_queued_frames(); held < config_.feed_target; held = stream_queued_frames()) {
        const uint32_t n = queue_->take(scratch, std::min(kScratchFrames, config_.feed_target - held));
        if (n == 0) break;
        std::unique_lock<std::mutex> guard(converter_lock_);
        auto* stream = static_cast<SDL_AudioStream*>(converter_);
        const bool fed = SDL_AudioStreamPut(stream, scratch, int(n * kBytesPerFrame)) == 0 && drain_converter();
        guard.unlock();
        if (!fed) {
            if (!feed_error_reported_)
                std::fprintf(stderr, "[qor-spu2] cannot feed the audio stream (%s)\n", SDL_GetError());
            feed_error_reported_ = true;
            break;
        }
    }
    if (!started_ && stream_queued_frames() + queue_->pending() >= config_.prebuffer) {
        started_ = true;
        SDL_PauseAudioDevice(device_, 0);
        if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING && !feed_error_reported_) {
            std::fprintf(stderr, "[qor-spu2] cannot start the audio device (%s)\n", SDL_GetError());
            feed_error_reported_ = true;
        }
    }
}

uint32_t HostAudioOutput::discard(uint32_t frames) {
    if (frames == 0 || !queue_) return 0;
    float scratch[kScratchFrames * 2];
    uint32_t gone = 0;
    while (gone < frames) {
        const uint32_t n = queue_->take(scratch, std::min(kScratchFrames, frames - gone));
        if (n == 0) break;
        gone += n;
    }
    discarded_ += gone;
    frames_dropped_ += gone;
    return gone;
}

void HostAudioOutput::set_ratio(double ratio) {
    if (device_ == 0 || ratio <= 0.0 || ratio == ratio_.load()) return;
    std::lock_guard<std::mutex> guard(converter_lock_);
    if (rebuild_converter(ratio)) ratio_ = ratio;
}

void HostAudioOutput::stop() {
    std::unique_lock<std::mutex> guard(converter_lock_);
    if (converter_) SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(converter_));
    converter_ = nullptr;
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    guard.unlock();
    if (audio_initialised_here_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_initialised_here_ = false;
    started_ = false;
    wav_.close();
}

void HostAudioOutput::log_stats() const {
    if (!audio_log_on()) return;
    std::fprintf(stderr, "[qor-spu2] audio: %llu frames (%.2f s), device %s, %llu frame(s) dropped by the queue\n",
                 static_cast<unsigned long long>(frames_submitted_), double(frames_submitted_) / 48000.0,
                 device_ != 0 ? "open" : "closed", static_cast<unsigned long long>(frames_dropped_.load()));
}

} // namespace qor_host
