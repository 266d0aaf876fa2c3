// The core's SPU2 and the SPU2 library are one design: the same register and DMA stream gives the same
// samples through both.
#include "tests/core/SPU2/spu2_core_fixture.h"

#include "core/SPU2/Spu2ReverbBuilds.h"

#include "tests/spu2/random_scene.h"
#include "tests/spu2/spu2_test_library.h"

#include <random>

namespace spu2_core_test {
namespace {

// The library through its exports, with the same rig the scenes write through.
struct LibraryRig {
    spu2_test::Spu2Library& lib;
    void write(u32 offset, u16 value) { lib.write16(kSpu2RegisterBase + offset, value); }
    void poke(u32 address, int16_t value) {
        write(kTsaH, static_cast<u16>(address >> 16));
        write(kTsaL, static_cast<u16>(address));
        write(kData, static_cast<u16>(value));
    }
};

class Spu2CoreAgainstLibrary : public Spu2Core {
protected:
    void SetUp() override {
        Spu2Core::SetUp();
        // The library's own filters: the AVX2 build may saturate elsewhere (its own test shows where).
        Spu2SelectReverbBuild(Spu2VectorLevel::Sse41);
        ASSERT_EQ(spu2_test::load_spu2_library(lib), "");
        ASSERT_EQ(lib.open(), 0);
    }
    void TearDown() override {
        if (lib.close) lib.close();
        Spu2Core::TearDown();
    }
    std::vector<float> libraryFrames() {
        std::vector<float> out;
        std::vector<float> chunk(2 * 4096);
        for (;;) {
            const u64 n = lib.pull_output(chunk.data(), 4096);
            if (n == 0) return out;
            out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * n));
        }
    }
    // Both run `samples` samples in runs of 1,024; then the frames of each.
    // The core from event to event as the IOP meets them, the library in its own steps.
    void runBoth(u32 samples) {
        const u64 end = iopRegs.cycle + u64{768} * samples;
        runUntil([&] { return iopRegs.cycle >= end; }, u64{768} * samples);
        for (u32 done = 0; done < samples; done += 1024) lib.advance(u64{768} * std::min(1024u, samples - done));
    }
    // Blocks of random sample data sent by DMA on core 0 to both.
    void uploadBoth(u32 address, std::mt19937& rng, u32 halfwords) {
        std::vector<u16> words(halfwords);
        for (u32 k = 0; k < halfwords; ++k) {
            words[k] = static_cast<u16>(rng());
            if (k % 8 == 0) words[k] = static_cast<u16>((words[k] & 0x04FF) | ((k / 8) % 16 == 15 ? 0x0300 : 0));
            IopMemWrite16(0x40000 + 2 * k, words[k]);
        }
        setTsa(0, address);
        LibraryRig{lib}.write(kTsaH, static_cast<u16>(address >> 16));
        LibraryRig{lib}.write(kTsaL, static_cast<u16>(address));
        IopMemWrite32(0x1F8010F0, 1u << 19);
        IopMemWrite32(0x1F8010C0, 0x40000);
        IopMemWrite32(0x1F8010C4, (1u << 16) | (halfwords / 2));
        IopMemWrite32(0x1F8010C8, 0x01000201);
        lib.dma_write(0, words.data(), 2 * halfwords);
    }

    spu2_test::Spu2Library lib;
};

TEST_F(Spu2CoreAgainstLibrary, FortyEightVoicesWithReverbGiveTheSameSamples) {
    struct Case {
        unsigned seed;
        spu2_test::SceneOptions options;
    };
    spu2_test::SceneOptions interrupts;
    interrupts.interrupts = true;
    spu2_test::SceneOptions overSamples;
    overSamples.reverbOverSamples = true;
    overSamples.loopAddresses = true;
    const Case cases[] = {{3, {}}, {4, interrupts}, {5, overSamples}};
    for (const Case& c : cases) {
        if (&c != cases) SetUp();
        std::mt19937 a(c.seed), b(c.seed);
        spu2_test::setUpScene(*this, a, c.options);
        LibraryRig rig{lib};
        spu2_test::setUpScene(rig, b, c.options);
        std::mt19937 data(c.seed + 100);
        uploadBoth(0x50000, data, 0x1000);
        runBoth(6000);
        const std::vector<float> core = frames();
        ASSERT_EQ(core.size(), 2u * 6000);
        EXPECT_TRUE(core == libraryFrames()) << "seed " << c.seed;
        for (u32 r = 0; r < 0x800; r += 2) ASSERT_EQ(read(r), lib.read16(kSpu2RegisterBase + r)) << std::hex << r;
        TearDown();
    }
}

} // namespace
} // namespace spu2_core_test
