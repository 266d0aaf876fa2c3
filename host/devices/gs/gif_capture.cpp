/*
 * Holds the packets of one frame in memory and writes them to disk in one go when the blank that
 * ends the frame arrives. Blanks act as the clock: packets are kept from the blank before the
 * target up to the target blank, and the capture then stays off for good. The free functions feed
 * one shared instance that has no lock, so both belong on the same thread.
 */
#include "host/devices/gs/gif_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qor_host {

GifCapture::GifCapture(const char* path, const char* frame_text) {
    if (!path || !*path) return;
    enabled_ = true;
    path_ = path;
    if (frame_text && *frame_text) {
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(frame_text, &end, 10);
        // Zero, trailing text or an out-of-range number leaves the default frame, 2.
        if (errno == 0 && end && *end == '\0' && v != 0) target_ = v;
    }
    std::fprintf(stderr, "[qor-gs] GIF capture of frame %llu into %s (QOR_GS_PACKETS)\n",
                 static_cast<unsigned long long>(target_), path_.c_str());
}

void GifCapture::packet(uint32_t path, const uint8_t* data, uint32_t size) {
    if (!enabled_ || done_ || size == 0 || !data) return;
    if (!armed_) {
        // Frame N lies between blank N-1 and blank N: with target 2, arming needs blank 1 to be
        // the last one seen.
        if (last_blank_ + 1 != target_) return;
        armed_ = true;
        buffer_.reserve(0x100000);
    }
    // A record is the path in one byte, the size in four bytes, low byte first, and then the data.
    buffer_.push_back(static_cast<uint8_t>(path));
    for (int i = 0; i < 4; ++i)
        buffer_.push_back(static_cast<uint8_t>(size >> (8 * i)));
    buffer_.insert(buffer_.end(), data, data + size);
    ++transfers_;
    payload_ += size;
}

void GifCapture::blank(uint64_t n) {
    if (!enabled_ || done_) return;
    last_blank_ = n;
    // A target frame without packets never arms, so no file is written for it.
    if (!armed_ || n < target_) return;
    armed_ = false;
    done_ = true;
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "[qor-gs] cannot write %s\n", path_.c_str());
        return;
    }
    const uint32_t frame = static_cast<uint32_t>(target_);
    uint8_t head[11] = {'Q', 'O', 'R', 'G', 'S', '1', '\n'};
    for (int i = 0; i < 4; ++i)
        head[7 + i] = static_cast<uint8_t>(frame >> (8 * i));
    std::fwrite(head, 1, sizeof head, f);
    const size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), f);
    std::fclose(f);
    std::fprintf(stderr,
                 "[qor-gs] GIF capture: frame %llu, %llu transfer(s), %llu bytes, %zu written to %s\n",
                 static_cast<unsigned long long>(target_), static_cast<unsigned long long>(transfers_),
                 static_cast<unsigned long long>(payload_), written, path_.c_str());
    buffer_.clear();
    buffer_.shrink_to_fit();
}

namespace {
GifCapture& process_capture() {
    static GifCapture capture(std::getenv("QOR_GS_PACKETS"), std::getenv("QOR_GS_PACKETS_FRAME"));
    return capture;
}
} // namespace

void gif_capture_packet(uint32_t path, const uint8_t* data, uint32_t size) {
    process_capture().packet(path, data, size);
}
void gif_capture_blank(uint64_t n) {
    process_capture().blank(n);
}

} // namespace qor_host
