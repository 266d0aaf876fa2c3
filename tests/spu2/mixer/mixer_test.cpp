// The mixer and the reverb seen through sound memory and the ring.
#include "tests/spu2/spu2_test_library.h"

#include <cstring>

namespace spu2_test {
namespace {

constexpr uint32_t kWorkStart = 0x70000; // core 0's reverb area 0x70000-0x7FFFF
constexpr uint16_t kMarker = 0x5A5A;

class Mixer : public Spu2Fixture {
protected:
    // Fills sound memory at once through the DATA port, without moving the clock.
    void fill(uint32_t address, uint32_t count, uint16_t value) {
        setTsa(0, address);
        for (uint32_t i = 0; i < count; ++i) write(kData, value);
    }
    std::vector<int16_t> peek(uint32_t address, uint32_t count) {
        std::vector<int16_t> words(count);
        setTsa(1, address);
        lib.dma_read(1, words.data(), 2 * count);
        return words;
    }
    // A voice of core 0 sounding a looping block at full level into the dry and wet sums.
    void soundVoice(uint32_t voice) {
        uint8_t block[16] = {0x00, 0x07};
        for (int i = 2; i < 16; ++i) block[i] = static_cast<uint8_t>(0x17 * i);
        setTsa(0, 0x3000);
        for (int i = 0; i < 8; ++i) {
            uint16_t w;
            std::memcpy(&w, block + 2 * i, 2);
            write(kData, w);
        }
        write(voiceReg(0, voice, 0x0), 0x3FFF);
        write(voiceReg(0, voice, 0x2), 0x3FFF);
        write(voiceReg(0, voice, 0x4), 0x1000);
        write(voiceReg(0, voice, 0x6), 0x000F);
        write(voiceAddrReg(0, voice, 0x2), 0x3000);
        write(kKon0, static_cast<uint16_t>(1u << voice));
    }
    // Core 0's reverb over 0x70000-0x7FFFF with taps spread over it, its return into the output.
    void setUpReverb(bool effects) {
        write(kEsaH, kWorkStart >> 16);
        write(kEsaL, 0);
        write(kEeaH, 0x7);
        for (uint32_t r = 0; r < 22; ++r) write(0x2E4 + 4 * r + 2, static_cast<uint16_t>(0x400 + 0x300 * r));
        const uint16_t coefs[10] = {0x7000, 0x5000, 0xB000, 0x4000, 0xC000, 0x6000, 0x5800, 0x5000, 0x7FFF, 0x7FFF};
        for (uint32_t k = 0; k < 10; ++k) write(volumeReg(0, 0x14 + 2 * k), coefs[k]);
        write(volumeReg(0, 0x4), 0x7FFF);
        write(volumeReg(0, 0x6), 0x7FFF);
        write(volumeReg(0, 0x0), 0x3FFF);
        write(volumeReg(0, 0x2), 0x3FFF);
        write(kCore1 + kMmix, 0xFFC);
        write(volumeReg(1, 0x0), 0x3FFF);
        write(volumeReg(1, 0x2), 0x3FFF);
        write(kAttr, effects ? 0x80 : 0x00);
    }
};

// The work area keeps what was there unless the effect is on; either way the reverb returns its content.
TEST_F(Mixer, ReverbWritesItsWorkAreaOnlyWithTheEffectOn) {
    struct Case {
        bool effects;
        bool areaWritten;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        lib.close();
        ASSERT_EQ(lib.open(), 0);
        fill(kWorkStart - 0x100, 0x10200, kMarker);
        setUpReverb(c.effects);
        soundVoice(0);
        lib.advance(768 * 3000);
        const std::vector<int16_t> area = peek(kWorkStart, 0x10000);
        const size_t changed = std::count_if(area.begin(), area.end(), [](int16_t w) { return w != int16_t(kMarker); });
        EXPECT_EQ(changed != 0, c.areaWritten) << changed << " words changed, effects " << c.effects;
        EXPECT_EQ(peek(kWorkStart - 0x100, 0x100), std::vector<int16_t>(0x100, int16_t(kMarker))) << "below";
        EXPECT_EQ(peek(kWorkStart + 0x10000, 0x100), std::vector<int16_t>(0x100, int16_t(kMarker))) << "above";
    }
}

TEST_F(Mixer, ReverbReturnsTheWorkAreaWithTheEffectOff) {
    const auto run = [&](uint16_t evol) {
        lib.close();
        EXPECT_EQ(lib.open(), 0);
        fill(kWorkStart, 0x10000, 0x2000);
        setUpReverb(false);
        write(volumeReg(0, 0x4), evol);
        write(volumeReg(0, 0x6), evol);
        lib.advance(768 * 200);
        return pull(200);
    };
    const std::vector<float> silent = run(0);
    const std::vector<float> returned = run(0x7FFF);
    EXPECT_EQ(silent, std::vector<float>(silent.size(), 0.0f));
    EXPECT_NE(returned, silent);
}

TEST_F(Mixer, TapAddressInterruptOnlyWithTheEffectOn) {
    for (bool effects : {false, true}) {
        lib.close();
        ASSERT_EQ(lib.open(), 0);
        setUpReverb(effects);
        // SAME_DST_L plus 100 samples' worth of the reverb position.
        const uint32_t irqa = kWorkStart + 0x400 + 0x300 * 2 + 100;
        write(kCore1 + kIrqaH, static_cast<uint16_t>(irqa >> 16));
        write(kCore1 + kIrqaL, static_cast<uint16_t>(irqa));
        write(kCore1 + kAttr, 0x40);
        lib.advance(768 * 400);
        EXPECT_EQ(events().size(), effects ? 1u : 0u) << "effects " << effects;
    }
}

// Ten areas get one word each per sample at outPos; core 1's output and the input areas are not written.
TEST_F(Mixer, EachSampleWritesTheTenAreasAtItsPosition) {
    fill(0x400, 0x2400 - 0x400 + 0x400, kMarker);
    lib.advance(768 * 10);
    const uint32_t areas[] = {0x400, 0x600, 0x800, 0xA00, 0xC00, 0xE00, 0x1000, 0x1200, 0x1400,
                              0x1600, 0x1800, 0x1A00, 0x1C00, 0x1E00};
    for (uint32_t area : areas) {
        const std::vector<int16_t> words = peek(area, 0x200);
        EXPECT_EQ(std::vector<int16_t>(words.begin(), words.begin() + 10), std::vector<int16_t>(10, 0)) << std::hex << area;
        EXPECT_EQ(std::vector<int16_t>(words.begin() + 10, words.end()), std::vector<int16_t>(0x200 - 10, int16_t(kMarker)))
            << std::hex << area;
    }
    EXPECT_EQ(peek(0x2000, 0x800), std::vector<int16_t>(0x800, int16_t(kMarker))) << "input areas are only read";
}

TEST_F(Mixer, PlayModeFourSilencesCore0) {
    soundVoice(0);
    write(volumeReg(0, 0x0), 0x3FFF);
    write(kSpdifOut, 0x100); // mode 4 (SPDIF_MODE bit 1 clear)
    lib.advance(768 * 64);
    EXPECT_EQ(peek(0x800, 64), std::vector<int16_t>(64, 0));
    EXPECT_EQ(peek(0xA00, 64), std::vector<int16_t>(64, 0));
    const std::vector<int16_t> sums = peek(0x1000, 64);
    EXPECT_NE(sums, std::vector<int16_t>(64, 0)) << "the voice still sounds into core 0's sums";
    write(kSpdifOut, 0);
    lib.advance(768 * 64);
    EXPECT_NE(peek(0x800 + 64, 64), std::vector<int16_t>(64, 0)) << "heard again in mode 0";
}

TEST_F(Mixer, PlayModeEightPlaysCore1InputAsItIs) {
    // Pairs in core 1's input: the second halfword of each is what is heard.
    for (uint32_t part : {0x2400u, 0x2600u}) {
        setTsa(0, part);
        for (int i = 0; i < 0x200; ++i) write(kData, static_cast<uint16_t>(i % 2 ? (part == 0x2400 ? 16000 : -8000) : 1));
    }
    soundVoice(0);
    write(voiceReg(0, 0, 0x4), 0x1000);
    write(kSpdifOut, 0x104); // bit 2 wins over bit 8: mode 8
    lib.advance(768 * 16);
    const std::vector<float> frames = pull(16);
    ASSERT_EQ(frames.size(), 32u);
    EXPECT_FLOAT_EQ(frames[0], 16000 / 32767.0f);
    EXPECT_FLOAT_EQ(frames[1], -8000 / 32767.0f);
    EXPECT_NE(peek(0x1000, 16), std::vector<int16_t>(16, 0)) << "voice sums are still written";
}

// Reverb and voice registers at their largest values still address only sound memory (the sanitizer
// build checks every access); a voice at the top of memory wraps to address 0.
TEST_F(Mixer, WildRegistersStayInsideSoundMemory) {
    fill(0x80000, 0x100, kMarker);
    write(kEsaH, 0x000F);
    write(kEsaL, 0x0000);
    write(kEeaH, 0xFFFF);
    for (uint32_t r = 0; r < 44; ++r) write(0x2E4 + 2 * r, 0xFFFF);
    for (uint32_t k = 0; k < 10; ++k) write(volumeReg(0, 0x14 + 2 * k), 0x7FFF);
    write(kAttr, 0x80);
    write(voiceReg(0, 0, 0x4), 0x3FFF);
    write(voiceReg(0, 0, 0x6), 0x000F);
    write(voiceAddrReg(0, 0, 0x0), 0xFFFF);
    write(voiceAddrReg(0, 0, 0x2), 0xFFFF); // start 0xFFFF8: the last block of memory
    write(kKon0, 1);
    lib.advance(768 * 2000);
    EXPECT_EQ(read(voiceAddrReg(0, 0, 0x8)) <= 0xF, true);
    EXPECT_EQ(peek(0x80000, 0x100), std::vector<int16_t>(0x100, int16_t(kMarker))) << "below the work area";
}

} // namespace
} // namespace spu2_test
