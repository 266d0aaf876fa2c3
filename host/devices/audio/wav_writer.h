// Records stereo float frames as a 48 kHz 16-bit WAV whose header is right after every block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qor_host {

class WavWriter {
public:
    static constexpr uint64_t kDataLimitBytes = 0x7FFF0000;

    WavWriter() = default;
    // A smaller limit lets the limit be shown without writing 2 GiB.
    explicit WavWriter(uint64_t data_limit_bytes) : data_limit_(data_limit_bytes) {}
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { close(); }

    bool open(const std::filesystem::path& path, std::string& error);
    void write(const float* frames, uint32_t count);
    // Puts the sizes into the header; false when a seek failed.
    bool patch_header();
    void close();

    bool is_open() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    uint64_t frames_written() const { return frames_written_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    uint64_t frames_written_ = 0;
    bool failed_ = false;
    bool limit_reported_ = false;
    uint64_t data_limit_ = kDataLimitBytes;
};

// A float sample as the WAV holds it: NaN is 0, the rest clamped to [-1, 1] and scaled by 32767.
int16_t wav_sample(float value);

} // namespace qor_host
