// The full-screen layer's images: the placeholder first and the real texture once the loader has decoded
// it and a frame has uploaded it, the cache of 128 forgetting the least recently used, covers in four
// formats made by outside tools, broken files, SVG icons in the three fit modes against rsvg-convert, and
// the layout scale of the 1280 x 720 canvas.
#include "GS/Renderers/Common/GSDevice.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/SvgImage.h"
#include "common/Console.h"
#include "common/image/Image.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Frees of blocks of 1 MiB or more, counted per thread: an image's pixels, not the small things every
// frame frees.
namespace {
thread_local size_t t_large_frees = 0;
void count_free(void* p) {
    if (p && malloc_usable_size(p) >= (size_t{1} << 20)) ++t_large_frees;
    std::free(p);
}
} // namespace

void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { count_free(p); }
void operator delete(void* p, std::size_t) noexcept { count_free(p); }

namespace {

namespace fs = std::filesystem;
using namespace ImGuiFullscreen;

std::mutex g_log_lock;
std::vector<std::string> g_log;
void capture_log(LogLevel, LogColour, std::string_view message) {
    std::lock_guard lock(g_log_lock);
    g_log.emplace_back(message);
}
bool logged(const std::string& text) {
    std::lock_guard lock(g_log_lock);
    for (const std::string& l : g_log)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class Textures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        {
            std::lock_guard lock(g_log_lock);
            g_log.clear();
        }
        SetHostLogCallback(LogLevel::Dev, capture_log);
        placeholder = dir.file("placeholder.png");
        ASSERT_TRUE(run("convert -size 4x4 xc:'#ff0000' PNG32:" + placeholder));
        ASSERT_TRUE(Initialize(placeholder.c_str()));
    }
    void TearDown() override {
        Shutdown(true);
        SetHostLogCallback(LogLevel::None, nullptr);
    }
    // Frames run until the loader has nothing left and its images are uploaded.
    static void run_frames_until_loaded() {
        do {
            std::this_thread::yield();
            UploadAsyncTextures();
        } while (HasPendingTextures());
    }

    imgui_test::OverlayContext overlay;
    qor_test::TempDir dir{"qor-fullscreen-textures"};
    std::string placeholder;
};

// Covers that the loader finished together reach the screen over several frames, about one cover's bytes
// each, while small icons go many to a frame.
TEST_F(Textures, AFrameUploadsAboutOneCoversBytes) {
    std::vector<std::string> covers, icons;
    for (int i = 0; i < 3; ++i) covers.push_back(dir.file("big" + std::to_string(i) + ".png"));
    for (int i = 0; i < 4; ++i) icons.push_back(dir.file("icon" + std::to_string(i) + ".png"));
    ASSERT_TRUE(run("convert -size 512x512 xc:'#0000ff' PNG32:" + covers[0]));
    ASSERT_TRUE(run("convert -size 64x64 xc:'#00ff00' PNG32:" + icons[0]));
    for (size_t i = 1; i < covers.size(); ++i) fs::copy_file(covers[0], covers[i]);
    for (size_t i = 1; i < icons.size(); ++i) fs::copy_file(icons[0], icons[i]);
    const auto real = [](const std::vector<std::string>& names) {
        size_t n = 0;
        for (const std::string& c : names) n += GetCachedTexture(c) != GetPlaceholderTexture().get();
        return n;
    };
    for (const std::string& c : covers) GetCachedTexture(c);
    while (DecodedTextureCount() < covers.size()) std::this_thread::yield();
    UploadAsyncTextures();
    EXPECT_EQ(real(covers), 1u);
    EXPECT_EQ(DecodedTextureCount(), 2u);
    UploadAsyncTextures();
    UploadAsyncTextures();
    EXPECT_EQ(real(covers), 3u);
    for (const std::string& c : icons) GetCachedTexture(c);
    while (DecodedTextureCount() < icons.size()) std::this_thread::yield();
    UploadAsyncTextures();
    EXPECT_EQ(real(icons), icons.size());
}

// An image larger than a frame's share goes up in slices of rows over as many frames as its bytes take, the
// placeholder showing until the last; the texture then holds every row where it belongs (a vertical gradient
// tells rows apart).
TEST_F(Textures, AnImageLargerThanAFramesShareGoesUpOverFramesAndShowsWhole) {
    struct Case {
        int w, h;
        int frames; // kUploadBytesPerFrame (1 MiB) a frame
    };
    for (const Case c : {Case{512, 512, 1}, Case{512, 1024, 2}, Case{1000, 700, 3}, Case{2048, 1030, 9}}) {
        const std::string name = dir.file("tall" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        ASSERT_TRUE(run("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                        " gradient:'#ff0000-#0000ff' PNG32:" + name));
        GetCachedTexture(name);
        while (DecodedTextureCount() < 1) std::this_thread::yield();
        for (int f = 1; f < c.frames; ++f) {
            UploadAsyncTextures();
            EXPECT_EQ(GetCachedTexture(name), GetPlaceholderTexture().get()) << c.w << "x" << c.h << " frame " << f;
        }
        UploadAsyncTextures();
        FullscreenTexture* tex = GetCachedTexture(name);
        ASSERT_NE(tex, GetPlaceholderTexture().get()) << c.w << "x" << c.h;
        EXPECT_FALSE(HasPendingTextures());
        const auto* pixels = dynamic_cast<const GSTextureCPU*>(tex->GetTexture());
        ASSERT_NE(pixels, nullptr);
        const std::optional<RGBA8Image> image = LoadTextureImage(name);
        ASSERT_TRUE(image);
        int wrong_rows = 0;
        for (int y = 0; y < c.h; ++y)
            wrong_rows += std::memcmp(pixels->Row32(y), image->GetRow(static_cast<u32>(y)), static_cast<size_t>(c.w) * 4) != 0;
        EXPECT_EQ(wrong_rows, 0) << c.w << "x" << c.h;
    }
}

// The loader allocated a decoded image, so the loader frees it: a frame freeing it would take the
// loader's heap lock, which the background loader may hold while it is off the processor.
TEST_F(Textures, TheFrameLeavesFreeingItsImagesToTheLoader) {
    std::vector<std::string> covers;
    for (int i = 0; i < 2; ++i) covers.push_back(dir.file("cover" + std::to_string(i) + ".png"));
    ASSERT_TRUE(run("convert -size 512x512 xc:'#0000ff' PNG32:" + covers[0]));
    fs::copy_file(covers[0], covers[1]);
    for (const std::string& c : covers) GetCachedTexture(c);
    while (DecodedTextureCount() < covers.size()) std::this_thread::yield();
    const size_t before = t_large_frees;
    while (HasPendingTextures()) UploadAsyncTextures();
    EXPECT_EQ(t_large_frees, before);
    for (const std::string& c : covers) EXPECT_NE(GetCachedTexture(c), GetPlaceholderTexture().get());
    // Handed back, and freed while frames go on.
    while (SpentImageCount() > 0) {
        std::this_thread::yield();
        UploadAsyncTextures();
    }
}

TEST_F(Textures, PlaceholderFirstThenTheRealTextureAfterOneUpload) {
    const std::string cover = dir.file("cover.png");
    ASSERT_TRUE(run("convert -size 20x10 xc:'#00ff00' PNG32:" + cover));
    FullscreenTexture* first = GetCachedTexture(cover);
    EXPECT_EQ(first, GetPlaceholderTexture().get());
    run_frames_until_loaded();
    FullscreenTexture* later = GetCachedTexture(cover);
    ASSERT_NE(later, GetPlaceholderTexture().get());
    EXPECT_EQ(later->GetWidth(), 20);
    EXPECT_EQ(later->GetHeight(), 10);
    // The record the overlay draws with names the device texture.
    auto* record = static_cast<ImGuiManager::TextureData*>(later->GetID());
    EXPECT_EQ(record->backend_data, later->GetTexture());
}

#ifdef __linux__
// The scheduling policy of this process's thread of that name (the kernel keeps 15 bytes of it), or -1.
int thread_policy(std::string name) {
    name.resize(std::min<size_t>(name.size(), 15));
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // Fields after the name's closing parenthesis start at the third; the policy is the 41st.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 41 && fields >> field; ++i)
            if (i == 41) return std::stoi(field);
    }
    return -1;
}

// Decoding covers must never take processor time from a frame: the loader runs only where no other thread
// wants the processor, and a cover it decodes that way still reaches the screen.
TEST_F(Textures, TheLoaderRunsOnlyWhereNoOtherThreadWantsTheProcessor) {
    const std::string cover = dir.file("cover.png");
    ASSERT_TRUE(run("convert -size 16x16 xc:'#00ff00' PNG32:" + cover));
    GetCachedTexture(cover);
    run_frames_until_loaded();
    EXPECT_NE(GetCachedTexture(cover), GetPlaceholderTexture().get());
    EXPECT_EQ(thread_policy(kLoaderThreadName), SCHED_IDLE);
}
#endif

TEST_F(Textures, TheHundredTwentyNinthNameEvictsTheLeastRecentlyUsed) {
    for (int i = 0; i < 128; ++i) GetTexture(placeholder + "?" + std::to_string(i));
    EXPECT_EQ(TextureCacheSize(), 128u);
    // Touch the first, so the second is now the oldest.
    GetTexture(placeholder + "?0");
    GetTexture(placeholder + "?128");
    EXPECT_EQ(TextureCacheSize(), 128u);
    EXPECT_TRUE(TextureCacheContains(placeholder + "?0"));
    EXPECT_FALSE(TextureCacheContains(placeholder + "?1"));
    EXPECT_TRUE(TextureCacheContains(placeholder + "?2"));
    EXPECT_TRUE(InvalidateCachedTexture(placeholder + "?2"));
    EXPECT_FALSE(InvalidateCachedTexture(placeholder + "?2"));
}

TEST_F(Textures, CoversInFourFormatsFromOutsideTools) {
    const std::string png = dir.file("c.png"), jpg = dir.file("c.jpg"), bmp = dir.file("c.bmp"), webp = dir.file("c.webp");
    ASSERT_TRUE(run("convert -size 16x8 xc:'#3366cc' PNG32:" + png));
    ASSERT_TRUE(run("convert -size 16x8 xc:'#3366cc' " + jpg));
    ASSERT_TRUE(run("convert -size 16x8 xc:'#3366cc' BMP3:" + bmp));
    ASSERT_TRUE(run("cwebp -quiet -lossless " + png + " -o " + webp));
    for (const std::string& f : {png, jpg, bmp, webp}) {
        SCOPED_TRACE(f);
        std::optional<RGBA8Image> image = LoadTextureImage(f);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 16u);
        EXPECT_EQ(image->GetHeight(), 8u);
        const u32 p = image->GetPixels()[0];
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x33, 3);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66, 3);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0xCC, 3);
        EXPECT_NE(GetTexture(f), GetPlaceholderTexture().get());
    }
}

TEST_F(Textures, BrokenAndMissingFilesFallBackToThePlaceholder) {
    const std::string broken = dir.file("broken.png");
    std::ofstream(broken) << "not a png at all";
    EXPECT_EQ(GetTexture(broken), GetPlaceholderTexture().get());
    EXPECT_TRUE(logged("Failed to read texture resource '" + broken + "'"));
    EXPECT_EQ(GetTexture(dir.file("missing.png")), GetPlaceholderTexture().get());
    EXPECT_TRUE(logged("Failed to open texture resource"));
    // A cover that a loader rejects in the background keeps the placeholder too.
    const std::string bad_async = dir.file("bad.jpg");
    std::ofstream(bad_async) << "\xFF\xD8 truncated";
    GetCachedTexture(bad_async);
    run_frames_until_loaded();
    EXPECT_EQ(GetCachedTexture(bad_async), GetPlaceholderTexture().get());
}

TEST_F(Textures, WithoutAPlaceholderTheLayerDoesNotStart) {
    Shutdown(true);
    EXPECT_FALSE(Initialize(dir.file("none.png").c_str()));
    EXPECT_TRUE(logged("cannot continue"));
    ASSERT_TRUE(Initialize(placeholder.c_str()));
}

TEST(SizedKey, ShortestFloats) {
    EXPECT_EQ(SizedTextureKey("icons/star-1.svg", 64.0f, 16.0f, 1), "icons/star-1.svg_64x16_1");
    EXPECT_EQ(SizedTextureKey("a.svg", 12.5f, 7.0f, 2), "a.svg_12.5x7_2");
}

// The test's copy of an icon of Debian's theme, or empty when the theme is not installed.
std::string copy_icon(const qor_test::TempDir& dir) {
    const fs::path icon = "/usr/share/icons/Adwaita/scalable/places/folder-symbolic.svg";
    if (!fs::exists(icon)) return {};
    const std::string copy = dir.file("icon.svg");
    fs::copy_file(icon, copy);
    return copy;
}

std::optional<RGBA8Image> load_png(const std::string& path) {
    RGBA8Image image;
    if (!ImageLoadFromFile(&image, path.c_str())) return std::nullopt;
    return image;
}

// Largest difference of any channel between our image at (x0, y0) and the reference.
int max_difference(const RGBA8Image& ours, u32 x0, u32 y0, const RGBA8Image& ref) {
    int worst = 0;
    for (u32 y = 0; y < ref.GetHeight(); ++y)
        for (u32 x = 0; x < ref.GetWidth(); ++x) {
            const u32 a = ours.GetRow(y0 + y)[x0 + x], b = ref.GetRow(y)[x];
            const u32 aa = a >> 24, ba = b >> 24;
            worst = std::max(worst, std::abs(static_cast<int>(aa) - static_cast<int>(ba)));
            // Colour only counts where the pixel is visible.
            if (aa > 64 && ba > 64)
                for (int s = 0; s < 24; s += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
        }
    return worst;
}

TEST_F(Textures, SvgIconInThreeFitModesAgainstRsvgConvert) {
    const std::string icon = copy_icon(dir);
    if (icon.empty()) GTEST_SKIP() << "Debian's Adwaita icon theme is not installed";
    // The folder icon is 16 x 16: a 64 x 32 box shows the modes apart.
    const std::string stretch = dir.file("stretch.png"), fit = dir.file("fit.png"), fill = dir.file("fill.png");
    ASSERT_TRUE(run("rsvg-convert -w 64 -h 32 -o " + stretch + " " + icon));
    ASSERT_TRUE(run("rsvg-convert -a -w 32 -h 32 -o " + fit + " " + icon));
    ASSERT_TRUE(run("rsvg-convert -a -w 64 -h 64 -o " + fill + " " + icon));
    const auto s = RenderSvgImage(icon, 64, 32, 0), f = RenderSvgImage(icon, 64, 32, 1), l = RenderSvgImage(icon, 64, 32, 2);
    ASSERT_TRUE(s && f && l);
    const auto rs = load_png(stretch), rf = load_png(fit), rl = load_png(fill);
    ASSERT_TRUE(rs && rf && rl);
    EXPECT_LE(max_difference(*s, 0, 0, *rs), 8);
    // Fit: the 32 x 32 picture centred, transparent beside it.
    EXPECT_LE(max_difference(*f, 16, 0, *rf), 8);
    EXPECT_EQ(f->GetRow(16)[0] >> 24, 0u);
    EXPECT_EQ(f->GetRow(16)[63] >> 24, 0u);
    // Fill: the middle 32 rows of the 64 x 64 picture.
    RGBA8Image middle(64, 32, std::vector<u32>(rl->GetPixels().begin() + 16 * 64, rl->GetPixels().begin() + 48 * 64));
    EXPECT_LE(max_difference(*l, 0, 0, middle), 8);
}

TEST_F(Textures, OneSvgFileAtTwoModesIsTwoEntriesReadOnce) {
    const std::string icon = copy_icon(dir);
    if (icon.empty()) GTEST_SKIP() << "Debian's Adwaita icon theme is not installed";
    const u64 reads = SvgFileReads();
    FullscreenTexture* fit = GetCachedTextureAtSize(icon, 64, 16, 1);
    FullscreenTexture* fill = GetCachedTextureAtSize(icon, 64, 16, 2);
    EXPECT_NE(fit, fill);
    EXPECT_NE(fit, GetPlaceholderTexture().get());
    EXPECT_TRUE(TextureCacheContains(SizedTextureKey(icon, 64, 16, 1)));
    EXPECT_TRUE(TextureCacheContains(SizedTextureKey(icon, 64, 16, 2)));
    // The background rendering takes the same bytes.
    EXPECT_EQ(GetCachedTextureAtSizeAsync(icon, 32, 32, 0), GetPlaceholderTexture().get());
    run_frames_until_loaded();
    EXPECT_NE(GetCachedTextureAtSizeAsync(icon, 32, 32, 0), GetPlaceholderTexture().get());
    EXPECT_EQ(SvgFileReads(), reads + 1);
}

TEST(LayoutScale, CanvasOnThreeDisplays) {
    struct Case {
        float w, h, scale, pad_x, pad_y;
    } cases[] = {{1920, 1080, 1.5f, 0, 0}, {2560, 1080, 1.5f, 320, 0}, {1024, 768, 0.8f, 0, 96}, {0, 0, 1.0f / 720.0f * 1.0f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const LayoutMetrics m = ComputeLayoutScale(c.w, c.h);
        if (c.w == 0) {
            // A zero display counts as one pixel each way.
            EXPECT_FLOAT_EQ(m.scale, 1.0f / 1280.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(m.scale, c.scale);
        EXPECT_FLOAT_EQ(m.padding_x, c.pad_x);
        EXPECT_FLOAT_EQ(m.padding_y, c.pad_y);
    }
    SetLayoutScale(ComputeLayoutScale(1024, 768));
    // n units are ceil(n x s) pixels.
    EXPECT_EQ(LayoutScale(10.0f), 8.0f);
    EXPECT_EQ(LayoutScale(11.0f), 9.0f);
    SetLayoutScale({});
}

TEST(FitToAspect, LetterboxAndCover) {
    const Rect fit = FitSizeToAspect(200, 100, 100, 100, false);
    EXPECT_FLOAT_EQ(fit.x0, 50);
    EXPECT_FLOAT_EQ(fit.x1, 150);
    EXPECT_FLOAT_EQ(fit.y1, 100);
    const Rect cover = FitSizeToAspect(200, 100, 100, 100, true);
    EXPECT_FLOAT_EQ(cover.y0, -50);
    EXPECT_FLOAT_EQ(cover.y1, 150);
    const Rect moved = FitRectToAspect({10, 20, 210, 120}, 100, 100, false);
    EXPECT_FLOAT_EQ(moved.x0, 60);
    EXPECT_FLOAT_EQ(moved.y0, 20);
}

} // namespace
