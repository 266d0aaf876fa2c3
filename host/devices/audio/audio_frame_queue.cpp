#include "host/devices/audio/audio_frame_queue.h"

#include <algorithm>

namespace qor_host {

AudioFrameQueue::AudioFrameQueue(uint32_t capacity_frames)
    : frames_(size_t(capacity_frames) * 2, 0.0f), capacity_(capacity_frames) {}

uint32_t AudioFrameQueue::put(const float* frames, uint32_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t c = capacity_;
    if (count < c) {
        if (write_ + count - read_ > c) {
            const uint64_t new_read = write_ + count - c;
            dropped_ += new_read - read_;
            read_ = new_read;
        }
    } else {
        dropped_ += write_ - read_ + (count - c);
        read_ = write_;
        frames += size_t(count - c) * 2;
        count = uint32_t(c);
    }
    for (uint32_t done = 0; done < count;) {
        const uint32_t at = uint32_t((write_ + done) % c);
        const uint32_t n = std::min<uint32_t>(count - done, uint32_t(c - at));
        std::copy_n(frames + size_t(done) * 2, size_t(n) * 2, frames_.begin() + size_t(at) * 2);
        done += n;
    }
    write_ += count;
    return count;
}

uint32_t AudioFrameQueue::take(float* out, uint32_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t n = uint32_t(std::min<uint64_t>(count, write_ - read_));
    for (uint32_t done = 0; done < n;) {
        const uint32_t at = uint32_t((read_ + done) % capacity_);
        const uint32_t run = std::min<uint32_t>(n - done, capacity_ - at);
        std::copy_n(frames_.begin() + size_t(at) * 2, size_t(run) * 2, out + size_t(done) * 2);
        done += run;
    }
    read_ += n;
    return n;
}

uint32_t AudioFrameQueue::pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return uint32_t(write_ - read_);
}

uint64_t AudioFrameQueue::dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

} // namespace qor_host
