// A game's sound, the whole road: our EE program loads our sound driver on the IOP and calls its RPC server
// through sceSifCallRpc; the driver, run by the IOP emulation, moves the ADPCM blocks of a VAG (our encoder's,
// from a sox tone) into sound memory by DMA and keys a voice on through the SPU2 registers at the VAG rate's
// pitch; the SPU2 library mixes it; qor --wav and the audio device (SDL's disk driver) carry it. The tone is
// measured in both, with the IOP run inline and on its own thread.
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr double kToneHz = SOUND_ROAD_TONE_HZ;     // the tone sox made
constexpr uint32_t kSampleRate = SOUND_ROAD_RATE;  // its rate, in the VAG's header
// The program asks for the pitch of the VAG's rate: 4096 plays a sample per 48 kHz output frame.
constexpr uint32_t kPitch = (kSampleRate * 4096 + 24000) / 48000;
constexpr double kExpectedHz = kToneHz * (48000.0 * kPitch / 4096) / kSampleRate;
// One step of the pitch register moves the tone by kExpectedHz / kPitch (0.23 Hz): both are held to less than
// half of that. The device's frames go through SDL's stream at the ratio 1 (the waiting pacing bends none).
constexpr double kToleranceHz = 0.1;

std::vector<float> channel(const std::vector<int16_t>& interleaved, int which) {
    std::vector<float> out(interleaved.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(interleaved[2 * i + size_t(which)]) / 32768.0f;
    return out;
}

// The share of the power of s[from, to) that a sine at `hz` holds, and that sine's amplitude.
std::pair<double, double> tone_share(const std::vector<float>& s, size_t from, size_t to, double hz) {
    std::complex<double> sum;
    double power = 0;
    for (size_t i = from; i < to; ++i) {
        sum += double(s[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / 48000);
        power += double(s[i]) * s[i];
    }
    const double n = double(to - from), amplitude = 2 * std::abs(sum) / n;
    return {amplitude * amplitude / 2 / (power / n), amplitude};
}

// The first and last frames louder than `level`.
std::pair<size_t, size_t> loud_span(const std::vector<float>& s, float level) {
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > level) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first, last};
}

TEST(SoundRoadSample, FfmpegDecodesOurVagToTheTone) {
    const std::string probe = qor_test::run_output(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 " +
        qor_test::quoted(SOUND_ROAD_VAG));
    EXPECT_EQ(probe, "codec_name=adpcm_psx\nsample_rate=" + std::to_string(kSampleRate) + "\nchannels=1\n");
    const std::string raw =
        qor_test::run_output("ffmpeg -v error -i " + qor_test::quoted(SOUND_ROAD_VAG) + " -f s16le -ac 1 -");
    std::vector<int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    // The sample once through and its loop: twice 14 periods of 50 samples.
    ASSERT_EQ(pcm.size(), 1400u) << raw.substr(0, 200);
    std::vector<float> s(pcm.size());
    for (size_t i = 0; i < s.size(); ++i) s[i] = float(pcm[i]) / 32768.0f;
    const qor_test::TonePitch p = qor_test::measure_pitch(s, 0, s.size(), kSampleRate);
    EXPECT_EQ(p.periods, 26u);
    EXPECT_NEAR(p.span_hz, kToneHz, 0.1);
    int16_t peak = 0;
    for (int16_t v : pcm) peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    EXPECT_NEAR(peak, 16384, 800) << "sox's tone at half scale";
}

class SoundRoadThroughQor : public ::testing::TestWithParam<bool> {};

TEST_P(SoundRoadThroughQor, TheDriversVoiceIsTheSamplesToneAtItsPitch) {
    const bool iopThread = GetParam();
    const fs::path dir = fresh_test_dir(iopThread ? "e2e-sound-road-thread" : "e2e-sound-road");
    // The program's folder is host0:, which holds the driver it loads.
    fs::create_directories(dir / "MODULES");
    fs::copy_file(SOUND_SERVER_IRX, dir / "MODULES" / "SOUND_SERVER.IRX");
    const fs::path elf = dir / "sound_road_demo.elf";
    fs::copy_file(SOUND_ROAD_DEMO_ELF, elf);
    const fs::path wav_path = dir / "out.wav", device_path = dir / "device.raw";
    // The run ends at a fixed vblank: 150 vblanks are 120,000 frames.
    write_file(dir / "script.txt", "150 quit\n");
    const Ended e =
        Process({QOR_BIN, "--game-module", SOUND_ROAD_DEMO_MODULE, "--headless", "--input-script",
                 (dir / "script.txt").string(), "--spu2-dir", SPU2_LIBRARY_DIR, "--wav", wav_path.string(),
                 elf.string()},
                {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                 std::string("QOR_IOP_THREAD=") + (iopThread ? "1" : "0"), "QOR_AUDIO_DEVICE=1",
                 // The game waits for the device, so it is handed every frame.
                 "QOR_AUDIO_PACING=wait", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + device_path.string()})
            .wait(120);
    ASSERT_EQ(e.code, 0) << e.out;
    char pitch_line[64];
    std::snprintf(pitch_line, sizeof pitch_line, "play: 1, pitch 0x%x\n", kPitch);
    for (const std::string& line :
         {std::string("load sound_server ok\n"), std::string("sound_server: serving 0x5d000001\n"),
          std::string("bind 0x5d000001: ok\n"), "upload: 50 blocks at " + std::to_string(kSampleRate) + " Hz\n",
          std::string("upload done\n"), std::string(pitch_line), std::string("stop: 1\n")})
        EXPECT_NE(e.out.find(line), std::string::npos) << line << e.out;

    qor_test::Wav w;
    ASSERT_TRUE(qor_test::read_wav(qor_test::read_file(wav_path), w)) << e.out;
    ASSERT_EQ(w.rate, 48000u);
    ASSERT_EQ(w.channels, 2u);
    ASSERT_EQ(w.bits, 16u);
    const std::vector<float> left = channel(w.samples, 0), right = channel(w.samples, 1);
    EXPECT_NEAR(double(left.size()), 120000.0, 4800.0);
    EXPECT_EQ(left, right) << "the voice is centred";
    // From the key-on to the key-off, a second (60 vblanks) later.
    const auto [first, last] = loud_span(left, 0.25f);
    ASSERT_LT(first, left.size()) << "the WAV holds no tone\n" << e.out;
    EXPECT_NEAR(double(last + 1 - first) / 48000, 60 / 59.94, 0.02) << first << " to " << last;
    const size_t from = first + 4800, to = last - 4800;
    const qor_test::TonePitch wav_pitch = qor_test::measure_pitch(left, from, to, 48000);
    EXPECT_NEAR(wav_pitch.span_hz, kExpectedHz, kToleranceHz) << wav_pitch.periods << " periods";
    EXPECT_NEAR(wav_pitch.median_hz, kExpectedHz, kToleranceHz);
    // A sine, as sox made it: nearly all the power is at the tone, at about the sample's half scale.
    const auto [share, amplitude] = tone_share(left, from, to, kExpectedHz);
    EXPECT_GT(share, 0.99);
    EXPECT_NEAR(amplitude, 0.5, 0.05);
    std::printf("WAV: %.3f Hz over %zu periods (median period %.3f Hz), expected %.3f Hz at pitch 0x%x; "
                "tone share %.4f, amplitude %.3f\n",
                wav_pitch.span_hz, wav_pitch.periods, wav_pitch.median_hz, kExpectedHz, kPitch, share, amplitude);

    // What the device played: SDL's disk driver writes its 32-bit float stereo frames.
    const std::string raw = qor_test::read_file(device_path);
    std::vector<float> played(raw.size() / 8);
    for (size_t i = 0; i < played.size(); ++i) std::memcpy(&played[i], raw.data() + 8 * i, 4);
    const auto [played_first, played_last] = loud_span(played, 0.25f);
    ASSERT_LT(played_first, played.size()) << "the device played no tone (" << raw.size() << " bytes)\n" << e.out;
    ASSERT_GT(played_last - played_first, 24000u + 2 * 4800) << "half a second of tone at the least";
    const qor_test::TonePitch device_pitch =
        qor_test::measure_pitch(played, played_first + 4800, played_last - 4800, 48000);
    EXPECT_NEAR(device_pitch.median_hz, kExpectedHz, kToleranceHz) << device_pitch.periods << " periods";
    std::printf("device: %.3f Hz (median period) over %zu periods, expected %.3f Hz\n", device_pitch.median_hz,
                device_pitch.periods, kExpectedHz);
}

INSTANTIATE_TEST_SUITE_P(Iop, SoundRoadThroughQor, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "IopThread" : "Inline"; });

} // namespace
