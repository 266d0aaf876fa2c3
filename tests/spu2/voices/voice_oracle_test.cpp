// Voices against the oracle: an ADPCM tone made here, played at a known pitch through an envelope, must
// come out of the ring exactly as the reference computes it, and sound at its frequency.
#include "tests/spu2/spu2_test_library.h"
#include "tests/spu2/voices/adpcm_oracle.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace spu2_test {
namespace {

constexpr uint32_t kSampleAddress = 0x5000;
constexpr int kLoopSamples = 336; // 12 blocks, 7 periods of 48 samples

// A 1 kHz tone at 48 kHz that loops on its whole length.
std::vector<uint8_t> toneBlocks() {
    std::vector<int16_t> pcm(kLoopSamples);
    for (int i = 0; i < kLoopSamples; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * std::numbers::pi * i / 48.0)));
    std::vector<uint8_t> flags(kLoopSamples / 28, 0);
    flags.front() = 0x04;
    flags.back() = 0x03;
    return encodeAdpcm(pcm, flags);
}

std::vector<int16_t> asWords(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

struct Play {
    uint32_t core, voice;
    uint16_t pitch, adsr1, adsr2;
    int keyOffAt;
    int samples;
};

void PrintTo(const Play& p, std::ostream* os) {
    *os << "core " << p.core << " voice " << p.voice << " pitch 0x" << std::hex << p.pitch;
}

class Voices : public Spu2Fixture {
protected:
    // Core 1's dry external input open, so core 0's output reaches the ring; masters at 0x3FFF.
    void setUpMix() {
        write(kCore1 + kMmix, 0xFFC);
        for (uint32_t core = 0; core < 2; ++core) {
            write(volumeReg(core, 0x0), 0x3FFF);
            write(volumeReg(core, 0x2), 0x3FFF);
        }
    }
    void setUpVoice(const Play& p, uint32_t address) {
        write(voiceReg(p.core, p.voice, 0x0), 0x3FFF);
        write(voiceReg(p.core, p.voice, 0x2), 0x2000);
        write(voiceReg(p.core, p.voice, 0x4), p.pitch);
        write(voiceReg(p.core, p.voice, 0x6), p.adsr1);
        write(voiceReg(p.core, p.voice, 0x8), p.adsr2);
        write(voiceAddrReg(p.core, p.voice, 0x0), static_cast<uint16_t>(address >> 16));
        write(voiceAddrReg(p.core, p.voice, 0x2), static_cast<uint16_t>(address));
    }
    void keyOn(const Play& p) { write(p.core * kCore1 + (p.voice < 16 ? kKon0 : kKon1), 1u << (p.voice % 16)); }
    void keyOff(const Play& p) { write(p.core * kCore1 + (p.voice < 16 ? 0x1A4 : 0x1A6), 1u << (p.voice % 16)); }
    bool endFlag(const Play& p) {
        const uint32_t endx = read(p.core * kCore1 + 0x340) | (uint32_t{read(p.core * kCore1 + 0x342)} << 16);
        return (endx >> p.voice) & 1;
    }
    // Plays the tone and returns the frames pulled from the ring.
    std::vector<float> play(const Play& p) {
        upload(kSampleAddress, asWords(toneBlocks()));
        setUpMix();
        setUpVoice(p, kSampleAddress);
        drain();
        keyOn(p);
        std::vector<float> frames;
        for (int n = 0; n < p.samples; ++n) {
            if (n == p.keyOffAt) keyOff(p);
            lib.advance(768);
            if (n == 0) {
                EXPECT_FALSE(endFlag(p)) << "key-on clears the end flag";
            }
            if (n == kLoopSamples * 0x1000 / p.pitch + 16) {
                EXPECT_TRUE(endFlag(p)) << "set at the loop's end";
            }
        }
        while (frames.size() < 2u * p.samples) {
            const std::vector<float> part = pull(4096);
            if (part.empty()) break;
            frames.insert(frames.end(), part.begin(), part.end());
        }
        return frames;
    }
};

// What the reference voice gives through the mixer: core 1's voice straight into its dry sum; core 0's
// voice through core 0's output and core 1's external input.
std::vector<float> reference(const Play& p) {
    RefVoice v;
    v.stream = decodeStream(toneBlocks(), p.samples * 4 + 64);
    v.pitch = p.pitch;
    v.volLeft = 0x7FFE;
    v.volRight = 0x4000;
    v.env.adsr1 = p.adsr1;
    v.env.adsr2 = p.adsr2;
    v.env.phase = 1;
    RefOutput out;
    const int32_t master = 0x7FFE;
    std::vector<float> frames;
    for (int n = 0; n < p.samples; ++n) {
        if (n == p.keyOffAt) v.keyOff();
        const auto [l, r] = v.step();
        int32_t side[2] = {l, r};
        for (int ch = 0; ch < 2; ++ch) {
            int32_t x = (clamp16(side[ch]) * master) >> 15;
            if (p.core == 0) x = (clamp16((x * 0x7FFF) >> 15) * master) >> 15;
            frames.push_back(out.frame(ch, x));
        }
    }
    return frames;
}

const Play kPlays[] = {
    // Linear attack, exponential decay to 0x5800, slowly falling sustain, released at 4000.
    {1, 5, 0x1000, 0x286A, 0x540A, 4000, 6000},
    // Half rate, exponential attack, a rising sustain, quick exponential release.
    {1, 23, 0x0800, 0x8F5F, 0x1F64, 2500, 4000},
    // Core 0's voice reaches the ring through core 1.
    {0, 0, 0x1000, 0x0F0F, 0x0000, 1500, 2000},
};

class VoiceOracle : public Voices, public testing::WithParamInterface<Play> {};

TEST_P(VoiceOracle, FramesEqualTheReference) {
    const Play& p = GetParam();
    const std::vector<float> frames = play(p);
    const std::vector<float> expect = reference(p);
    ASSERT_EQ(frames.size(), expect.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] != expect[i] && mismatches++ < 5)
            ADD_FAILURE() << "frame " << i / 2 << (i % 2 ? " right: " : " left: ") << frames[i] << " != " << expect[i];
    }
    EXPECT_EQ(mismatches, 0u);
    float loudest = 0;
    for (float f : frames) loudest = std::max(loudest, std::abs(f));
    EXPECT_GT(loudest, 0.2f) << "the tone is heard";
}

INSTANTIATE_TEST_SUITE_P(Plays, VoiceOracle, testing::ValuesIn(kPlays));

// A private folder for the WAV file, removed afterwards.
struct TempFolder {
    qor_test::TempDir dir{"qor-spu2"};
    std::filesystem::path path = dir.path();
};

void writeWav(const std::filesystem::path& file, const std::vector<float>& frames) {
    std::ofstream out(file, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(frames.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float f : frames) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(f * 32767))));
}

// sox's estimate of the frequency of a WAV's left channel, or -1 when it cannot be had.
double soxFrequency(const std::filesystem::path& wav) {
    const std::string command = "sox '" + wav.string() + "' -n remix 1 stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) text += buf;
    pclose(pipe);
    const size_t at = text.find("Rough   frequency:");
    if (at == std::string::npos) return -1;
    return std::strtod(text.c_str() + at + std::strlen("Rough   frequency:"), nullptr);
}

struct Tone {
    uint16_t pitch;
    double hertz;
};

void PrintTo(const Tone& t, std::ostream* os) { *os << "pitch 0x" << std::hex << t.pitch; }

class VoiceTone : public Voices, public testing::WithParamInterface<Tone> {};

TEST_P(VoiceTone, OneSecondSoundsAtThePitch) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const Tone& t = GetParam();
    // A steady sustain: the level rises to full and stays there for the second.
    const std::vector<float> frames = play({1, 9, t.pitch, 0x000F, 0x1F00, -1, 48000});
    ASSERT_EQ(frames.size(), 2u * 48000);
    TempFolder folder;
    const std::filesystem::path wav = folder.path / "tone.wav";
    writeWav(wav, frames);
    const double hertz = soxFrequency(wav);
    EXPECT_NEAR(hertz, t.hertz, t.hertz * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Pitches, VoiceTone, testing::Values(Tone{0x1000, 1000}, Tone{0x0800, 500}, Tone{0x2000, 2000}));

} // namespace
} // namespace spu2_test
