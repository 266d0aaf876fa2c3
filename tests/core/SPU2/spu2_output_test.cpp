// The output glue: the mixer's frames reach the audio stream in 64-frame chunks with the volume, mute and
// fallback of the settings.
#include "tests/core/SPU2/spu2_core_fixture.h"
#include "tests/core/SPU2/spu2_test_host.h"

#include "core/audio/AudioStream.h"

#include <cmath>
#include <cstdlib>

namespace spu2_core_test {
namespace {

// The stream the glue writes to, drained by the test as a device's thread would.
class DrainedStream final : public AudioStream {
public:
    // No device is opened, so frames stay in the buffer until a test reads them. That is what lets
    // the tests count buffered frames exactly.
    DrainedStream(u32 rate, const AudioStreamParameters& p, bool stretch) : AudioStream(rate, p) {
        BaseInitialize(CubebCopy(Mode()), stretch);
    }
};

class Spu2OutputGlue : public Spu2Core {
protected:
    // Installs the test's stream under the SDL backend and picks that backend before a test calls
    // CreateStream. The 500 ms buffer is 24,000 frames at 48 kHz, well above the 5,440 frames the
    // longest run here leaves unread. With SyncMode 0 the stretcher stays off, so samples can be
    // compared exactly.
    void SetUp() override {
        Spu2Core::SetUp();
        AudioStream::InstallSdlBackend([](u32 rate, const AudioStreamParameters& p, bool stretch, Error*) {
            return std::unique_ptr<AudioStream>(std::make_unique<DrainedStream>(rate, p, stretch));
        });
        EmuConfig.SPU2.Backend = static_cast<u8>(AudioBackend::SDL);
        EmuConfig.SPU2.SyncMode = 0;
        EmuConfig.SPU2.StreamParameters.buffer_ms = 500;
        g_spu2_reported_errors.clear();
    }
    void TearDown() override {
        Spu2Core::TearDown();
        AudioStream::InstallSdlBackend(nullptr);
    }

    // Voice 0 of core 0 plays a 1 kHz sine (48 samples a period, 12 blocks of 28) at full level.
    void playSine() {
        // 12 blocks of 28 samples are 336, exactly 7 periods of 48, so the jump from the last
        // block to the first lands on the same phase and adds no click.
        for (u32 b = 0; b < 12; ++b) {
            const u32 at = 0x10000 + 8 * b;
            // Each block is 8 words, a header and 7 words of samples. The header's high byte holds
            // the loop flags: 4 marks the loop start on the first block, 3 ends and repeats on the
            // last. Its low byte stays 0, so the nibbles are decoded without a prediction filter.
            poke(at, static_cast<int16_t>((b == 0 ? 0x0400 : 0) | (b == 11 ? 0x0300 : 0)));
            for (u32 w = 1; w < 8; ++w) {
                u16 word = 0;
                for (u32 n = 0; n < 4; ++n) {
                    // Index of the sample in the whole tone, four to a word with the earliest in
                    // the low bits. For b = 1, w = 2, n = 3 it is 28 + 4 + 3 = 35. At k = 36 the
                    // sine is -1, so the nibble is -7, stored as 9.
                    const u32 k = 28 * b + 4 * (w - 1) + n;
                    const int nibble = static_cast<int>(std::lround(7.0 * std::sin(2.0 * M_PI * k / 48.0)));
                    word |= static_cast<u16>((nibble & 0xF) << (4 * n));
                }
                poke(at + w, static_cast<int16_t>(word));
            }
        }
        // The start address 0x10000 is split into a high half of 1 and a low half of 0.
        write(voiceAddrReg(0, 0, 0x0), 0x0001);
        write(voiceAddrReg(0, 0, 0x2), 0x0000);
        // Pitch 0x1000 steps one source sample per output sample, so 48 samples a period give 1
        // kHz at 48 kHz.
        write(voiceReg(0, 0, 0x4), 0x1000);
        write(voiceReg(0, 0, 0x6), 0x000F);
        write(voiceReg(0, 0, 0x8), 0x0000);
        // 0x3FFF is the largest positive fixed volume; one more, 0x4000, would turn into -32768.
        write(voiceReg(0, 0, 0x0), 0x3FFF);
        write(voiceReg(0, 0, 0x2), 0x3FFF);
        write(0x760, 0x3FFF);
        write(0x762, 0x3FFF);
        write(0x788, 0x3FFF);
        write(0x78A, 0x3FFF);
        write(kCore1 + kMmix, 0x0FFC); // core 0's output through core 1's external input
        // Key-on comes last, so the voice starts with its address, pitch, envelope and volumes
        // already in place.
        write(kKon0, 1);
    }
    // Frames are interleaved stereo, so the buffer needs two floats for each. Reading consumes
    // them: a second call continues where the first stopped.
    std::vector<float> played(u32 frames) {
        std::vector<float> out(2 * size_t{frames});
        Spu2Output::Stream()->ReadFrames(out.data(), frames);
        return out;
    }
};

TEST_F(Spu2OutputGlue, ASineReachesTheStreamScaledByVolumeAndMute) {
    struct Case {
        u32 volume;
        bool mute;
        float scale;
    };
    // Full volume must come first, since its output is the reference the other two cases are
    // scaled from.
    const Case cases[] = {{100, false, 1.0f}, {50, false, 0.5f}, {100, true, 0.0f}};
    std::vector<float> full;
    for (const Case& c : cases) {
        // Every case starts from a fresh core so that the runs match sample for sample. The
        // framework also calls SetUp and TearDown around the test, so both must tolerate being
        // called twice in a row.
        SetUp();
        Spu2Output::CreateStream();
        ASSERT_TRUE(Spu2Output::Stream());
        Spu2Output::SetVolume(c.volume);
        if (c.mute) EXPECT_TRUE(Spu2Output::SetMuted(true));
        playSine();
        // At 768 cycles a sample this makes 4,800 frames, or 75 chunks of 64 with no partial chunk
        // left over.
        runTo(iopRegs.cycle + 768 * 4800);
        EXPECT_EQ(Spu2Output::Stream()->GetBufferedFrames(), 4800u) << "whole chunks of the 4,800 frames made";
        const std::vector<float> out = played(4800);
        if (full.empty()) {
            full = out;
            // A 1 kHz tone through the DC blocker: about two crossings every 48 frames, near full scale.
            u32 crossings = 0;
            float peak = 0;
            // The first half is skipped to let the attack and the DC blocker settle. The remaining
            // 2,400 frames hold 50 periods, hence about 100 crossings. Only the left channel is
            // looked at, and f + 1 keeps the next frame inside the buffer.
            for (u32 f = 2400; f + 1 < 4800; ++f) {
                if ((out[2 * f] < 0) != (out[2 * f + 2] < 0)) ++crossings;
                peak = std::max(peak, std::fabs(out[2 * f]));
            }
            EXPECT_NEAR(crossings, 100, 4);
            EXPECT_GT(peak, 0.3f);
        } else {
            // Exact equality works because scaling a float by 0.5 or 0 loses no precision at these
            // levels.
            for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], full[i] * c.scale) << i;
        }
        TearDown();
    }
}

// A capture with audio takes the very chunks the stream gets, and only while it runs.
TEST_F(Spu2OutputGlue, ARunningCaptureTakesTheSameChunksAsTheStream) {
    // Static, so the lambdas below can reach them without capturing; both are therefore set afresh
    // before the sink is installed.
    static std::vector<float> captured;
    static bool capturing;
    captured.clear();
    capturing = true;
    Spu2Output::InstallCaptureSink({[] { return capturing; },
                                    [](const float* f) { captured.insert(captured.end(), f, f + 128); }});
    Spu2Output::CreateStream();
    playSine();
    runTo(iopRegs.cycle + 768 * 4800);
    // The next 640 frames, 10 chunks, still go to the stream but must not reach the capture. The
    // stream's oldest 4,800 frames are then the captured ones.
    capturing = false;
    runTo(iopRegs.cycle + 768 * 640);
    Spu2Output::InstallCaptureSink({});
    ASSERT_EQ(captured.size(), 2u * 4800);
    EXPECT_EQ(played(4800), captured);
    EXPECT_EQ(Spu2Output::SampleRate(), 48000u);
    SPU2Reset(true);
    EXPECT_EQ(Spu2Output::SampleRate(), 44100u) << "the PS1's rate for the capture's encoder";
    SPU2Reset(false);
}

TEST_F(Spu2OutputGlue, UnmutingIsRefusedWhileTheSettingsSayMuted) {
    // Set before CreateStream, so the stream has to start out muted from the settings alone.
    EmuConfig.SPU2.OutputMuted = true;
    Spu2Output::CreateStream();
    EXPECT_TRUE(Spu2Output::IsMuted());
    EXPECT_EQ(Spu2Output::GetVolume(), 0u);
    EXPECT_FALSE(Spu2Output::SetMuted(false));
    EXPECT_TRUE(Spu2Output::IsMuted());
}

TEST_F(Spu2OutputGlue, ChangingOnlyTheStretchChoiceKeepsTheStream) {
    Spu2Output::CreateStream();
    const AudioStream* before = Spu2Output::Stream();
    const ZamrixConfig old = EmuConfig;
    EmuConfig.SPU2.SyncMode = 1;
    Spu2Output::CheckForConfigChanges(old);
    EXPECT_EQ(Spu2Output::Stream(), before);
    EXPECT_TRUE(Spu2Output::Stream()->IsStretchEnabled());
    // A new snapshot, so the second comparison sees the buffer length as the sole difference. The
    // stream is fetched again afterwards because the test makes no assumption that the old pointer
    // survives this change.
    const ZamrixConfig stretched = EmuConfig;
    EmuConfig.SPU2.StreamParameters.buffer_ms = 80;
    Spu2Output::CheckForConfigChanges(stretched);
    EXPECT_EQ(Spu2Output::Stream()->GetTargetBufferSize(), AudioStream::GetBufferSizeForMS(48000, 80));
}

TEST_F(Spu2OutputGlue, PsxModeRunsTheStreamAt44100) {
    Spu2Output::CreateStream();
    SPU2Reset(true);
    EXPECT_EQ(Spu2Output::Stream()->GetSampleRate(), 44100u);
    SPU2Reset(false);
    EXPECT_EQ(Spu2Output::Stream()->GetSampleRate(), 48000u);
}

// With no sound server to reach, cubeb gives way to the null stream after one report.
TEST_F(Spu2OutputGlue, CubebWithoutASoundServerFallsBackToTheNullStream) {
    // Must be set before the stream is created, as the PulseAudio client looks up its server when
    // it connects.
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
    EmuConfig.SPU2.Backend = static_cast<u8>(AudioBackend::Cubeb);
    EmuConfig.SPU2.DriverName = "pulse";
    Spu2Output::CreateStream();
    unsetenv("PULSE_SERVER");
    ASSERT_TRUE(Spu2Output::Stream());
    EXPECT_EQ(Spu2Output::Stream()->GetSampleRate(), 48000u);
    ASSERT_LE(g_spu2_reported_errors.size(), 1u);
    if (g_spu2_reported_errors.empty()) GTEST_SKIP() << "a cubeb back end opened a device here";
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the backend's own error text free.
    EXPECT_EQ(g_spu2_reported_errors[0].rfind("Error: Failed to create or configure audio stream, falling back to null "
                                              "output. The error was:\n",
                                              0),
              0u)
        << g_spu2_reported_errors[0];
}

} // namespace
} // namespace spu2_core_test
