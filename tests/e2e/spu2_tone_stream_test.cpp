// The tone module's sound stream as qor's IOP hands it to the SPU2 library (its call log: the register
// writes, the DMA writes with their data, the advances), played again into the core's SPU2 and into the
// library: the same samples, frame for frame, and the same registers at the end.
#include "tests/core/SPU2/spu2_core_fixture.h"
#include "tests/spu2/spu2_test_library.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace spu2_core_test {
namespace {

constexpr u32 kChannel4 = 0x1F8010C0, kChannel7 = 0x1F801500, kDpcr = 0x1F8010F0, kDpcr2 = 0x1F801570;
// Where the core's DMA takes each write's data from: IOP RAM that nothing else uses here.
constexpr u32 kStaging = 0x100000;

struct Call {
    char kind = 0;
    u64 cycles = 0;  // an advance's cycles
    u32 address = 0; // a write's address, a DMA's core
    u32 value = 0;
    std::vector<u8> data;
};

// The log's lines; false at the first one that does not read.
bool parse(const std::string& text, std::vector<Call>& calls) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Call c;
        unsigned long long at = 0, n = 0;
        unsigned a = 0, v = 0;
        c.kind = line.empty() ? 0 : line[0];
        if (c.kind == 'W' && std::sscanf(line.c_str(), "W %llu %x %x", &at, &a, &v) == 3) {
            c.address = a;
            c.value = v;
        } else if (c.kind == 'A' && std::sscanf(line.c_str(), "A %llu %llu", &at, &n) == 2) {
            c.cycles = n;
        } else if (c.kind == 'D' && std::sscanf(line.c_str(), "D %llu %u %u", &at, &a, &v) == 3) {
            c.address = a;
            c.value = v;
            const size_t hex = line.rfind(' ');
            if (v == 0 || hex == std::string::npos || line.size() - hex - 1 != 2 * size_t{v}) return false;
            for (size_t i = hex + 1; i < line.size(); i += 2) c.data.push_back(u8(std::stoul(line.substr(i, 2), nullptr, 16)));
        } else {
            return false;
        }
        calls.push_back(std::move(c));
    }
    return true;
}

class Spu2ToneStream : public Spu2Core {
protected:
    void SetUp() override {
        Spu2Core::SetUp();
        IopMemWrite32(kDpcr, 1u << 19);
        IopMemWrite32(kDpcr2, 1u << 3);
        ASSERT_EQ(spu2_test::load_spu2_library(lib), "");
        ASSERT_EQ(lib.open(), 0);
    }
    void TearDown() override {
        if (lib.close) lib.close();
        Spu2Core::TearDown();
    }
    // The core takes a DMA write through its channel from IOP RAM, whole blocks where the size allows.
    void dma_to_core(u32 core, const std::vector<u8>& data) {
        for (size_t i = 0; i < data.size(); ++i) IopMemWrite8(kStaging + u32(i), data[i]);
        const u32 words = u32(data.size() + 3) / 4;
        const u32 bcr = words % 16 == 0 ? (words / 16) << 16 | 16 : 1u << 16 | words;
        const u32 channel = core ? kChannel7 : kChannel4;
        IopMemWrite32(channel, kStaging);
        IopMemWrite32(channel + 4, bcr);
        IopMemWrite32(channel + 8, 0x01000201);
    }
    void take_frames() {
        std::vector<float> chunk(2 * 4096);
        for (u64 n; (n = lib.pull_output(chunk.data(), 4096)) != 0;)
            lib_frames.insert(lib_frames.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(2 * n));
        const std::vector<float> f = frames();
        core_frames.insert(core_frames.end(), f.begin(), f.end());
    }
    void play(const std::vector<Call>& calls) {
        for (const Call& c : calls) {
            switch (c.kind) {
            case 'W':
                IopMemWrite16(c.address, u16(c.value));
                lib.write16(c.address, u16(c.value));
                break;
            case 'D':
                ASSERT_LT(c.data.size(), size_t{0x40000}) << "one channel block";
                dma_to_core(c.address, c.data);
                lib.dma_write(c.address, c.data.data(), u32(c.data.size()));
                break;
            case 'A': {
                const u64 end = iopRegs.cycle + c.cycles;
                ASSERT_TRUE(runUntil([&] { return iopRegs.cycle >= end; }, c.cycles));
                lib.advance(c.cycles);
                take_frames();
                break;
            }
            default: break;
            }
        }
    }

    spu2_test::Spu2Library lib;
    std::vector<float> core_frames, lib_frames;
};

TEST_F(Spu2ToneStream, TheToneModulesStreamGivesTheSameSamplesInTheCoreAndTheLibrary) {
    const fs::path dir = fresh_test_dir("e2e-spu2-tone-stream");
    fs::create_directories(dir / "MODULES");
    fs::copy_file(SPU2_TONE_IRX, dir / "MODULES" / "SPU2_TONE.IRX");
    fs::copy_file(SPU2_TONE_DEMO_ELF, dir / "spu2_tone_demo.elf");
    // 150 vblanks: the tone is keyed on at 30 and off at 90.
    qor_test::write_file(dir / "script.txt", "150 quit\n");
    const fs::path log = dir / "calls.log";
    const Ended e = Process({QOR_BIN, "--game-module", SPU2_TONE_DEMO_MODULE, "--headless", "--input-script",
                             (dir / "script.txt").string(), "--spu2-dir", SPU2_LIBRARY_DIR,
                             (dir / "spu2_tone_demo.elf").string()},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1", "QOR_IOP_THREAD=0",
                             "QOR_SPU2_CALLLOG=" + log.string()})
                        .wait(90);
    ASSERT_EQ(e.code, 0) << e.out;
    ASSERT_NE(e.out.find("spu2_tone: voice keyed off"), std::string::npos) << e.out;

    std::vector<Call> calls;
    ASSERT_TRUE(parse(qor_test::read_file(log), calls)) << "a line of the call log does not read";
    u64 cycles = 0, dma_bytes = 0;
    for (const Call& c : calls) {
        cycles += c.cycles;
        dma_bytes += c.data.size();
    }
    ASSERT_GT(dma_bytes, 0u) << "the module uploads its block by DMA";
    ASSERT_GT(cycles, u64{768} * 48000 * 2) << "more than two seconds of sound";

    play(calls);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(core_frames.size(), lib_frames.size());
    size_t loud = 0, first_difference = core_frames.size();
    for (size_t i = 0; i < core_frames.size(); ++i) {
        loud += std::abs(core_frames[i]) > 0.25f;
        if (core_frames[i] != lib_frames[i] && first_difference == core_frames.size()) first_difference = i;
    }
    EXPECT_GT(loud, size_t{48000}) << "the tone sounds for a second";
    EXPECT_EQ(first_difference, core_frames.size()) << "first differing sample (frame " << first_difference / 2 << ")";
    for (u32 r = 0; r < 0x800; r += 2) EXPECT_EQ(read(r), lib.read16(kSpu2RegisterBase + r)) << std::hex << r;
}

} // namespace
} // namespace spu2_core_test
