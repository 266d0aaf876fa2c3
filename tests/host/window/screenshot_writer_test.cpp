#include "host/window/screenshot_writer.h"
#include "tests/support/test_folder.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// A GS stand-in whose picture can change size between shots.
struct FakeGs {
    uint32_t width = 0, height = 0;
    int calls = 0;
    int snapshot(uint8_t* dst, uint32_t* w, uint32_t* h, int32_t capacity) {
        ++calls;
        if (width == 0) return -2;
        *w = width;
        *h = height;
        const int32_t need = int32_t(width * height * 4);
        if (!dst || capacity < need) return -3;
        for (int32_t i = 0; i < need; ++i)
            dst[i] = uint8_t(i * 7);
        return 0;
    }
    qor_host::SnapshotRgba fn() {
        return [this](uint8_t* d, uint32_t* w, uint32_t* h, int32_t c) { return snapshot(d, w, h, c); };
    }
};

bool read_png(const fs::path& path, uint32_t& w, uint32_t& h, std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    w = image.width;
    h = image.height;
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

TEST(ScreenshotWriter, PeriodicShotsAreNamedByBlank) {
    const fs::path dir = fresh_test_dir("shots") / "new" / "deeper";
    FakeGs gs;
    gs.width = 3;
    gs.height = 2;
    qor_host::ScreenshotWriter writer(gs.fn(), dir, 600);
    for (uint64_t blank = 1; blank <= 1200; ++blank)
        writer.on_blank(blank);
    EXPECT_EQ(writer.written(), 2u);
    EXPECT_TRUE(fs::exists(dir / "frame_000600.png"));
    EXPECT_TRUE(fs::exists(dir / "frame_001200.png"));
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(read_png(dir / "frame_000600.png", w, h, rgba));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        ASSERT_EQ(rgba[i], uint8_t(i * 7)) << i;
}

TEST(ScreenshotWriter, NamedShotsFollowThePictureSize) {
    const fs::path dir = fresh_test_dir("named");
    FakeGs gs;
    qor_host::ScreenshotWriter writer(gs.fn(), dir, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writer.write_named_shot("title"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qor] shot 'title': nothing to show yet\n");
    EXPECT_FALSE(writer.write_named_shot(""));
    gs.width = 2;
    gs.height = 2;
    EXPECT_TRUE(writer.write_named_shot("small"));
    gs.width = 64;
    gs.height = 40;
    EXPECT_TRUE(writer.write_named_shot("title"));
    // A picture of the size already held is taken in one call; a smaller one fits the same buffer.
    gs.calls = 0;
    EXPECT_TRUE(writer.write_named_shot("again"));
    EXPECT_EQ(gs.calls, 1);
    gs.width = 2;
    EXPECT_TRUE(writer.write_named_shot("narrow"));
    EXPECT_EQ(gs.calls, 2);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(read_png(dir / "title.png", w, h, rgba));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 40u);
    ASSERT_TRUE(read_png(dir / "narrow.png", w, h, rgba));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 40u);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        ASSERT_EQ(rgba[i], uint8_t(i * 7)) << i;
}

TEST(ScreenshotWriter, UnwritableFolderStopsPeriodicShots) {
    const fs::path dir = fresh_test_dir("blocked");
    write_file(dir / "file", "x");
    FakeGs gs;
    gs.width = gs.height = 1;
    testing::internal::CaptureStderr();
    qor_host::ScreenshotWriter writer(gs.fn(), dir / "file" / "shots", 1);
    EXPECT_EQ(writer.period(), 0u);
    EXPECT_FALSE(writer.write_named_shot("x"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qor] cannot create the screenshot folder "), std::string::npos);
    EXPECT_NE(err.find("[qor] cannot write " + (dir / "file" / "shots" / "x.png").string() + ": "),
              std::string::npos);
}

// Writes a picture that does not compress while the process may write at most limit bytes per file, then
// ends the process: 0 when the outcome is the expected one.
[[noreturn]] void shot_under_file_limit(const fs::path& dir, rlim_t limit, bool written) {
    std::signal(SIGXFSZ, SIG_IGN);
    uint32_t x = 12345;
    qor_host::SnapshotRgba noise = [&x](uint8_t* d, uint32_t* w, uint32_t* h, int32_t cap) {
        *w = *h = 64;
        if (!d || cap < 64 * 64 * 4) return -3;
        for (int i = 0; i < 64 * 64 * 4; ++i)
            d[i] = uint8_t((x = x * 1103515245u + 12345u) >> 24);
        return 0;
    };
    qor_host::ScreenshotWriter writer(noise, dir, 0);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) std::exit(10);
    if (writer.write_named_shot("shot") != written) std::exit(11);
    if (fs::exists(dir / "shot.png") != written) std::exit(12);
    if (fs::exists(dir / "shot.png.part")) std::exit(13);
    if (written && fs::file_size(dir / "shot.png") < 64 * 64 * 4) std::exit(14);
    std::exit(0);
}

// A disk that fills up while the picture is written, by the system's own file-size limit, so the write fails
// the way a full disk fails it: nothing is left under the final name, and nothing half-written beside it.
TEST(ScreenshotWriter, AShotThatCannotBeWrittenWholeLeavesNoFile) {
    const fs::path dir = fresh_test_dir("full-disk");
    struct Case {
        const char* name;
        rlim_t limit;
        bool written;
    };
    const Case cases[] = {{"room for nothing", 0, false},
                          {"room for the header", 200, false},
                          {"room for half", 8192, false},
                          {"room enough", RLIM_INFINITY, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit holds for the captured standard error as well: only the outcome is looked at.
        EXPECT_EXIT(shot_under_file_limit(dir, c.limit, c.written), ::testing::ExitedWithCode(0), "");
        fs::remove(dir / "shot.png");
    }
}

} // namespace
