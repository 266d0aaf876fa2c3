// The IOP tone program run by qor with the SPU2 and graphics libraries, and an input script that captures
// 40 frames while the tone sounds: the capture's sound stream decodes to the tone's 750 Hz.
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(Spu2ToneCaptureThroughQor, TheCapturesSoundIsTheTone) {
    const fs::path dir = fresh_test_dir("e2e-spu2-tone-capture");
    fs::create_directories(dir / "MODULES");
    fs::copy_file(SPU2_TONE_IRX, dir / "MODULES" / "SPU2_TONE.IRX");
    const fs::path elf = dir / "spu2_tone_demo.elf";
    fs::copy_file(SPU2_TONE_DEMO_ELF, elf);
    const fs::path shots = dir / "shots", script = dir / "script.txt";
    // The tone sounds from vblank 30 to vblank 90; the capture takes vblanks 40 to 80.
    write_file(script, "40 capture tone 40\n150 quit\n");
    const Ended e = Process({QOR_BIN, "--game-module", SPU2_TONE_DEMO_MODULE, "--headless", "--input-script",
                             script.string(), "--spu2-dir", SPU2_LIBRARY_DIR, "--gs-dir", GS_LIBRARY_DIR, "--shots",
                             shots.string(), "--shot-every", "1000000", elf.string()},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                             "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()})
                        .wait(90);
    ASSERT_EQ(e.code, 0) << e.out;
    const fs::path clip = shots / "tone.mp4";
    ASSERT_TRUE(fs::is_regular_file(clip)) << e.out;
    EXPECT_EQ(qor_test::run_output("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
                                   "-of default=nw=1 " + qor_test::quoted(clip)),
              "sample_rate=48000\nchannels=2\n");

    const std::string raw = qor_test::run_output("ffmpeg -v error -i " + qor_test::quoted(clip) +
                                                 " -map 0:a:0 -f s16le -ac 1 -ar 48000 -");
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    // 40 frames at 59.94 Hz are about 32,000 samples.
    ASSERT_GT(s.size(), 24000u) << e.out;
    // Crossings of a band around zero, away from the encoder's start and end.
    const size_t from = 4800, to = s.size() - 4800;
    size_t crossings = 0;
    int side = 0;
    double squares = 0;
    for (size_t i = from; i < to; ++i) {
        const int now = s[i] > 2048 ? 1 : s[i] < -2048 ? -1 : 0;
        if (now != 0 && side != 0 && now != side) ++crossings;
        if (now != 0) side = now;
        squares += double(s[i]) * s[i];
    }
    const double seconds = double(to - from) / 48000;
    EXPECT_NEAR(crossings / 2.0 / seconds, 750.0, 5.0) << crossings << " crossings in " << seconds << " s";
    EXPECT_GT(std::sqrt(squares / double(to - from)), 8000.0) << "the tone is loud, not silence";
}

} // namespace
