// An IOP module of ours plays a tone through the SPU2 library: our EE program loads it twice, half a second
// and one and a half seconds into the run (its first load uploads a square-wave ADPCM block by DMA and keys a
// voice on, its second keys the voice off), and qor --wav records what the library mixed; with the IOP run
// inline and on its own thread (which opens the library there).
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

class Spu2ToneThroughQor : public ::testing::TestWithParam<bool> {};

// A fresh folder with the program and, in its host0: folder, the module it loads; and a script that ends the
// run at a fixed vblank, however loaded the machine: 150 vblanks are 120,000 frames.
fs::path tone_program_folder(const std::string& name) {
    const fs::path dir = fresh_test_dir(name);
    fs::create_directories(dir / "MODULES");
    fs::copy_file(SPU2_TONE_IRX, dir / "MODULES" / "SPU2_TONE.IRX");
    fs::copy_file(SPU2_TONE_DEMO_ELF, dir / "spu2_tone_demo.elf");
    write_file(dir / "script.txt", "150 quit\n");
    return dir;
}

TEST_P(Spu2ToneThroughQor, TheIopModulesToneIsInTheWav) {
    const bool iopThread = GetParam();
    const fs::path dir = tone_program_folder(iopThread ? "e2e-spu2-tone-thread" : "e2e-spu2-tone");
    const fs::path elf = dir / "spu2_tone_demo.elf";
    const fs::path wav_path = dir / "out.wav";
    const Ended e = Process({QOR_BIN, "--game-module", SPU2_TONE_DEMO_MODULE, "--headless", "--input-script",
                             (dir / "script.txt").string(), "--spu2-dir", SPU2_LIBRARY_DIR, "--wav",
                             wav_path.string(), elf.string()},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                             std::string("QOR_IOP_THREAD=") + (iopThread ? "1" : "0")})
                        .wait(90);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("tone on"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("tone off"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("spu2_tone: voice keyed on"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("spu2_tone: voice keyed off"), std::string::npos) << e.out;

    qor_test::Wav w;
    ASSERT_TRUE(qor_test::read_wav(qor_test::read_file(wav_path), w)) << e.out;
    ASSERT_EQ(w.rate, 48000u);
    ASSERT_EQ(w.channels, 2u);
    ASSERT_EQ(w.bits, 16u);
    const size_t frames = w.samples.size() / 2;
    EXPECT_NEAR(double(frames), 120000.0, 4800.0) << frames;

    // Sounding: from the first sample off zero to the last loud one; the output's DC filter then lets go
    // within 2,400 frames, and silence follows.
    size_t first = frames, last = 0, uneven = 0;
    for (size_t i = 0; i < frames; ++i) {
        uneven += w.samples[2 * i] != w.samples[2 * i + 1];
        if (w.samples[2 * i] != 0) first = std::min(first, i);
        if (std::abs(w.samples[2 * i]) > 4096) last = i;
    }
    EXPECT_EQ(uneven, 0u) << "frames whose left and right differ: the voice is centred";
    ASSERT_LT(first, frames) << "the WAV is silent\n" << e.out;
    // The first load comes half a second (30 vblanks) in, the second a second (60 vblanks) later.
    EXPECT_NEAR(double(first) / 48000, 30 / 59.94, 0.02) << first;
    EXPECT_NEAR(double(last + 1 - first) / 48000, 60 / 59.94, 0.01) << first << " to " << last;
    ASSERT_GT(frames, last + 2400 + 48000 / 4) << "a quarter of a second after the key-off";
    size_t after = 0;
    for (size_t i = last + 2400; i < frames; ++i) after += w.samples[2 * i] != 0;
    EXPECT_EQ(after, 0u) << "sound after the key-off";

    // Its frequency by zero crossings, its level by peak and RMS, away from the attack and the release.
    const size_t from = first + 4800, to = last - 4800;
    size_t crossings = 0;
    int16_t peak = 0;
    double squares = 0;
    for (size_t i = from; i < to; ++i) {
        const int16_t s = w.samples[2 * i];
        crossings += (s < 0) != (w.samples[2 * (i + 1)] < 0);
        peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
        squares += double(s) * s;
    }
    const double seconds = double(to - from) / 48000;
    EXPECT_NEAR(crossings / 2.0 / seconds, 750.0, 5.0) << crossings << " crossings in " << seconds << " s";
    // 16384 through full envelope, voice and master volume: a square wave of about half full scale, its
    // edges rounded by the interpolation and its halves tilted by the output's DC filter.
    EXPECT_NEAR(std::sqrt(squares / double(to - from)), 16000.0, 1600.0);
    EXPECT_GE(peak, 16000);
    EXPECT_LT(peak, 20000);
}

// A WAV that stops being written part way (the file-size limit makes its writes fail with EFBIG) is named
// and ends the run, which goes on to its end, with the output code.
TEST(Spu2ToneWav, AWavWriteErrorEndsTheRunWithTheOutputCode) {
    const fs::path dir = tone_program_folder("e2e-spu2-tone-wav-error");
    const fs::path elf = dir / "spu2_tone_demo.elf";
    const fs::path wav_path = dir / "out.wav";
    // 256 blocks (128 KiB in the shell's 512-byte blocks) hold the log but not the 480 KB the WAV needs; the
    // ignored SIGXFSZ stays ignored across exec, so a write past the limit fails instead of killing qor.
    const Ended e = Process({"/bin/sh", "-c", "ulimit -f 256 && trap '' XFSZ && exec \"$0\" \"$@\"", QOR_BIN,
                             "--game-module", SPU2_TONE_DEMO_MODULE, "--headless", "--input-script",
                             (dir / "script.txt").string(), "--spu2-dir", SPU2_LIBRARY_DIR, "--wav",
                             wav_path.string(), elf.string()},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"})
                        .wait(90);
    EXPECT_EQ(e.code, 6) << e.out;
    EXPECT_NE(e.out.find("[qor-spu2] the WAV " + wav_path.string() + " stopped at "), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor] not written: the WAV " + wav_path.string() + " (the lines above say why)\n"),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("[qor] exit: an output asked for was not written, code 6 ("), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("spu2_tone: voice keyed off"), std::string::npos) << "the run went on\n" << e.out;
    EXPECT_LE(fs::file_size(wav_path), 256u * 512u);
}

INSTANTIATE_TEST_SUITE_P(Iop, Spu2ToneThroughQor, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "IopThread" : "Inline"; });

} // namespace
