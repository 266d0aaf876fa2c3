// A guest program of ours plays a movie made here by the ffmpeg command, as elementary video and as a program
// stream, under qor: the pictures it receives are the bit-exact decode of the same stream by the command,
// in the library's macroblock layout with alpha 0x80.
#include "tests/runtime/sdk/support/guest_program_runner.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 72, kHeight = 40, kFrames = 12;

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Rows of RGBA pixels to 16-pixel columns of the height rounded up to 16, alpha 0x80, zero outside.
std::vector<uint8_t> column_layout(const uint8_t* rgba, int width, int height) {
    const int columns = (width + 15) / 16, rows = (height + 15) & ~15;
    std::vector<uint8_t> out(size_t(columns) * rows * 64);
    for (int c = 0; c < columns; ++c)
        for (int y = 0; y < rows; ++y)
            for (int i = 0; i < 16; ++i) {
                uint8_t* px = &out[(size_t(c) * rows + y) * 64 + 4 * i];
                const int x = 16 * c + i;
                if (x < width && y < height)
                    for (int k = 0; k < 3; ++k)
                        px[k] = rgba[(size_t(y) * width + x) * 4 + k];
                px[3] = 0x80;
            }
    return out;
}

size_t first_difference(const std::string& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (static_cast<uint8_t>(a[i]) != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

} // namespace

TEST(MpegMovieThroughQor, PicturesEqualTheBitExactDecodeOfTheCommand) {
    if (!run("ffmpeg -version > /dev/null 2>&1")) GTEST_SKIP() << "the ffmpeg command is not installed";
    qor_test::TempDir dir("qor-mpeg");
    const std::string d = dir.path().string();
    ASSERT_TRUE(run("ffmpeg -v error -f lavfi -i testsrc=size=" + std::to_string(kWidth) + "x" +
                    std::to_string(kHeight) + ":rate=30000/1001 -frames:v " + std::to_string(kFrames) +
                    " -c:v mpeg2video -g 6 -bf 2 -q:v 5 -y " + d + "/movie.m2v"));
    ASSERT_TRUE(run("ffmpeg -v error -i " + d + "/movie.m2v -c copy -f vob -y " + d + "/movie.mpg"));
    ASSERT_TRUE(run("ffmpeg -v error -cpuflags 0 -flags:v +bitexact -idct simple -i " + d +
                    "/movie.m2v -sws_flags bilinear+accurate_rnd+bitexact -f rawvideo -pix_fmt rgba -y " + d +
                    "/reference.rgba"));
    const fs::path elf = dir / "mpeg_movie.elf";
    fs::copy_file(MPEG_MOVIE_ELF, elf);
    GuestProgramRun movie{MPEG_MOVIE_MODULE, elf, dir / "user"};
    const Ended e = run_guest_program(movie);
    ASSERT_EQ(e.code, 0) << e.out;
    const std::string es = qor_test::read_file(dir / "movie.m2v");
    for (const std::string& want :
         {"elementary bytes " + std::to_string(es.size()), "fed " + std::to_string(es.size()),
          "elementary pictures " + std::to_string(kFrames), std::string("width ") + std::to_string(kWidth),
          std::string("height ") + std::to_string(kHeight), "program pictures " + std::to_string(kFrames),
          "video payload bytes " + std::to_string(es.size()), std::string("video callbacks 1"),
          // 29.97 pictures a second without time stamps: one picture period, two vblanks, apart.
          "elementary vblanks from first to last picture " + std::to_string(2 * (kFrames - 1))})
        EXPECT_NE(e.out.find(want + "\n"), std::string::npos) << want << "\n" << e.out;

    const std::string reference = qor_test::read_file(dir / "reference.rgba");
    const size_t frame = size_t(kWidth) * kHeight * 4;
    ASSERT_EQ(reference.size(), frame * kFrames);
    std::vector<uint8_t> want;
    for (int f = 0; f < kFrames; ++f) {
        const auto one = column_layout(reinterpret_cast<const uint8_t*>(reference.data()) + f * frame, kWidth, kHeight);
        want.insert(want.end(), one.begin(), one.end());
    }
    for (const char* name : {"es.rgba", "ps.rgba"}) {
        const std::string got = qor_test::read_file(dir / name);
        EXPECT_EQ(got.size(), want.size()) << name;
        EXPECT_EQ(first_difference(got, want), std::string::npos) << name;
    }
}
