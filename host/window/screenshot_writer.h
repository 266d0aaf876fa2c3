// PNG pictures of the last displayed frame: one every N blanks, and named shots of the input script.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qor_host {

// The GS library's snapshot entry: (destination or null, width out, height out, capacity) -> 0, -3 too small.
using SnapshotRgba = std::function<int(uint8_t* dst, uint32_t* width, uint32_t* height, int32_t capacity)>;

class ScreenshotWriter {
public:
    ScreenshotWriter(SnapshotRgba snapshot, std::filesystem::path folder, uint32_t period);

    void on_blank(uint64_t blank);
    bool write_named_shot(const std::string& name);
    int take_snapshot();
    bool write_png(const std::string& name);

    uint32_t written() const { return written_; }
    // Pictures that could not be written; read from another thread than the writer's.
    uint32_t failed() const { return failed_.load(std::memory_order_relaxed); }
    uint32_t period() const { return period_; }

private:
    SnapshotRgba snapshot_;
    std::filesystem::path folder_;
    uint32_t period_ = 0;
    uint32_t written_ = 0;
    std::atomic<uint32_t> failed_{0};
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> pixels_;
};

// Writes RGBA rows of width * 4 bytes as an 8-bit RGBA PNG; false with the reason.
bool write_rgba_png(const std::string& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    std::string& error);

} // namespace qor_host
