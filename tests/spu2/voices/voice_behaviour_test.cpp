// Voice behaviours seen from the registers, the ring and the mixer's areas of sound memory.
#include "tests/spu2/spu2_test_library.h"
#include "tests/spu2/voices/adpcm_oracle.h"

#include <cstring>

namespace spu2_test {
namespace {

// One block, filter 0 and shift 0, looping on itself; the nibbles given, samples 26 and 27 silent so
// that every entry starts from the same history.
std::vector<int16_t> loopingBlock(uint8_t flags, uint8_t nibbleBase) {
    uint8_t bytes[16] = {0x00, flags};
    for (int i = 2; i < 15; ++i) bytes[i] = static_cast<uint8_t>(nibbleBase + i);
    bytes[15] = 0;
    std::vector<int16_t> words(8);
    std::memcpy(words.data(), bytes, 16);
    return words;
}

class VoiceBehaviour : public Spu2Fixture {
protected:
    // Core 0 voice `voice` at `address`, full volume, instant attack to full level held in sustain.
    void setUpVoice(uint32_t voice, uint32_t address, uint16_t pitch) {
        write(voiceReg(0, voice, 0x0), 0x3FFF);
        write(voiceReg(0, voice, 0x2), 0x3FFF);
        write(voiceReg(0, voice, 0x4), pitch);
        write(voiceReg(0, voice, 0x6), 0x000F);
        write(voiceReg(0, voice, 0x8), 0x0000);
        write(voiceAddrReg(0, voice, 0x0), static_cast<uint16_t>(address >> 16));
        write(voiceAddrReg(0, voice, 0x2), static_cast<uint16_t>(address));
    }
    void keyOn(uint32_t mask) { write(kKon0, static_cast<uint16_t>(mask)); }
    // The last 512 of core 0's dry-left voice sums, oldest first.
    std::vector<int16_t> dryLeftSums() {
        std::vector<int16_t> words(512);
        setTsa(1, 0x1000);
        lib.dma_read(1, words.data(), 1024);
        const uint32_t pos = static_cast<uint32_t>((lib.cycle() / 768) % 512);
        std::rotate(words.begin(), words.begin() + pos, words.end());
        return words;
    }
    std::vector<float> framesOf(uint16_t pitch, uint16_t pmon) {
        lib.close();
        EXPECT_EQ(lib.open(), 0);
        upload(0x3000, loopingBlock(0x07, 0x31));
        setUpVoice(1, 0x3000, pitch);
        write(0x180, pmon);
        write(volumeReg(0, 0x0), 0x3FFF);
        write(kCore1 + kMmix, 0xFFC);
        write(volumeReg(1, 0x0), 0x3FFF);
        drain();
        keyOn(1u << 1);
        lib.advance(768 * 600);
        return pull(600);
    }
};

// The block at 0x3000 stays decoded between entries; a DATA write into it makes the next entry decode it
// again, so the voice plays the new samples.
TEST_F(VoiceBehaviour, DataPortWriteIntoACachedBlockIsDecodedAgain) {
    upload(0x3000, loopingBlock(0x07, 0x31));
    setUpVoice(0, 0x3000, 0x1000);
    keyOn(1);
    lib.advance(768 * 600);
    const std::vector<int16_t> before = dryLeftSums();
    setTsa(0, 0x3001);
    const std::vector<int16_t> changed = loopingBlock(0x07, 0x97);
    for (int i = 1; i < 8; ++i) write(kData, static_cast<uint16_t>(changed[i]));
    lib.advance(768 * 600);
    const std::vector<int16_t> after = dryLeftSums();

    // Steady state of one block looping at full level: the interpolated block, period 28.
    const auto steady = [](const std::vector<int16_t>& words) {
        std::vector<uint8_t> bytes(16);
        std::memcpy(bytes.data(), words.data(), 16);
        const std::vector<int32_t> d = decodeStream(bytes, 28 * 4);
        std::vector<int32_t> period(28);
        for (int n = 0; n < 28; ++n) {
            int32_t s = 0;
            for (int k = 0; k < 4; ++k) s += (gaussRow(0)[k] * d[28 + n + k]) >> 15;
            const int32_t o = (s * 0x7FFF) >> 15;
            period[n] = (o * 0x7FFE) >> 15;
        }
        return period;
    };
    const auto matchesPeriod = [](const std::vector<int16_t>& sums, const std::vector<int32_t>& period) {
        for (size_t shift = 0; shift < 28; ++shift) {
            bool all = true;
            for (size_t n = 0; n < sums.size() && all; ++n) all = sums[n] == period[(n + shift) % 28];
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(matchesPeriod(before, steady(loopingBlock(0x07, 0x31))));
    EXPECT_TRUE(matchesPeriod(after, steady(changed)));
    EXPECT_NE(before, after);
}

TEST_F(VoiceBehaviour, LoopEndWithoutRepeatStopsTheVoice) {
    struct Case {
        uint8_t lastFlags;
        bool sounding;
    };
    for (const Case c : {Case{0x01, false}, Case{0x03, true}}) {
        lib.close();
        ASSERT_EQ(lib.open(), 0);
        std::vector<int16_t> sample = loopingBlock(0x04, 0x31);
        const std::vector<int16_t> last = loopingBlock(c.lastFlags, 0x42);
        sample.insert(sample.end(), last.begin(), last.end());
        upload(0x3000, sample);
        setUpVoice(2, 0x3000, 0x1000);
        keyOn(1u << 2);
        lib.advance(768 * 100);
        EXPECT_EQ(read(0x340) & (1u << 2), 1u << 2) << "end flag";
        EXPECT_EQ(read(voiceReg(0, 2, 0xA)) != 0, c.sounding) << std::hex << int(c.lastFlags);
    }
}

TEST_F(VoiceBehaviour, KeyOnAndOffInOneTickStartsTheAttack) {
    setUpVoice(4, 0x3000, 0x1000);
    keyOn(1u << 4);
    write(0x1A4, 1u << 4);
    lib.advance(768);
    EXPECT_GT(read(voiceReg(0, 4, 0xA)), 0);
    lib.advance(768 * 10);
    EXPECT_EQ(read(voiceReg(0, 4, 0xA)), 0x7FFF) << "attack and decay ran: sustain at full level";
}

// The pitch is limited to 0x3FFF, also when modulation would raise it.
TEST_F(VoiceBehaviour, PitchIsLimited) {
    const std::vector<float> limit = framesOf(0x3FFF, 0);
    EXPECT_EQ(framesOf(0x4000, 0), limit);
    EXPECT_EQ(framesOf(0xFFFF, 0), limit);
    EXPECT_EQ(framesOf(0xFFFF, 0x0002), limit) << "modulated by a silent voice 0";
    EXPECT_NE(framesOf(0x2000, 0), limit);
}

// Voice 1 plays noise; its enveloped sample lands in core 0's voice-1 area every sample.
TEST_F(VoiceBehaviour, NoiseClockSetsHowOftenTheNoiseMoves) {
    struct Case {
        uint16_t noiseClock;
        size_t leastDistinct, mostDistinct;
    };
    for (const Case c : {Case{0, 1, 2}, Case{0x3F, 100, 512}}) {
        lib.close();
        ASSERT_EQ(lib.open(), 0);
        setUpVoice(1, 0x3000, 0x1000);
        write(0x184, 1u << 1);
        write(kAttr, static_cast<uint16_t>(c.noiseClock << 8));
        keyOn(1u << 1);
        lib.advance(768 * 520);
        std::vector<int16_t> area(512);
        setTsa(1, 0x400);
        lib.dma_read(1, area.data(), 1024);
        std::sort(area.begin(), area.end());
        const size_t distinct = std::unique(area.begin(), area.end()) - area.begin();
        EXPECT_GE(distinct, c.leastDistinct) << c.noiseClock;
        EXPECT_LE(distinct, c.mostDistinct) << c.noiseClock;
    }
}

} // namespace
} // namespace spu2_test
