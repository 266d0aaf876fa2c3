// Captures through Debian's FFmpeg, checked with ffprobe: synthetic frames and a tone into an MP4, the
// tone alone into a WAV through the resampler, and the start's sizes, time bases and refusals.
#include "GS/GSCapture/GSCapture.h"

#include "GS/Renderers/Common/GSDevice.h"

#include "common/Config.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

// The headless device: its textures and read-back textures live in host memory.
struct HeadlessDevice {
    HeadlessDevice() { g_gs_device = std::make_unique<GSDevice>(); }
    ~HeadlessDevice() { g_gs_device.reset(); }
};

// One frame as the renderer hands it over: a texture of the device.
bool queue_picture(const std::vector<u32>& picture, int width, int height) {
    GSTexture* t = g_gs_device->CreateTexture(width, height, 1, GSTexture::Format::Color);
    if (!t) return false;
    t->Update(GSVector4i{0, 0, width, height}, picture.data(), width * 4);
    const bool queued = GSCapture::QueueVideoFrame(t);
    g_gs_device->Recycle(t);
    return queued;
}

// Feeds the frames and as much of a 440 Hz tone as each frame lasts.
void feed(int frames, int width, int height, bool video) {
    HeadlessDevice device;
    std::vector<u32> picture(static_cast<size_t>(width) * height);
    float packet[GSCapture::kAudioPacketFrames * 2];
    long long sample = 0;
    for (int f = 0; f < frames; ++f) {
        if (video) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    picture[static_cast<size_t>(y) * width + x] = 0xFF000000u | ((x + 4 * f) & 255) | ((y & 255) << 8);
            EXPECT_TRUE(queue_picture(picture, width, height));
        }
        const long long until = static_cast<long long>(f + 1) * kRate / 60;
        while (sample + GSCapture::kAudioPacketFrames <= until) {
            for (u32 i = 0; i < GSCapture::kAudioPacketFrames; ++i) {
                const float v = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(sample + i) / kRate);
                packet[2 * i] = packet[2 * i + 1] = v;
            }
            GSCapture::QueueAudioPacket(packet);
            sample += GSCapture::kAudioPacketFrames;
        }
    }
}

std::string probe(const std::string& path, const std::string& stream, const std::string& entries) {
    return qor_test::run_output("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" +
                                entries + " -of default=nw=1 " + qor_test::quoted(path));
}

// Which streams a capture makes, for one test.
struct CaptureSettings {
    ZamrixConfig::GSOptions saved = EmuConfig.GS;
    CaptureSettings(bool video, bool audio) {
        EmuConfig.GS.EnableVideoCapture = video;
        EmuConfig.GS.EnableAudioCapture = audio;
    }
    ~CaptureSettings() { EmuConfig.GS = saved; }
};

TEST(GSCapture, SixtyFramesAndATone) {
    qor_test::TempDir dir("gs-capture");
    CaptureSettings settings(true, true);
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(GSCapture::BeginCapture(60.0f, {640, 480}, 4.0f / 3.0f, clip));
    EXPECT_TRUE(GSCapture::IsCapturing());
    EXPECT_TRUE(GSCapture::HasVideoStream());
    EXPECT_EQ(GSCapture::GetNextCaptureFileName(), dir.file("clip_part002.mp4"));
    feed(60, 640, 480, true);
    EXPECT_EQ(GSCapture::FormatElapsedTime(), "00:00:01");
    GSCapture::EndCapture();
    EXPECT_FALSE(GSCapture::IsCapturing());
    EXPECT_EQ(probe(clip, "v:0", "codec_name,width,height,r_frame_rate,nb_read_frames"),
              "codec_name=h264\nwidth=640\nheight=480\nr_frame_rate=60/1\nnb_read_frames=60\n");
    EXPECT_EQ(probe(clip, "a:0", "codec_name,sample_rate,channels"), "codec_name=aac\nsample_rate=48000\nchannels=2\n");
}

TEST(GSCapture, AudioAloneGoesThroughTheResamplerAndDrivesTheEncoder) {
    qor_test::TempDir dir("gs-capture");
    CaptureSettings settings(false, true);
    const std::string clip = dir.file("tone.wav");
    ASSERT_TRUE(GSCapture::BeginCapture(60.0f, {640, 480}, 4.0f / 3.0f, clip));
    EXPECT_FALSE(GSCapture::HasVideoStream());
    feed(60, 0, 0, false);
    GSCapture::EndCapture();
    // 60 frames of 800 samples: 750 packets of 64.
    EXPECT_EQ(probe(clip, "a:0", "codec_name,sample_rate,channels,duration_ts"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\nduration_ts=48000\n");
}

TEST(GSCapture, RoundsTheSizeUpToMultiplesOfEight) {
    qor_test::TempDir dir("gs-capture");
    CaptureSettings settings(true, false);
    ASSERT_TRUE(GSCapture::BeginCapture(50.0f, {641, 479}, 4.0f / 3.0f, dir.file("odd.mkv")));
    EXPECT_EQ(GSCapture::GetSize(), (std::pair<s32, s32>{648, 480}));
    feed(3, 648, 480, true);
    GSCapture::EndCapture();
    EXPECT_EQ(probe(dir.file("odd.mkv"), "v:0", "width,height,nb_read_frames"), "width=648\nheight=480\nnb_read_frames=3\n");
}

TEST(GSCapture, FrameRatesBecomeTimeBases) {
    const struct {
        float fps;
        std::pair<int, int> base;
    } cases[] = {{50.0f, {1, 50}}, {60.0f, {1, 60}}, {59.94f, {10000, 599399}}, {29.97f, {10000, 299699}}};
    for (const auto& c : cases) EXPECT_EQ(GSCapture::VideoTimeBase(c.fps), c.base) << c.fps;
}

TEST(GSCapture, RefusesWhatItCannotWrite) {
    qor_test::TempDir dir("gs-capture");
    CaptureSettings settings(true, false);
    for (const std::string& name : {std::string(), dir.file("clip.nosuchformat"), dir.file("absent/folder/clip.mp4")}) {
        EXPECT_FALSE(GSCapture::BeginCapture(60.0f, {64, 64}, 1.0f, name)) << name;
        EXPECT_FALSE(GSCapture::IsCapturing());
        EXPECT_EQ(GSCapture::GetNextCaptureFileName(), "");
    }
    HeadlessDevice device;
    EXPECT_FALSE(queue_picture({0}, 1, 1)) << "nothing is capturing";
    ASSERT_TRUE(GSCapture::BeginCapture(60.0f, {64, 64}, 1.0f, dir.file("clip.mkv")));
    EXPECT_FALSE(GSCapture::QueueVideoFrame(nullptr));
    const std::unique_ptr<GSTexture> frame(g_gs_device->CreateTexture(64, 64, 1, GSTexture::Format::Color));
    g_gs_device.reset();
    EXPECT_FALSE(GSCapture::QueueVideoFrame(frame.get())) << "no device for the read-back";
    GSCapture::EndCapture();
}

// The pictures reach the file through the read-back textures: a red frame and a blue frame, each held
// for five frames, decode to those colours.
TEST(GSCapture, ThePicturesOfTheTexturesReachTheFile) {
    qor_test::TempDir dir("gs-capture");
    CaptureSettings settings(true, false);
    const std::string clip = dir.file("colours.mkv");
    ASSERT_TRUE(GSCapture::BeginCapture(60.0f, {64, 64}, 1.0f, clip));
    {
        HeadlessDevice device;
        for (u32 colour : {0xFF2020E0u, 0xFFE02020u}) // ABGR: red, then blue
            for (int i = 0; i < 5; ++i) ASSERT_TRUE(queue_picture(std::vector<u32>(64 * 64, colour), 64, 64));
    }
    GSCapture::EndCapture();
    const std::string rgb = qor_test::run_output("ffmpeg -v error -i " + qor_test::quoted(clip) +
                                                 " -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), 10u * 64 * 64 * 3);
    const struct {
        int frame, r, g, b;
    } want[] = {{0, 0xE0, 0x20, 0x20}, {4, 0xE0, 0x20, 0x20}, {5, 0x20, 0x20, 0xE0}, {9, 0x20, 0x20, 0xE0}};
    for (const auto& w : want) {
        const size_t at = (static_cast<size_t>(w.frame) * 64 * 64 + 32 * 64 + 32) * 3;
        const int got[3] = {static_cast<u8>(rgb[at]), static_cast<u8>(rgb[at + 1]), static_cast<u8>(rgb[at + 2])};
        const int expect[3] = {w.r, w.g, w.b};
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(got[c] - expect[c]), 12) << "frame " << w.frame << " channel " << c;
    }
}

// The sound output runs on a thread of its own and offers packets whenever it sees a capture with sound,
// here without pause so that it also waits on a full ring, while captures start, take frames and end on
// this thread. No capture may hang, and each file keeps its sound stream.
TEST(GSCapture, TheSoundThreadFollowsCapturesAcrossTheirStartAndEnd) {
    qor_test::TempDir dir("gs-capture");
    CaptureSettings settings(true, true);
    std::atomic<bool> stop{false};
    std::thread sound([&stop] {
        float packet[GSCapture::kAudioPacketFrames * 2] = {};
        while (!stop) {
            if (GSCapture::SPU2CaptureActive()) GSCapture::QueueAudioPacket(packet);
            else std::this_thread::yield();
        }
    });
    HeadlessDevice device;
    const std::vector<u32> picture(64 * 64, 0xFF808080u);
    for (int round = 0; round < 3; ++round) {
        const std::string clip = dir.file("round" + std::to_string(round) + ".mkv");
        ASSERT_TRUE(GSCapture::BeginCapture(60.0f, {64, 64}, 1.0f, clip));
        for (int f = 0; f < 10; ++f) EXPECT_TRUE(queue_picture(picture, 64, 64));
        GSCapture::EndCapture();
        EXPECT_FALSE(GSCapture::SPU2CaptureActive());
        EXPECT_EQ(probe(clip, "a:0", "sample_rate,channels"), "sample_rate=48000\nchannels=2\n") << clip;
    }
    stop = true;
    sound.join();
}

} // namespace
