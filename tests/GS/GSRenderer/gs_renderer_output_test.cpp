// The renderer base: which circuits a field asks for, the merged picture, duplicate fields and the display
// rectangle in the window.
#include "GS/GSCapture/GSCapture.h"
#include "GS/GSRenderer/GSRenderer.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/image/Image.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Packs a DISPLAY register. dw and dh are one less than the size, in video clock units and lines,
// and magh is one less than the horizontal magnification: 2559 with magh 3 is 2560 / 4 = 640
// pixels, and 447 is 448 lines. Nothing is masked, so a value too wide for its field spills into
// the next one.
u64 display(u32 dx, u32 dy, u32 dw, u32 dh, u32 magh, u32 magv) {
    return dx | static_cast<u64>(dy) << 12 | static_cast<u64>(magh) << 23 | static_cast<u64>(magv) << 27 |
           static_cast<u64>(dw) << 32 | static_cast<u64>(dh) << 44;
}
// Packs a DISPFB register. fbw counts 64 pixels, so 10 is a 640-pixel row, and fbp counts pages. A
// 640x448 picture of 32-bit pixels takes 10 x 14 pages of 64x32, so a second buffer at fbp 140
// starts right behind one at 0.
u64 dispfb(u32 fbp, u32 fbw, u32 psm) { return fbp | static_cast<u64>(fbw) << 9 | static_cast<u64>(psm) << 15; }
// Packs a PMODE register; bits 2 to 4 stay zero. With mmod set, the blend takes its weight from
// alp instead of the pixels' own alpha.
u64 pmode(bool en1, bool en2, bool mmod, bool amod, bool slbg, u32 alp) {
    return u64(en1) | u64(en2) << 1 | u64(mmod) << 5 | u64(amod) << 6 | u64(slbg) << 7 | u64(alp) << 8;
}

// Hands out one flat-coloured texture per circuit and records what was asked for.
class CircuitRenderer final : public GSRenderer {
public:
    std::vector<int> asked;
    // The low byte is red, so circuit 0 is opaque red and circuit 1 opaque green; a merged pixel
    // therefore tells which circuit it came from.
    u32 colour[2] = {0xFF0000FFu, 0xFF00FF00u};
    void Draw() override {}
    GSTexture* GetOutput(int i, float& scale, int& y_offset) override {
        asked.push_back(i);
        scale = 1.0f;
        y_offset = 0;
        // A negative index is the request for one picture that serves both circuits; it gets the
        // second texture, and asked keeps the raw -1 so that tests can tell it from a plain
        // request for circuit 1.
        const int c = i < 0 ? 1 : i;
        // The texture is kept between fields and cleared again on each request, so a change to
        // colour shows from the next field on.
        if (!g_gs_device->ResizeTexture(&m_tex[c], 640, 448)) return nullptr;
        g_gs_device->ClearRenderTarget(m_tex[c], colour[c]);
        return m_tex[c];
    }
    // The textures belong to this class. In the fixture they are deleted after TearDown has
    // already dropped the device, because r outlives that call.
    ~CircuitRenderer() override {
        for (GSTexture* t : m_tex) delete t;
    }

private:
    GSTexture* m_tex[2] = {};
};

class MergeRecordingDevice final : public GSDevice {
public:
    // Stays -1 until a merge happens, which keeps "never merged" apart from "merged with no
    // texture".
    int textures_merged = -1;
    void DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode, u64 extbuf,
                 u32 colour, bool linear) override {
        // Counts the two circuits' inputs only and leaves out sTex[2]. The base class then does
        // the real merge, so the pixel checks still have a picture to read.
        textures_merged = (sTex[0] != nullptr) + (sTex[1] != nullptr);
        GSDevice::DoMerge(sTex, sRect, dTex, dRect, pmode, extbuf, colour, linear);
    }
};

class RendererOutput : public ::testing::Test {
protected:
    // The configuration and the device are globals, so each test starts them afresh. The renderer
    // gets the address of regs once, and later set() calls write to that same memory, so the
    // vector must not be resized.
    void SetUp() override {
        GSConfig = ZamrixConfig::GSOptions();
        EmuConfig.CurrentAspectRatio = 1;
        g_gs_device = std::make_unique<MergeRecordingDevice>();
        g_gs_device->Create(0, false);
        std::memset(regs.data(), 0, regs.size());
        r.SetRegsMem(regs.data());
        set(0x10, 4ull << 3 | 2ull << 13); // NTSC
        set(0x20, 1);                      // interlaced, frame mode
    }
    void TearDown() override { g_gs_device.reset(); }
    void set(u32 offset, u64 v) { std::memcpy(regs.data() + offset, &v, 8); }
    // Runs one vertical sync in the order the renderer needs: the circuits are first updated from
    // the registers, then compared for a common source, and only then does VSync fetch and merge
    // them.
    void field() {
        r.UpdatePCRTC();
        r.m_pcrtc.CheckSameSource();
        r.VSync(0, true, false);
    }
    MergeRecordingDevice& device() { return static_cast<MergeRecordingDevice&>(*g_gs_device); }
    u32 merged_pixel(int x, int y) {
        // With no current picture, or one that is not a CPU texture, the cast gives null and the
        // result is 0, which fails a comparison with an opaque colour.
        auto* t = dynamic_cast<GSTextureCPU*>(g_gs_device->GetCurrent());
        return t ? t->Row32(y)[x] : 0;
    }

    // Declared before r so that it is destroyed after it, as r holds a pointer into it.
    std::vector<u8> regs = std::vector<u8>(0x2000);
    CircuitRenderer r;
};

TEST_F(RendererOutput, CircuitZeroCoveringCircuitOneIsTheOnlyOneAskedFor) {
    set(0x00, pmode(true, true, true, false, false, 255));
    set(0x70, dispfb(0, 10, 0));
    set(0x80, display(0, 0, 2559, 447, 3, 0));
    set(0x90, dispfb(140, 10, 0));
    set(0xA0, display(0, 0, 2559, 447, 3, 0));
    // The framebuffers differ here, so circuit 1 is left out because circuit 0 covers the same
    // area at alpha 255, not because the sources match.
    field();
    EXPECT_EQ(r.asked, std::vector<int>{0});
    EXPECT_EQ(g_gs_device->GetCurrent()->GetWidth(), 640);
    EXPECT_EQ(g_gs_device->GetCurrent()->GetHeight(), 448);
    EXPECT_EQ(merged_pixel(100, 100), 0xFF0000FFu);
    EXPECT_EQ(r.GetMergedSize(), (GSVector2i{640, 448}));
}

TEST_F(RendererOutput, CircuitsThatShowTheSameFramebufferAreFetchedOnceAndNotBlendedWithThemselves) {
    set(0x00, pmode(true, true, true, false, false, 0x40));
    for (u32 off : {0x70u, 0x90u}) set(off, dispfb(0, 10, 0));
    for (u32 off : {0x80u, 0xA0u}) set(off, display(0, 0, 2559, 447, 3, 0));
    field();
    // At alpha 0x40 both circuits would count if their sources differed, so the single request
    // comes from the shared source alone.
    EXPECT_EQ(r.asked, std::vector<int>{-1});
    EXPECT_EQ(device().textures_merged, 1);
}

TEST_F(RendererOutput, ConstantAlphaBlendsCircuitZeroOverCircuitOne) {
    set(0x00, pmode(true, true, true, false, false, 0x80));
    set(0x70, dispfb(0, 10, 0));
    set(0x80, display(0, 0, 2559, 447, 3, 0));
    set(0x90, dispfb(140, 10, 0));
    set(0xA0, display(0, 0, 2559, 447, 3, 0));
    field();
    EXPECT_EQ(r.asked, (std::vector<int>{0, 1}));
    const u32 p = merged_pixel(10, 10);
    // The weight is 0x80 / 255: red gives 255 x 128 / 255 = 128 and green the remaining 127. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x80, 1);          // red from circuit 0
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x7F, 1);   // green from circuit 1
}

// A running capture takes each field's displayed picture, stretched to the capture's size, through the
// device's read-back textures.
TEST_F(RendererOutput, ACaptureTakesEachFieldsPictureAtItsSize) {
    qor_test::TempDir dir("gs-renderer-capture");
    const ZamrixConfig::GSOptions saved = EmuConfig.GS;
    EmuConfig.GS.EnableVideoCapture = true;
    EmuConfig.GS.EnableAudioCapture = false;
    set(0x00, pmode(true, false, true, false, false, 255));
    set(0x70, dispfb(0, 10, 0));
    set(0x80, display(0, 0, 2559, 447, 3, 0));
    const std::string clip = dir.file("fields.mkv");
    ASSERT_TRUE(GSCapture::BeginCapture(60.0f, {64, 48}, 4.0f / 3.0f, clip));
    for (int i = 0; i < 3; ++i) field();
    // The capture has to end before ffmpeg reads the clip, and the settings go back before the
    // checks on its contents can leave the test.
    GSCapture::EndCapture();
    EmuConfig.GS = saved;
    const std::string rgb = qor_test::run_output("ffmpeg -v error -i " + qor_test::quoted(clip) + " -f rawvideo -pix_fmt rgb24 -");
    // Three fields must give exactly three frames of 64 x 48 x 3 = 9216 bytes, 27648 in all.
    ASSERT_EQ(rgb.size(), 3u * 64 * 48 * 3);
    for (int frame = 0; frame < 3; ++frame) {
        // The offset of row 24, column 32, the middle of the frame. The bounds below are loose
        // because video encoding may shift colours slightly.
        const size_t at = (static_cast<size_t>(frame) * 64 * 48 + 24 * 64 + 32) * 3;
        EXPECT_GE(static_cast<u8>(rgb[at]), 0xF0) << "red of circuit 0, frame " << frame;
        EXPECT_LE(static_cast<u8>(rgb[at + 1]), 0x10) << frame;
        EXPECT_LE(static_cast<u8>(rgb[at + 2]), 0x10) << frame;
    }
}

TEST_F(RendererOutput, NoCircuitGivesNoPictureAndAZeroMergedSize) {
    set(0x00, 0);
    field();
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(r.GetMergedSize(), (GSVector2i{}));
    std::vector<u32> pixels;
    // Starts at 1 so that the zero checked below must have been written by the call.
    u32 w = 1, h = 1;
    EXPECT_FALSE(r.RenderSnapshotPixels(0, 0, false, true, &w, &h, &pixels));
    EXPECT_EQ(w, 0u);
}

TEST_F(RendererOutput, FourDuplicateFieldsSkipThreeAndPresentTheFourth) {
    GSConfig.SkipDuplicateFrames = true;
    r.SetInternalFPSMethod(2);
    set(0x00, pmode(true, false, true, false, false, 255));
    set(0x70, dispfb(0, 10, 0));
    set(0x80, display(0, 0, 2559, 447, 3, 0));
    std::vector<u64> presented;
    for (int i = 0; i < 5; ++i) {
        field();
        presented.push_back(r.PresentedFrames());
    }
    // The fifth identical field begins a new run of skips, so the count stays at 1.
    EXPECT_EQ(presented, (std::vector<u64>{0, 0, 0, 1, 1}));
    r.m_displayed_draws = 1; // new content resets the count and is shown
    field();
    EXPECT_EQ(r.PresentedFrames(), 2u);
}

TEST_F(RendererOutput, SnapshotPixelsAreTheMergedPictureAndOpaque) {
    set(0x00, pmode(true, false, true, false, false, 255));
    set(0x70, dispfb(0, 10, 0));
    set(0x80, display(0, 0, 2559, 447, 3, 0));
    // Must be set before field(), since the texture is filled when the renderer asks for it.
    r.colour[0] = 0x000000FFu; // no alpha of its own
    field();
    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    ASSERT_TRUE(r.RenderSnapshotPixels(0, 0, false, true, &w, &h, &pixels));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 448u);
    // Index 71680 is row 112, column 0 of the 640-wide picture; as the picture is one flat colour,
    // any position would do.
    EXPECT_EQ(pixels[320 * 448 / 2], 0xFF0000FFu);
    // With the aspect applied a 640x448 picture widens to 4:3 and is centred on black.
    ASSERT_TRUE(r.RenderSnapshotPixels(0, 0, true, true, &w, &h, &pixels));
    EXPECT_EQ(w, 640u);
    // 640 x 3 / 4 = 480 lines.
    EXPECT_EQ(h, 480u);
}

TEST(RendererDisplayRect, WindowPlacement) {
    struct Case {
        u8 aspect;
        float stretch_y;
        bool integer;
        u8 linear;
        GSVector4i src;
        int ww, wh;
        // Left, top, right and bottom edges, not a position and a size.
        GSVector4 expect;
    };
    // Row two halves the height to 540 and centres it: (1080 - 540) / 2 = 270. Row three keeps the
    // width of 1280, which at 4:3 is 960 lines, leaving margins of 320 and 60; without integer
    // scaling it would grow to 1440x1080.
    const Case cases[] = {
        {3, 100.0f, false, 1, {0, 0, 640, 448}, 1920, 1080, {0.0f, 0.0f, 1920.0f, 1080.0f}},
        {3, 50.0f, false, 1, {0, 0, 640, 448}, 1920, 1080, {0.0f, 270.0f, 1920.0f, 810.0f}},
        {2, 100.0f, true, 1, {0, 0, 1280, 896}, 1920, 1080, {320.0f, 60.0f, 1600.0f, 1020.0f}},
        {0, 100.0f, false, 1, {0, 0, 640, 448}, 800, 600, {0.0f, 0.0f, 800.0f, 600.0f}},
    };
    for (const Case& c : cases) {
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.StretchY = c.stretch_y;
        GSConfig.IntegerScaling = c.integer;
        GSConfig.linear_present_mode = c.linear;
        EmuConfig.CurrentAspectRatio = c.aspect;
        const GSVector4 r = GSComputeDisplayRect(c.ww, c.wh, c.src, {c.src.right, c.src.bottom}, true, false);
        EXPECT_NEAR(r.x, c.expect.x, 0.5f) << int(c.aspect);
        EXPECT_NEAR(r.y, c.expect.y, 0.5f) << int(c.aspect);
        EXPECT_NEAR(r.z, c.expect.z, 0.5f) << int(c.aspect);
        EXPECT_NEAR(r.w, c.expect.w, 0.5f) << int(c.aspect);
    }
    // Puts the globals back for the tests that run after this one.
    EmuConfig.CurrentAspectRatio = 1;
    GSConfig = ZamrixConfig::GSOptions();
}

TEST(RendererSnapshot, PendingNames) {
    CircuitRenderer r;
    r.QueueSnapshot("shots/picture.PNG", 0);
    // The extension is dropped whatever its case. No device is needed, as nothing here asks for a
    // picture.
    EXPECT_EQ(r.QueuedSnapshotPath(), "shots/picture");
    r.QueueSnapshot("other.png", 3);
    EXPECT_EQ(r.QueuedSnapshotPath(), "shots/picture") << "a second request while one is pending is ignored";
    EXPECT_EQ(r.QueuedDumpFrames(), 0);
    // Needed before each new request, since a pending one blocks the next.
    r.ClearPendingSnapshot();
    r.QueueSnapshot("a.bmp", 0);
    EXPECT_NE(r.QueuedSnapshotPath(), "a");
    r.ClearPendingSnapshot();
    r.QueueSnapshot(".png", 0);
    // A name that is nothing but an extension must not leave an empty path.
    EXPECT_NE(r.QueuedSnapshotPath(), "");
}

} // namespace

namespace {

TEST_F(RendererOutput, AScreenshotIsSavedOnItsOwnThreadAndReported) {
    // The process id keeps test runs that go on at the same time out of each other's folder; mkdir
    // fails if the folder exists.
    const std::string folder = ::testing::TempDir() + "qor-gs-shot-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    set(0x00, pmode(true, false, true, false, false, 255));
    set(0x70, dispfb(0, 10, 0));
    set(0x80, display(0, 0, 2559, 447, 3, 0));
    GSConfig.ScreenshotSize = 2;
    r.QueueSnapshot(folder + "/shot.png", 0);
    field();
    // The file and the message come from the saving thread, so both are read only after this wait.
    GSWaitForScreenshotSaves();
    const std::string file = folder + "/shot.png";
    RGBA8Image image;
    ASSERT_TRUE(ImageLoadFromFile(&image, file.c_str()));
    EXPECT_EQ(image.GetWidth(), 640u);
    // The message key holds the full path, while its text names only the file.
    const auto saved = ImGuiManager::GetOSDMessage("GSScreenshot_" + file);
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->text.find("Saved screenshot to 'shot.png'."), std::string::npos);
    // The file goes first because rmdir removes only empty folders.
    std::remove(file.c_str());
    ::rmdir(folder.c_str());

    // The earlier field used up the first request, so this one is accepted without a clear. Its
    // folder does not exist, which makes the save fail.
    r.QueueSnapshot(folder + "/missing/shot.png", 0);
    field();
    GSWaitForScreenshotSaves();
    const auto failed = ImGuiManager::GetOSDMessage("GSScreenshot_" + folder + "/missing/shot.png");
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(failed->text.find("Failed to save screenshot to 'shot.png'."), std::string::npos);
}

} // namespace
