// A ring of interleaved stereo float frames between the main loop and the audio stream; the oldest frames give
// way when it is full.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace qor_host {

class AudioFrameQueue {
public:
    explicit AudioFrameQueue(uint32_t capacity_frames);

    // Returns the frames stored; overflow is counted in dropped().
    uint32_t put(const float* frames, uint32_t count);
    // Copies up to count frames out; returns how many.
    uint32_t take(float* out, uint32_t count);
    uint32_t pending() const;
    uint64_t dropped() const;
    uint32_t capacity() const { return capacity_; }

private:
    mutable std::mutex lock_;
    std::vector<float> frames_;
    uint32_t capacity_;
    uint64_t read_ = 0;
    uint64_t write_ = 0;
    uint64_t dropped_ = 0;
};

} // namespace qor_host
