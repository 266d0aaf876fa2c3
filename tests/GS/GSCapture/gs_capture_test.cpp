// Captures through Debian's FFmpeg, checked with ffprobe: synthetic frames and a tone into an MP4, the
// tone alone into a WAV through the resampler, and the start's sizes, time bases and refusals.
#include "GS/GSCapture/GSCapture.h"

#include "common/Config.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;

// Feeds the frames and as much of a 440 Hz tone as each frame lasts.
void feed(int frames, int width, int height, bool video) {
    std::vector<u32> picture(static_cast<size_t>(width) * height);
    float packet[GSCapture::kAudioPacketFrames * 2];
    long long sample = 0;
    for (int f = 0; f < frames; ++f) {
        if (video) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    picture[static_cast<size_t>(y) * width + x] = 0xFF000000u | ((x + 4 * f) & 255) | ((y & 255) << 8);
            EXPECT_TRUE(GSCapture::QueueVideoFrame({static_cast<u32>(width), static_cast<u32>(height),
                                                    static_cast<u32>(width) * 4,
                                                    reinterpret_cast<const u8*>(picture.data())}));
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
    const u32 pixel = 0;
    EXPECT_FALSE(GSCapture::QueueVideoFrame({1, 1, 4, reinterpret_cast<const u8*>(&pixel)}));
}

} // namespace
