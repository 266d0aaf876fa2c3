// The frame queue, the WAV recording and the audio device through SDL's disk driver.
#include "host/devices/audio/audio_frame_queue.h"
#include "host/devices/audio/host_audio_output.h"
#include "host/devices/audio/wav_writer.h"
#include "host/game/audio_pacing.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qor_host::AudioFrameQueue;
using qor_host::AudioOutputConfig;
using qor_host::HostAudioOutput;
using qor_host::WavWriter;

fs::path fresh_dir(const std::string& name) { return fresh_test_dir(name); }

// Frames numbered from first: left = n, right = -n.
std::vector<float> numbered(uint32_t count, uint32_t first = 0) {
    // Two floats per frame, left and right interleaved. A float holds whole numbers exactly up to
    // 2^24, far above the counts used here, so the tests may compare with EXPECT_EQ.
    std::vector<float> f(size_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        f[2 * i] = float(first + i);
        f[2 * i + 1] = -float(first + i);
    }
    return f;
}

// With room for 48000 frames, 40000 queued plus 10000 submitted are 2000 too many, so frames 0 to
// 1999 go and number 2000 is the oldest left. A single submission of 60000 is larger than the
// whole queue and loses its own first 12000.
TEST(AudioFrameQueue, TheOldestFramesGiveWay) {
    struct Case {
        uint32_t queued, submitted;
        uint64_t dropped;
        uint32_t pending;
        float first_left; // the oldest frame left
    } cases[] = {
        {0, 60000, 12000, 48000, 12000.0f},  // only the last second stays
        {40000, 10000, 2000, 48000, 2000.0f}, // the 2000 oldest go
        {0, 48000, 0, 48000, 0.0f},
        {47000, 1000, 0, 48000, 0.0f},
    };
    for (const Case& c : cases) {
        AudioFrameQueue q(48000);
        const std::vector<float> a = numbered(c.queued);
        // With `queued` at 0 this passes an empty vector, so put has to accept a count of zero.
        q.put(a.data(), c.queued);
        // Numbering goes on where the first block ended. A frame's value is therefore its position
        // in everything submitted, and the oldest value left equals the number dropped.
        const std::vector<float> b = numbered(c.submitted, c.queued);
        q.put(b.data(), c.submitted);
        EXPECT_EQ(q.dropped(), c.dropped) << c.queued << "+" << c.submitted;
        EXPECT_EQ(q.pending(), c.pending);
        float out[2];
        ASSERT_EQ(q.take(out, 1), 1u);
        EXPECT_EQ(out[0], c.first_left);
        // The negated right channel shows that whole frames were dropped; a shift by one float
        // would swap the channels.
        EXPECT_EQ(out[1], -c.first_left);
    }
}

TEST(AudioFrameQueue, FramesComeOutInOrderAcrossTheWrap) {
    // 700 does not divide evenly into 1000, so the blocks meet the end of the storage at different
    // places: the second runs from 700 to 1400 and wraps after 300 frames. Ten rounds pass 7000
    // frames through.
    AudioFrameQueue q(1000);
    std::vector<float> out(2 * 700);
    uint32_t next_in = 0, next_out = 0;
    for (int round = 0; round < 10; ++round) {
        const std::vector<float> in = numbered(700, next_in);
        ASSERT_EQ(q.put(in.data(), 700), 700u);
        next_in += 700;
        ASSERT_EQ(q.take(out.data(), 700), 700u);
        for (uint32_t i = 0; i < 700; ++i) ASSERT_EQ(out[2 * i], float(next_out + i));
        next_out += 700;
    }
    // Taking from an empty queue returns 0 instead of waiting or filling up with silence.
    EXPECT_EQ(q.take(out.data(), 10), 0u);
}

// Reads whatever has reached the file so far, also while a writer still has it open. A file that
// cannot be opened gives an empty string, which the size checks then catch.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
uint32_t le32(const std::string& b, size_t at) {
    // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
    // otherwise fill the upper bits with ones. Putting the value together by shifts makes it
    // independent of the machine's byte order.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
int16_t le16(const std::string& b, size_t at) {
    // The result is signed so that samples of the right channel read back as negative numbers.
    return int16_t(uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8));
}

// The scale is 32767 on both sides, so -1.0 gives -32767 and anything lower is clamped to that as
// well. 0.5 gives 16383.5 and must round to 16384, where cutting off would give 16383. NaN becomes
// silence.
TEST(WavWriter, SamplesAreClampedAndScaled) {
    struct Case {
        float in;
        int16_t out;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {1.5f, 32767}, {-1.0f, -32767}, {-7.0f, -32767},
                 {0.5f, 16384}, {0.0f, 0}, {1.0f / 32767.0f, 1}};
    for (const Case& c : cases) EXPECT_EQ(qor_host::wav_sample(c.in), c.out) << c.in;
}

TEST(WavWriter, TheHeaderIsRightAfterEveryBlock) {
    // The folder "deeper" does not exist yet; open has to create it.
    const fs::path wav = fresh_dir("header") / "deeper" / "out.wav";
    WavWriter w;
    std::string error;
    ASSERT_TRUE(w.open(wav, error)) << error;
    // The refused second open must leave the first recording alone, since the blocks below still
    // go into it.
    EXPECT_FALSE(w.open(wav, error));
    EXPECT_EQ(error, "a WAV is already open");
    const std::vector<float> block = numbered(1000);
    for (uint32_t blocks = 1; blocks <= 3; ++blocks) {
        std::vector<float> scaled(block.size());
        // Brings the numbers 0 to 999 below 0.5 in size, so that no sample is clamped and each
        // frame keeps its own value.
        for (size_t i = 0; i < block.size(); ++i) scaled[i] = block[i] / 2000.0f;
        w.write(scaled.data(), 1000);
        // Reading before close shows that each write also updates the header and gets it to the
        // file. A recording cut short by a crash can then still be played.
        const std::string b = file_bytes(wav); // not closed yet
        // A block is 1000 frames of two 16-bit samples, 4000 bytes, after a header of 44 bytes.
        ASSERT_EQ(b.size(), 44 + blocks * 4000u);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the data.
        EXPECT_EQ(le32(b, 4), 36 + blocks * 4000u);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(b, 24), 48000u);
        // Bytes per second: 48000 frames of 4 bytes.
        EXPECT_EQ(le32(b, 28), 192000u);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(le32(b, 40), blocks * 4000u);
        // The last frame of the first block starts at 44 + 4 * 999 = 4040, with the right sample 2
        // bytes later. Finding it unchanged in every round shows that header updates do not write
        // over the data.
        EXPECT_EQ(le16(b, 44 + 4 * 999), qor_host::wav_sample(999 / 2000.0f));
        EXPECT_EQ(le16(b, 44 + 4 * 999 + 2), qor_host::wav_sample(-999 / 2000.0f));
    }
    w.close();
    // Closing twice is allowed; the second call has nothing left to do.
    w.close();
    EXPECT_FALSE(w.is_open());
}

// The size limit is tested before each block: the block that crosses it is written whole, later ones not at
// all, with one line; the header still counts what the file holds.
TEST(WavWriter, TheSizeLimitStopsTheRecordingAfterTheBlockThatCrossesIt) {
    const fs::path wav = fresh_dir("limit") / "out.wav";
    const std::vector<float> block = numbered(1000);
    struct Case {
        uint64_t limit;
        // With a limit of 4001, the first block brings the data to 4000, which is still below, so
        // a second goes in and makes 8000; the third is refused. With 8000 the test before the
        // third block finds the limit exactly reached, and two blocks stay.
        uint32_t blocks_kept;
    } cases[] = {{4000, 1}, {4001, 2}, {8000, 2}, {8004, 3}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        WavWriter w(c.limit);
        std::string error;
        ASSERT_TRUE(w.open(wav, error)) << error;
        testing::internal::CaptureStderr();
        // Four blocks are one more than the largest case keeps, so each case refuses at least one
        // and prints the line. With a limit of 4000 three blocks are refused, and the exact
        // comparison below still allows just one line.
        for (int i = 0; i < 4; ++i) w.write(block.data(), 1000);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.frames_written(), c.blocks_kept * 1000u);
        // Reaching the limit is a normal end of the recording and does not count as a write
        // failure.
        EXPECT_FALSE(w.failed());
        EXPECT_EQ(said, "[qor-spu2] the WAV " + wav.string() + " reached its 2 GiB size limit; the rest is not written\n");
        w.close();
        const std::string b = file_bytes(wav);
        ASSERT_EQ(b.size(), 44 + c.blocks_kept * 4000u);
        EXPECT_EQ(le32(b, 4), 36 + c.blocks_kept * 4000u);
        EXPECT_EQ(le32(b, 40), c.blocks_kept * 4000u);
    }
    EXPECT_EQ(WavWriter::kDataLimitBytes, 0x7FFF0000u) << "the largest data size whose header fits in 32 bits";
}

TEST(WavWriter, AFileThatCannotTakeTheHeaderIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    WavWriter w;
    std::string error;
    // /dev/full can be opened, but each write to it fails for lack of space. Open can only notice
    // this if it pushes the header out before it returns.
    EXPECT_FALSE(w.open("/dev/full", error));
    EXPECT_EQ(error, "cannot write the WAV header of /dev/full");
    // A failed open leaves the writer closed, so the same object can be used for the next
    // attempts.
    EXPECT_FALSE(w.is_open());
    const fs::path inside_a_file = fresh_dir("blocked") / "file";
    // The temporary stream closes at the end of the statement and leaves a plain file behind. A
    // path that uses this file as a folder can neither be created nor opened.
    std::ofstream(inside_a_file) << "x";
    EXPECT_FALSE(w.open(inside_a_file / "out.wav", error));
    EXPECT_EQ(error, "cannot create the WAV " + (inside_a_file / "out.wav").string());
    // A pipe is refused before the open, which would wait for a reader that never comes.
    const fs::path pipe = fresh_dir("pipe") / "out.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(w.open(pipe, error));
    EXPECT_EQ(error, "the WAV " + pipe.string() + " is not a regular file");
    EXPECT_FALSE(w.is_open());
}

// Returns what the command writes to stdout; stderr is included only if the command redirects it.
// If the shell cannot be started, the result is empty and the caller's comparison fails.
std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}
bool have_tool(const char* name) {
    // The shell's "command -v" ends with status 0 only when it finds the name, and its output is
    // thrown away.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// One second of a 440 Hz tone in blocks as the main loop pulls them; sox reads the result.
TEST(HostAudioOutput, TheWavOfAToneIsWhatSoxExpects) {
    if (!have_tool("soxi") || !have_tool("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    const fs::path wav = fresh_dir("tone") / "out.wav";
    {
        HostAudioOutput out;
        AudioOutputConfig config;
        config.wav_path = wav;
        std::string error;
        ASSERT_TRUE(out.open(config, error)) << error;
        std::vector<float> block(2048);
        for (uint32_t done = 0; done < 48000;) {
            // 48000 is not a multiple of 1024: after 46 full blocks, 896 frames are left for the
            // last one.
            const uint32_t n = std::min(1024u, 48000 - done);
            // The phase is computed from the position in the whole tone, done + i, so the wave
            // runs on without a jump between blocks. A jump would disturb the frequency that sox
            // estimates.
            for (uint32_t i = 0; i < n; ++i)
                block[2 * i] = block[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 440.0 * (done + i) / 48000.0));
            out.submit(block.data(), n);
            done += n;
        }
        EXPECT_EQ(out.frames_submitted(), 48000u);
        // Only a WAV path was configured, so no device stream may exist, yet the frames are
        // counted and recorded.
        EXPECT_FALSE(out.has_stream());
        // Stopping, and then leaving the block, finishes the file before sox reads it.
        out.stop();
    }
    // Quoted for the shell, which would otherwise split a path with spaces.
    const std::string q = "'" + wav.string() + "'";
    EXPECT_EQ(command_output("soxi -r " + q), "48000\n");
    EXPECT_EQ(command_output("soxi -c " + q), "2\n");
    EXPECT_EQ(command_output("soxi -b " + q), "16\n");
    // soxi counts samples per channel here, so one second gives 48000 and not 96000.
    EXPECT_EQ(command_output("soxi -s " + q), "48000\n");
    // The stat effect prints to stderr, hence the redirection. "-n" discards the audio output, and
    // "remix 1" looks at the left channel alone.
    const std::string stat = command_output("sox " + q + " -n remix 1 stat 2>&1");
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    // 18 is the length of the label searched for above; strtod skips the blanks after it. The
    // estimate is rough, so 5 Hz either way are accepted.
    const double hz = std::strtod(stat.c_str() + at + 18, nullptr);
    EXPECT_NEAR(hz, 440.0, 5.0) << stat;
}

// Selects SDL's disk driver, which writes the played audio to a file, so these tests run without
// sound hardware. The variables must be set before the output is opened, because SDL reads them
// when it sets up audio. TearDown removes them so that other tests get the normal driver choice.
class DiskAudio : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_ / "device.raw").string().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    fs::path dir_;
};

TEST_F(DiskAudio, TheDeviceStartsAfterThePrebufferAndReceivesTheFrames) {
    HostAudioOutput out;
    AudioOutputConfig config;
    config.device = true;
    config.prebuffer = 2880; // the pacing's 100 ms target
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(out.open(config, error)) << error;
    const std::string opened = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.has_stream()) << opened;
    EXPECT_NE(opened.find("[qor] audio device: format=0x8120 channels=2 rate=48000"), std::string::npos) << opened;
    // 2880 frames at 48000 per second are 60 ms.
    EXPECT_NE(opened.find("; prebuffer 60 ms\n"), std::string::npos) << opened;

    const std::vector<float> block = numbered(1024);
    out.submit(block.data(), 1024);
    // 2048 frames are in by now, still fewer than the 2880 of the prebuffer, so the device has to
    // stay paused.
    out.submit(block.data(), 1024);
    EXPECT_FALSE(out.playing());
    out.submit(block.data(), 1024); // 3072 >= 2880
    EXPECT_TRUE(out.playing());
    EXPECT_EQ(out.frames_dropped(), 0u);
    // The disk driver writes what it plays; wait for it without measuring time.
    const fs::path raw = dir_ / "device.raw";
    // 2000 rounds of 5 ms limit the wait to about 10 seconds. The file may exist before anything
    // is written to it, so its size is checked too.
    for (int i = 0; i < 2000 && (!fs::exists(raw) || fs::file_size(raw) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(raw));
    EXPECT_GT(fs::file_size(raw), 0u);
    out.stop();
    EXPECT_FALSE(out.has_stream());
}

TEST_F(DiskAudio, OverflowCountsTheDroppedFrames) {
    HostAudioOutput out;
    AudioOutputConfig config;
    config.device = true;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(out.open(config, error)) << error;
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.has_stream());
    const std::vector<float> big = numbered(60000);
    out.submit(big.data(), 60000);
    // The submission is 12000 frames above the 48000 the queue can hold. They count as dropped,
    // but frames_submitted still includes them.
    EXPECT_EQ(out.frames_dropped(), 12000u);
    EXPECT_EQ(out.frames_submitted(), 60000u);
    EXPECT_LE(out.stream_queued_frames(), 12000u + 512u);
    // How many frames have moved on to the stream is not fixed, so the expected values are worked
    // out from what is pending now. Discarding can remove no more than that, and it adds to the
    // same dropped counter as an overflow.
    const uint32_t pending = out.queue_pending_frames();
    EXPECT_EQ(out.discard(1000), std::min(1000u, pending));
    EXPECT_EQ(out.frames_dropped(), 12000u + std::min(1000u, pending));
}

// The disk driver plays in real time: wait for the device to run dry, without measuring time.
bool wait_until_drained(HostAudioOutput& out) {
    // 4000 rounds of 5 ms end the wait after about 20 seconds; false tells the caller that the
    // device never ran dry.
    for (int i = 0; i < 4000; ++i) {
        if (out.stream_queued_frames() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(DiskAudio, AnEmptyStreamWhilePlayingIsAnUnderrunUntilThePrebufferIsBackAgain) {
    HostAudioOutput out;
    AudioOutputConfig config;
    config.device = true;
    // Exactly two blocks of 1024, so the second submit starts the device.
    config.prebuffer = 2048;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(out.open(config, error)) << error;
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.has_stream());
    const std::vector<float> block = numbered(1024);
    out.submit(block.data(), 1024);
    out.submit(block.data(), 1024);
    ASSERT_TRUE(out.playing());
    ASSERT_TRUE(wait_until_drained(out)) << "the disk driver did not play the frames";
    EXPECT_EQ(out.underruns(), 0u) << "an underrun is seen by the next feed";
    // Less than one frame (here none) in the stream while playing: one underrun, paused.
    out.submit(block.data(), 1);
    EXPECT_EQ(out.underruns(), 1u);
    EXPECT_FALSE(out.playing());
    // The single frame from before is still held, which makes 1025 of the 2048 needed.
    out.submit(block.data(), 1024);
    EXPECT_FALSE(out.playing()) << "1025 frames are below the prebuffer";
    EXPECT_EQ(out.underruns(), 1u) << "a paused device counts no more underruns";
    // 2049 frames are now waiting, so playing starts again; an underrun demands the full
    // prebuffer, just like the first start.
    out.submit(block.data(), 1024);
    EXPECT_TRUE(out.playing());
    out.stop();
}

// The rate pacing over the real output: a backlog past 400 ms leaves the queue, and the ratio is bent.
TEST_F(DiskAudio, ThePacingStepTrimsTheQueueAndBendsTheRate) {
    HostAudioOutput out;
    AudioOutputConfig config;
    config.device = true;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(out.open(config, error)) << error;
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.has_stream());
    // 30000 frames are 625 ms, above the 400 ms limit of 19200 frames but below the queue's 48000,
    // so submit itself drops nothing.
    const std::vector<float> big = numbered(30000);
    out.submit(big.data(), 30000);
    // Read before the step runs, since this is exactly the amount the step is expected to drop.
    const uint32_t pending = out.queue_pending_frames();
    ASSERT_GT(pending, 0u);
    qor_host::OutputAudioLevel level(out);
    EXPECT_GT(level.queued_frames(), 19200u);
    // The last argument is the target level: 4800 frames, or 100 ms. The result is a function to
    // call for each step, and it is empty when pacing is switched off, as the "0" case below
    // shows.
    const auto step = qor_host::audio_pacing_step(level, "rate", 4800);
    ASSERT_TRUE(step);
    step();
    EXPECT_EQ(out.queue_pending_frames(), 0u) << "only the queue is trimmed; the stream keeps its frames";
    EXPECT_EQ(out.frames_dropped(), pending);
    // A ratio of 1.005 is a change of half a percent, which works off the remaining excess
    // gradually instead of cutting more audio.
    EXPECT_DOUBLE_EQ(out.ratio(), 1.005) << "the stream still holds more than the target";
    EXPECT_FALSE(qor_host::audio_pacing_step(level, "0", 4800)) << "pacing off";
    out.stop();
}

TEST(HostAudioOutput, StatisticsOnlyWithTheLogSwitch) {
    HostAudioOutput out;
    std::string error;
    // With the default configuration there is neither a device nor a WAV, and opening still
    // succeeds.
    ASSERT_TRUE(out.open(AudioOutputConfig{}, error));
    ::unsetenv("QOR_AUDIO_LOG");
    testing::internal::CaptureStderr();
    // The switch changes twice after open, so log_stats has to look at the environment when it is
    // called.
    out.log_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ::setenv("QOR_AUDIO_LOG", "1", 1);
    const std::vector<float> block = numbered(4800);
    // 4800 frames at 48000 per second are the 0.10 s in the line below; they are counted although
    // no device takes them.
    out.submit(block.data(), 4800);
    testing::internal::CaptureStderr();
    out.log_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor-spu2] audio: 4800 frames (0.10 s), device closed, 0 frame(s) dropped by the queue\n");
    ::unsetenv("QOR_AUDIO_LOG");
}

} // namespace
