#pragma once
// Writes every GIF packet of one chosen frame into a file (QOR_GS_PACKETS, QOR_GS_PACKETS_FRAME).

#include <cstdint>
#include <string>
#include <vector>

namespace qor_host {

class GifCapture {
public:
    // frame_text: the QOR_GS_PACKETS_FRAME value or null. An empty path leaves the capture off.
    GifCapture(const char* path, const char* frame_text);
    void packet(uint32_t path, const uint8_t* data, uint32_t size);
    void blank(uint64_t n);

    bool enabled() const { return enabled_; }
    bool done() const { return done_; }
    uint64_t target_frame() const { return target_; }

private:
    bool enabled_ = false;
    std::string path_;
    uint64_t target_ = 2;
    uint64_t last_blank_ = 0;
    bool armed_ = false;
    bool done_ = false;
    std::vector<uint8_t> buffer_;
    uint64_t transfers_ = 0;
    uint64_t payload_ = 0;
};

// The process-wide capture, set up from the environment on first use.
void gif_capture_packet(uint32_t path, const uint8_t* data, uint32_t size);
void gif_capture_blank(uint64_t n);

} // namespace qor_host
