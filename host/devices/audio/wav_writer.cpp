#include "host/devices/audio/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qor_host {
namespace {

constexpr uint32_t kChunkFrames = 512;

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool write_le32_at(std::FILE* f, long offset, uint32_t v) {
    uint8_t b[4];
    put_le32(b, v);
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

} // namespace

int16_t wav_sample(float value) {
    if (std::isnan(value)) return 0;
    return int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

bool WavWriter::open(const std::filesystem::path& path, std::string& error) {
    if (file_) {
        error = "a WAV is already open";
        return false;
    }
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // A pipe there is refused before the open, which would wait for a reader; so is a socket.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::is_fifo(st) || std::filesystem::is_socket(st)) {
        error = "the WAV " + path.string() + " is not a regular file";
        return false;
    }
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
        error = "cannot create the WAV " + path.string();
        return false;
    }
    uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, 48000);
    put_le32(h + 28, 192000);
    put_le16(h + 32, 4);
    put_le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, 0);
    if (std::fwrite(h, 1, sizeof h, f) != sizeof h || std::ferror(f) || std::fflush(f) != 0) {
        std::fclose(f);
        error = "cannot write the WAV header of " + path.string();
        return false;
    }
    file_ = f;
    path_ = path;
    frames_written_ = 0;
    failed_ = false;
    limit_reported_ = false;
    return true;
}

bool WavWriter::patch_header() {
    if (!file_) return false;
    const long at = std::ftell(file_);
    if (at < 0) return false;
    const uint64_t data = frames_written_ * 4;
    bool ok = write_le32_at(file_, 4, uint32_t(36 + data));
    ok = write_le32_at(file_, 40, uint32_t(data)) && ok;
    return std::fseek(file_, at, SEEK_SET) == 0 && ok;
}

void WavWriter::write(const float* frames, uint32_t count) {
    if (count == 0 || !frames || !file_ || failed_) return;
    if (frames_written_ * 4 >= data_limit_) {
        if (!limit_reported_)
            std::fprintf(stderr, "[qor-spu2] the WAV %s reached its 2 GiB size limit; the rest is not written\n",
                         path_.string().c_str());
        limit_reported_ = true;
        return;
    }
    int16_t chunk[kChunkFrames * 2];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kChunkFrames, count - done);
        for (uint32_t i = 0; i < n * 2; ++i) chunk[i] = wav_sample(frames[size_t(done) * 2 + i]);
        if (std::fwrite(chunk, 4, n, file_) != n) {
            failed_ = true;
            break;
        }
        frames_written_ += n;
        done += n;
    }
    if (std::fflush(file_) != 0 || !patch_header()) failed_ = true;
    if (failed_)
        std::fprintf(stderr, "[qor-spu2] the WAV %s stopped at %.3f s (write error)\n", path_.string().c_str(),
                     double(frames_written_) / 48000.0);
    else
        std::fflush(file_);
}

void WavWriter::close() {
    if (!file_) return;
    bool ok = true;
    if (!failed_) ok = patch_header() && std::fflush(file_) == 0;
    // The handle goes whatever fclose says: closing it a second time would be undefined.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if ((!ok || !closed) && !failed_)
        std::fprintf(stderr, "[qor-spu2] the WAV %s could not be closed cleanly (write error)\n",
                     path_.string().c_str());
    failed_ = failed_ || !ok || !closed;
}

} // namespace qor_host
