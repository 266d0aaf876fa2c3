// The audio stream's SDL2 back end on SDL's disk driver: what the stream holds reaches the device's file,
// scaled by the stream's volume.
#include "host/devices/audio_stream/sdl_audio_stream.h"

#include "core/audio/AudioStream.h"

#include "common/Error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SdlDiskStream : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_ / "device.raw").string().c_str(), 1);
        qor_host::install_sdl_audio_backend();
    }
    void TearDown() override {
        AudioStream::InstallSdlBackend(nullptr);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    // The disk driver plays in real time: wait until the stream is drained and the file holds `bytes`.
    bool waitForFile(const AudioStream& s, uintmax_t bytes) {
        const fs::path raw = dir_ / "device.raw";
        for (int i = 0; i < 4000; ++i) {
            if (s.GetBufferedFrames() == 0 && fs::exists(raw) && fs::file_size(raw) >= bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<float> file() {
        std::ifstream in(dir_ / "device.raw", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }
    qor_test::TempDir dir_{"sdl-audio-stream"};
};

TEST_F(SdlDiskStream, ASinePlaysThroughAtTheStreamsVolume) {
    for (const u32 volume : {100u, 50u}) {
        fs::remove(dir_ / "device.raw");
        AudioStreamParameters p;
        p.buffer_ms = 200;
        Error error;
        std::unique_ptr<AudioStream> s = AudioStream::CreateStream(AudioBackend::SDL, 48000, p, "", "", false, &error);
        ASSERT_TRUE(s) << error.GetDescription();
        s->SetPaused(true);
        s->SetOutputVolume(volume);
        // 1 kHz from a quarter period in: no frame of it is 0, so its start shows in the file.
        std::vector<float> sine(2 * 4800);
        for (u32 f = 0; f < 4800; ++f)
            sine[2 * f] = sine[2 * f + 1] = 0.5f * std::sin(2.0f * 3.14159265f * (f + 12.5f) / 48.0f);
        for (u32 c = 0; c < 4800 / 64; ++c) s->WriteChunk(&sine[2 * 64 * c]);
        s->SetPaused(false);
        ASSERT_TRUE(waitForFile(*s, 4800 * 8)) << "the disk driver did not play the frames";
        s.reset();
        const std::vector<float> played = file();
        size_t start = 0;
        while (start < played.size() && played[start] == 0.0f) ++start;
        ASSERT_LT(start + 2 * 2400, played.size());
        // The first 2,400 frames as they were written (the last ones may be spread over the device's last
        // request).
        for (size_t i = 0; i < 2 * 2400; ++i)
            ASSERT_EQ(played[start + i], sine[i] * (static_cast<float>(volume) / 100.0f)) << volume << " at " << i;
    }
}

} // namespace
