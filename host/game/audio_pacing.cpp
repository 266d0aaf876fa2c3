/*
 * Holds the queued audio near a target, either by sleeping the calling thread until the queue
 * drains or by nudging the stream's playback ratio. audio_pacing_step picks a pacer from the mode
 * and returns a closure that shares ownership of it, so the timeout count or the smoothed level
 * carries over from call to call. Both pacers reach the output through AudioLevel.
 */
#include "host/game/audio_pacing.h"

#include "host/devices/audio/host_audio_output.h"

#include "host/base/host_env.h"
#include "host/diag/log_format.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace qor_host {
namespace {

constexpr auto kWaitLimit = std::chrono::milliseconds(200);
constexpr int kTimeoutsBeforeGivingUp = 8;
constexpr uint64_t kDropAbove = 19'200; // 400 ms at 48 kHz
constexpr double kSmoothing = 0.05;
constexpr double kRateGain = 0.05;
constexpr double kRateLow = 0.995;
constexpr double kRateHigh = 1.005;

} // namespace

void AudioWaitPacer::operator()() {
    if (given_up_ || audio_.queued_frames() <= target_) {
        timeouts_ = 0;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start <= kWaitLimit) {
        if (audio_.queued_frames() <= target_) {
            timeouts_ = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The eighth timeout in a row gives up for good: timeouts_ is then 7 before the increment.
    // Reaching the target resets the count, so scattered timeouts do not add up.
    if (timeouts_++ >= kTimeoutsBeforeGivingUp - 1) {
        given_up_ = true;
        log_printf(stderr, "[qor-spu2] the audio device does not drain: the game is no longer paced by it\n");
    }
}

void AudioRatePacer::operator()() {
    const uint64_t q = audio_.queued_frames();
    // The second test keeps q - target_ from wrapping when the target itself is above kDropAbove.
    if (q > kDropAbove && q > target_) {
        const uint64_t dropped = audio_.drop_frames(q - target_);
        // Restarting the average at what is left keeps the old backlog from bending the rate
        // further.
        smoothed_ = double(q - dropped);
    } else {
        smoothed_ += (double(q) - smoothed_) * kSmoothing;
    }
    double ratio = 1.0;
    if (target_ != 0) {
        // A level 10 % off already reaches the clamp: target 4800 and level 5280 give 1 + 480 *
        // 0.05 / 4800 = 1.005.
        ratio = 1.0 + (smoothed_ - double(target_)) * kRateGain / double(target_);
        ratio = std::clamp(ratio, kRateLow, kRateHigh);
    }
    audio_.set_rate(ratio);
}

uint64_t OutputAudioLevel::queued_frames() {
    return uint64_t(output_.queue_pending_frames()) + output_.stream_queued_frames();
}

uint64_t OutputAudioLevel::drop_frames(uint64_t n) {
    return output_.discard(uint32_t(std::min<uint64_t>(n, UINT32_MAX)));
}

void OutputAudioLevel::set_rate(double ratio) {
    output_.set_ratio(ratio);
}

std::function<void()> audio_pacing_step(AudioLevel& audio, const std::string& mode, uint32_t target_frames) {
    if (mode == "0") return {};
    if (mode == "wait") {
        auto pacer = std::make_shared<AudioWaitPacer>(audio, target_frames);
        return [pacer] { (*pacer)(); };
    }
    auto pacer = std::make_shared<AudioRatePacer>(audio, target_frames);
    return [pacer] { (*pacer)(); };
}

uint32_t audio_target_ms() {
    const std::string v = env_text("QOR_AUDIO_TARGET_MS");
    if (v.empty()) return 100;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // The whole text has to be a number: "80ms" stops at the 'm' and falls back to 100.
    if (end == v.c_str() || *end != '\0' || n < 10 || n > 1000) return 100;
    return uint32_t(n);
}

uint32_t audio_prebuffer_frames(uint32_t target_ms) {
    // A target of 50 ms gives 40 * 48 = 1920 frames; from 70 ms up the cap applies.
    const uint32_t ms = target_ms > 10 ? target_ms - 10 : 1;
    return std::min<uint32_t>(ms * 48, 2880);
}

} // namespace qor_host
