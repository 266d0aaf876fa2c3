// The audio stream's ring, reads, volume, expansion and stretching, and the limits its parameters load with.
#include "core/audio/AudioStream.h"

#include "common/Error.h"
#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A stream no device drains: the test reads it as a device's thread would.
class TestStream final : public AudioStream {
public:
    // The base is constructed before this body runs, so Mode() can already be asked when the copy
    // function is chosen.
    TestStream(u32 rate, const AudioStreamParameters& p, bool stretch) : AudioStream(rate, p) {
        BaseInitialize(CubebCopy(Mode()), stretch);
    }
};

// Samples are interleaved left, right; a chunk is 64 frames, so 128 floats.
std::vector<float> chunk(float left, float right) {
    std::vector<float> c(2 * AudioStream::kChunkFrames);
    for (u32 f = 0; f < AudioStream::kChunkFrames; ++f) {
        c[2 * f] = left;
        c[2 * f + 1] = right;
    }
    return c;
}

TEST(AudioStream, SizesAreWholeChunks) {
    struct Case {
        u32 rate;
        u16 ms;
        bool stretch;
        u32 ring, target;
    };
    // 50 ms at 48 kHz is 2400 frames, or 37.5 chunks, rounded up to 38 * 64 = 2432; at 44.1 kHz
    // 2205 frames become 35 * 64 = 2240. With stretching the ring grows to 9600 frames, 150 whole
    // chunks, while the target fill stays at 2432.
    const Case cases[] = {
        {48000, 50, false, 2432, 2432},
        {48000, 50, true, 9600, 2432},
        {44100, 50, false, 2240, 2240},
        {48000, 0, false, 64, 64}, // a buffer of no time still holds a chunk
    };
    for (const Case& c : cases) {
        AudioStreamParameters p;
        p.buffer_ms = c.ms;
        TestStream s(c.rate, p, c.stretch);
        EXPECT_EQ(s.GetBufferSize(), c.ring) << c.rate << " " << c.ms;
        EXPECT_EQ(s.GetTargetBufferSize(), c.target) << c.rate << " " << c.ms;
    }
    EXPECT_EQ(AudioStream::GetBufferSizeForMS(48000, 20), 960u);
    // 1000 frames last 20.83 ms, so the result is not cut down to 20.
    EXPECT_EQ(AudioStream::GetMSForBufferSize(48000, 1000), 21u);
}

TEST(AudioStream, ParametersLoadWithinTheirLimits) {
    struct Row {
        const char* key;
        const char* stored;
        u32 (*field)(const AudioStreamParameters&);
        u32 expect;
    };
    // Block sizes go up to a power of two and are held to 128 to 8192: 3000 becomes 4096, and
    // 20000, whose next power is 32768, becomes 8192. A buffer of 70000 ms must stop at 65535,
    // since storing it in 16 bits unchecked would wrap to 4464. An unknown mode name loads as 0.
    const Row rows[] = {
        {"ExpandBlockSize", "3000", [](const AudioStreamParameters& p) { return u32{p.expand_block_size}; }, 4096},
        {"ExpandBlockSize", "20000", [](const AudioStreamParameters& p) { return u32{p.expand_block_size}; }, 8192},
        {"ExpandBlockSize", "0", [](const AudioStreamParameters& p) { return u32{p.expand_block_size}; }, 128},
        {"ExpandBlockSize", "100000", [](const AudioStreamParameters& p) { return u32{p.expand_block_size}; }, 8192},
        {"BufferMS", "0", [](const AudioStreamParameters& p) { return u32{p.buffer_ms}; }, 1},
        {"BufferMS", "-5", [](const AudioStreamParameters& p) { return u32{p.buffer_ms}; }, 1},
        {"BufferMS", "70000", [](const AudioStreamParameters& p) { return u32{p.buffer_ms}; }, 65535},
        {"StretchSequenceLengthMS", "5", [](const AudioStreamParameters& p) { return u32{p.stretch_sequence_length_ms}; }, 20},
        {"StretchSeekWindowMS", "50", [](const AudioStreamParameters& p) { return u32{p.stretch_seekwindow_ms}; }, 30},
        {"StretchOverlapMS", "1", [](const AudioStreamParameters& p) { return u32{p.stretch_overlap_ms}; }, 5},
        {"ExpandLowCutoff", "300", [](const AudioStreamParameters& p) { return u32{p.expand_low_cutoff}; }, 100},
        {"ExpansionMode", "Surround51", [](const AudioStreamParameters& p) { return u32{p.expansion_mode}; }, 4},
        {"ExpansionMode", "Surround99", [](const AudioStreamParameters& p) { return u32{p.expansion_mode}; }, 0},
    };
    for (const Row& r : rows) {
        // Settings and parameters are new for each row, so one row's value cannot carry over into
        // the next.
        MemorySettingsInterface si;
        si.SetStringValue("SPU2/Output", r.key, r.stored);
        AudioStreamParameters p;
        SettingsLoadWrapper wrap(si);
        p.LoadSave(wrap, "SPU2/Output");
        EXPECT_EQ(r.field(p), r.expect) << r.key << " = " << r.stored;
    }
    MemorySettingsInterface si;
    si.SetStringValue("SPU2/Output", "ExpandDepth", "9");
    AudioStreamParameters p;
    SettingsLoadWrapper wrap(si);
    p.LoadSave(wrap, "SPU2/Output");
    // The depth is a float and does not fit the table's u32 accessors, so it is checked apart; 9
    // is held to 5.
    EXPECT_EQ(p.expand_depth, 5.0f);
}

// 100 frames for a read of 512: spread over the 512, then silence until the ring is past its fill mark.
TEST(AudioStream, AnUnderrunSpreadsWhatThereIsThenFills) {
    AudioStreamParameters p;
    p.buffer_ms = 1000; // 48,000 frames: the fill mark is 48000 / 400 = 120, rounded up to 128
    TestStream s(48000, p, false);
    // Both chunks carry a ramp from 0 to 127, so a sample's value tells which frame it came from.
    std::vector<float> c(2 * 64);
    for (u32 f = 0; f < 64; ++f) c[2 * f] = c[2 * f + 1] = static_cast<float>(f);
    s.WriteChunk(c.data());
    for (u32 f = 0; f < 64; ++f) c[2 * f] = c[2 * f + 1] = static_cast<float>(64 + f);
    s.WriteChunk(c.data());
    std::vector<float> skip(2 * 28);
    s.ReadFrames(skip.data(), 28); // 100 left
    std::vector<float> out(2 * 512);
    s.ReadFrames(out.data(), 512);
    // A 16.16 fixed-point step: 100 / 512 * 65536 = 12800. Frame k takes source frame k * 12800 >>
    // 16, so 0 to 5 repeat the first one, 6 moves on to the second, and 511 gives 99, the last of
    // the 100.
    const u32 step = static_cast<u32>(100.0f / 512.0f * 65536.0f);
    for (u32 k = 0; k < 512; ++k) ASSERT_EQ(out[2 * k], static_cast<float>(28 + (k * step >> 16))) << k;
    s.WriteChunk(chunk(0.5f, 0.5f).data());
    s.ReadFrames(out.data(), 16);
    EXPECT_EQ(out[0], 0.0f) << "still filling: 64 frames are not past the mark";
}

TEST(AudioStream, VolumeScalesEverySample) {
    for (const u32 volume : {100u, 50u, 0u}) {
        TestStream s(48000, {}, false);
        s.SetOutputVolume(volume);
        s.WriteChunk(chunk(0.5f, -0.25f).data());
        std::vector<float> out(2 * 64);
        s.ReadFrames(out.data(), 64);
        // Samples 10 and 11 are the left and right of frame 5. At volume 0 the right one may come
        // out as negative zero, which still compares equal to 0.
        EXPECT_EQ(out[10], 0.5f * static_cast<float>(volume) / 100.0f);
        EXPECT_EQ(out[11], -0.25f * static_cast<float>(volume) / 100.0f);
    }
}

TEST(AudioStream, AChunkIntoExactly64FreeFramesIsDropped) {
    AudioStreamParameters p;
    p.buffer_ms = 4; // 192 frames
    TestStream s(48000, p, false);
    ASSERT_EQ(s.GetBufferSize(), 192u);
    s.WriteChunk(chunk(0.1f, 0.1f).data());
    s.WriteChunk(chunk(0.2f, 0.2f).data()); // 128 in, 64 free
    // A write needs more than 64 free frames, so this ring of three chunks never holds more than
    // two of them.
    s.WriteChunk(chunk(0.3f, 0.3f).data());
    EXPECT_EQ(s.GetBufferedFrames(), 128u);
}

// A centred mono signal through 5.1 lands mostly in the centre; quadraphonic has no LFE channel.
TEST(AudioStream, ExpansionPlacesACentredSignalInTheCentre) {
    AudioStreamParameters p;
    p.expansion_mode = static_cast<u8>(AudioExpansionMode::Surround51);
    p.expand_block_size = 512;
    p.buffer_ms = 200;
    TestStream s(48000, p, false);
    ASSERT_EQ(s.GetOutputChannels(), 6u);
    std::vector<float> c(2 * 64);
    // The time index runs on across chunks, so the sine has no jump at a chunk's edge that would
    // spread energy over other frequencies.
    u32 t = 0;
    // 100 chunks are 6400 frames: enough for the read of 4096 below, and within the 9600 frames
    // that 200 ms make.
    for (u32 k = 0; k < 100; ++k) {
        for (u32 f = 0; f < 64; ++f, ++t) c[2 * f] = c[2 * f + 1] = 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * t / 48000.0f);
        s.WriteChunk(c.data());
    }
    std::vector<float> out(6 * 4096);
    s.ReadFrames(out.data(), 4096);
    double energy[6] = {};
    // The first 1024 frames, two expansion blocks, are left out so that the start of the signal
    // does not weigh on the comparison.
    for (u32 f = 1024; f < 4096; ++f)
        for (u32 ch = 0; ch < 6; ++ch) energy[ch] += double{out[6 * f + ch]} * out[6 * f + ch];
    // FL FR FC LFE BL BR
    EXPECT_GT(energy[2], 2 * energy[0]);
    EXPECT_GT(energy[2], 2 * energy[1]);
    EXPECT_GT(energy[2], 10 * energy[4]);
    EXPECT_GT(energy[2], 10 * energy[5]);

    AudioStreamParameters q;
    q.expansion_mode = static_cast<u8>(AudioExpansionMode::Quadraphonic);
    TestStream quad(48000, q, false);
    // One of the five channels the expansion works with does not reach the four of the output.
    EXPECT_EQ(quad.GetInternalChannels(), 5u);
    EXPECT_EQ(quad.GetOutputChannels(), 4u);
}

// Fed faster than it is read, a stretching stream stays inside its ring and keeps sound flowing.
TEST(AudioStream, StretchingKeepsTheRingBounded) {
    AudioStreamParameters p;
    TestStream s(48000, p, true);
    std::vector<float> c(2 * 64), out(2 * 256);
    u32 t = 0;
    for (u32 k = 0; k < 2000; ++k) {
        for (u32 f = 0; f < 64; ++f, ++t) c[2 * f] = c[2 * f + 1] = 0.3f * std::sin(t * 0.05f);
        s.WriteChunk(c.data());
        // Half as much is read as is written: 128000 frames go in over the loop and 64000 come
        // out. The ring holds 9600, so only shortening the sound can keep it from filling.
        if (k % 2 == 0) s.ReadFrames(out.data(), 64);
        ASSERT_LT(s.GetBufferedFrames(), s.GetBufferSize());
    }
    s.ReadFrames(out.data(), 256);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    // The input peaks at 0.3; staying within the ring by falling silent would fail here.
    EXPECT_GT(peak, 0.1f);
    s.SetStretchEnabled(false);
    // Switching stretching off brings the ring back to its plain size and drops what was buffered.
    EXPECT_EQ(s.GetBufferSize(), 2432u);
    EXPECT_EQ(s.GetBufferedFrames(), 0u);
}

TEST(AudioStream, TheNullStreamIsSilentAndPlain) {
    std::unique_ptr<AudioStream> s = AudioStream::CreateNullStream(44100, 30);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetOutputVolume(), 0u);
    EXPECT_EQ(s->GetSampleRate(), 44100u);
    EXPECT_FALSE(s->IsStretchEnabled());
    EXPECT_EQ(s->GetOutputChannels(), 2u);
    Error e;
    // 7 is outside the known backends: the caller gets a null stream and the reason in the Error.
    EXPECT_FALSE(AudioStream::CreateStream(static_cast<AudioBackend>(7), 48000, {}, "", "", false, &e));
    EXPECT_EQ(e.GetDescription(), "Unknown audio backend.");
}

} // namespace
