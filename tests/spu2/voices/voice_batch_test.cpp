// Voices stepped in runs, one voice at a time, against every voice stepped each sample in order: random
// set-ups of pitch modulation, noise, shared and streamed samples, reverb over the samples and interrupt
// addresses in their way, input streamed by auto-DMA, must leave the same frames, memory, flags and events.
#include "spu2/clock/spu2_clock.h"
#include "spu2/dma/spu2_dma.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"
#include "spu2/voices/voice_steady_loop.h"
#include "tests/spu2/random_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace qor_spu2 {
namespace {

class Rig {
public:
    explicit Rig(bool exact, VoiceLoopBuild loop = VoiceLoopBuild::Best) : s_(std::make_unique<Spu2Instance>()) {
        s_->ring.reset(new float[2 * kRingFrames]());
        spu2ResetHardware(*s_);
        s_->exactMix = exact;
        s_->voiceLoop = loop;
    }
    Spu2Instance& s() { return *s_; }
    void write(uint32_t offset, uint16_t value) { spu2WriteRegister(*s_, kSpu2RegisterBase + offset, value); }

private:
    std::unique_ptr<Spu2Instance> s_;
};

// Both rigs take every step; `poke` writes sound memory in both, as a DMA would between steps.
struct Pair {
    explicit Pair(VoiceLoopBuild loop) : batched(false, loop) {}
    Rig exact{true}, batched;
    void write(uint32_t offset, uint16_t value) {
        exact.write(offset, value);
        batched.write(offset, value);
    }
    void poke(uint32_t address, int16_t value) {
        for (Rig* r : {&exact, &batched}) {
            r->s().soundRam[address] = value;
            if (address > 0x27FF) r->s().blockCache[address >> 3].valid = 0;
        }
    }
    void advance(uint64_t cycles) {
        spu2Advance(exact.s(), cycles);
        spu2Advance(batched.s(), cycles);
    }
    // A block for the core's input areas (auto-DMA) or for memory at TSA, as the host's DMA hands it over.
    void dmaWrite(uint32_t core, const std::vector<int16_t>& block) {
        for (Rig* r : {&exact, &batched}) {
            Spu2Instance& s = r->s();
            std::copy(block.begin(), block.end(), s.dmaStaging[core]);
            spu2CatchUp(s, s.cycle);
            spu2StartDmaWrite(s, core, static_cast<uint32_t>(block.size()));
        }
    }
};

void expectSame(Spu2Instance& a, Spu2Instance& b, int step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    for (uint32_t k = 0; k < 2; ++k) {
        const Spu2Core& x = a.cores[k];
        const Spu2Core& y = b.cores[k];
        ASSERT_EQ(x.ENDX, y.ENDX);
        ASSERT_EQ(x.noiseOut, y.noiseOut);
        ASSERT_EQ(x.masterLeft.level, y.masterLeft.level);
        ASSERT_EQ(x.resamplePos, y.resamplePos);
        ASSERT_EQ(x.ADMAS, y.ADMAS);
        ASSERT_EQ(x.inputWritePos, y.inputWritePos);
        ASSERT_EQ(x.inputLeft, y.inputLeft);
        ASSERT_EQ(x.inputBacklog, y.inputBacklog);
        ASSERT_EQ(0, std::memcmp(x.upBuf, y.upBuf, sizeof(x.upBuf)));
        ASSERT_EQ(0, std::memcmp(x.downBuf, y.downBuf, sizeof(x.downBuf)));
        for (int i = 0; i < kVoicesPerCore; ++i) {
            const Spu2Voice& v = x.voices[i];
            const Spu2Voice& w = y.voices[i];
            SCOPED_TRACE(testing::Message() << "core " << k << " voice " << i);
            ASSERT_EQ(v.nextAddr, w.nextAddr);
            ASSERT_EQ(v.loopAddr, w.loopAddr);
            ASSERT_EQ(v.envelope.level, w.envelope.level);
            ASSERT_EQ(v.envelope.phase, w.envelope.phase);
            ASSERT_EQ(v.lastOut, w.lastOut);
            ASSERT_EQ(v.volLeft.level, w.volLeft.level);
            ASSERT_EQ(v.pitchCounter, w.pitchCounter);
            ASSERT_EQ(v.bufWrite, w.bufWrite);
            ASSERT_EQ(v.bufRead, w.bufRead);
            ASSERT_EQ(v.loopFlags, w.loopFlags);
            ASSERT_EQ(v.envelope.counter, w.envelope.counter);
            ASSERT_EQ(v.prev1, w.prev1);
            ASSERT_EQ(v.prev2, w.prev2);
            ASSERT_EQ(v.block == nullptr, w.block == nullptr);
        }
    }
    ASSERT_EQ(a.ringWrite.load(), b.ringWrite.load());
    const uint64_t frames = std::min<uint64_t>(a.ringWrite.load(), kRingFrames);
    for (uint64_t f = 0; f < 2 * frames; ++f) ASSERT_EQ(a.ring[f], b.ring[f]) << "frame " << f / 2;
    ASSERT_EQ(0, std::memcmp(a.soundRam, b.soundRam, sizeof(a.soundRam)));
    ASSERT_EQ(a.spdif.IRQINFO, b.spdif.IRQINFO);
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i) {
        EXPECT_EQ(a.events[i].type, b.events[i].type);
        EXPECT_EQ(a.events[i].cycle, b.events[i].cycle);
    }
}

struct Scene {
    const char* name;
    bool reverbOverSamples;
    bool interrupts;
    bool lowMemory; // some voices play from the mixer's own areas
    bool streamedInput; // blocks of input arrive by auto-DMA now and then, and the input runs dry between
    bool anyVolumes;    // master, effect and core volumes of either sign up to their extremes, masters sweeping
};

// Each core's master, effect, core-to-core and input volumes: extremes, either sign, and sweeping masters.
void drawVolumes(Pair& p, std::mt19937& rng) {
    const uint16_t extremes[] = {0x8000, 0x7FFF, 0xFFFF, 0x0001, 0x4000, 0xC000};
    for (uint32_t core = 0; core < 2; ++core)
        for (uint32_t r = 0; r < 8; ++r) {
            uint16_t value = rng() % 2 ? extremes[rng() % 6] : static_cast<uint16_t>(rng());
            if (r < 2 && rng() % 3 == 0) value = static_cast<uint16_t>(0x8000 | (rng() & 0x7F7F));
            p.write(0x760 + core * 0x28 + 2 * r, value);
        }
}

// Each build of the steady voices' loop that the processor runs.
class VoiceBatchProperty : public testing::TestWithParam<std::tuple<Scene, VoiceLoopBuild>> {};

TEST_P(VoiceBatchProperty, RunsEqualSampleBySampleStepping) {
    const auto [setup, loop] = GetParam();
    if (loop == VoiceLoopBuild::Avx2 && spu2BestVoiceLoop() != VoiceLoopBuild::Avx2)
        GTEST_SKIP() << "this processor has no AVX2";
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        Pair p(loop);
        spu2_test::SceneOptions scene;
        scene.lowMemory = setup.lowMemory;
        scene.loopAddresses = true;
        scene.reverbOverSamples = setup.reverbOverSamples;
        scene.interrupts = setup.interrupts;
        spu2_test::setUpScene(p, rng, scene);
        if (setup.anyVolumes) drawVolumes(p, rng);
        for (int step = 0; step < 40; ++step) {
            const uint32_t samples = step % 4 == 0 ? 1024 : 1 + rng() % 200;
            p.advance(768ull * samples + rng() % 768);
            expectSame(p.exact.s(), p.batched.s(), step);
            if (HasFatalFailure()) return;
            const uint32_t core = rng() % 2;
            p.write(core * 0x400 + (rng() % 2 ? 0x1A4 : 0x1A0), static_cast<uint16_t>(rng()));
            if (setup.interrupts && step % 5 == 0) {
                // Acknowledge by turning the interrupt off and on again.
                p.write(core * 0x400 + 0x19A, 0x8080);
                p.write(core * 0x400 + 0x19A, 0x80C0);
            }
            // A stream's next blocks arrive between steps.
            spu2_test::fillBlocks(p, rng, 0x20000 + 8 * (rng() % 88), 8, 96);
            if (setup.streamedInput && step % 3 == 0) {
                const uint32_t dmaCore = rng() % 2;
                p.write(dmaCore * 0x400 + 0x1B0, rng() % 4 == 0 ? 0 : static_cast<uint16_t>(1u << dmaCore));
                // Sometimes no block follows: the input starves at once.
                std::vector<int16_t> block(256 * (rng() % 4));
                for (int16_t& h : block) h = static_cast<int16_t>(rng());
                if (!block.empty()) p.dmaWrite(dmaCore, block);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, VoiceBatchProperty,
                         testing::Combine(testing::Values(Scene{"plain", false, false, false, false, false},
                                                          Scene{"reverb_over_samples", true, false, false, false, false},
                                                          Scene{"interrupts", false, true, false, false, false},
                                                          Scene{"low_memory", false, false, true, false, false},
                                                          Scene{"streamed_input", false, false, false, true, false},
                                                          Scene{"any_volumes", false, false, false, false, true},
                                                          Scene{"everything", true, true, true, false, false}),
                                          testing::Values(VoiceLoopBuild::Portable, VoiceLoopBuild::Avx2)),
                         [](const testing::TestParamInfo<std::tuple<Scene, VoiceLoopBuild>>& info) {
                             const bool avx2 = std::get<1>(info.param) == VoiceLoopBuild::Avx2;
                             return std::string(std::get<0>(info.param).name) + (avx2 ? "_avx2" : "_portable");
                         });

} // namespace
} // namespace qor_spu2
