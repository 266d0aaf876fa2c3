/*
 * Drives the GS entry functions through whole sessions: open, send data, change renderer or
 * options, read back, close. The fixture owns the register memory that the renderer is opened on,
 * and its teardown closes the GS, so the global renderer, device and messages do not leak into the
 * next test. State kept across a re-creation is checked by comparing one pixel of local memory
 * before and after. The tests without the fixture call plain queries and text helpers that need no
 * open renderer.
 */
#include "GS/GS/GS.h"

#include "GS/GS/GSStatsText.h"
#include "GS/GSUtil/GSUtil.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/GSCapture/GSCapture.h"
#include "tests/GS/gs_test_support.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace gs_test;

// A device whose largest texture is chosen by the test.
class SmallDevice final : public GSDevice {
public:
    // Sets nothing but the limit; a test reads it back to tell this device from a newly created
    // one.
    explicit SmallDevice(u32 max_texture) { m_max_texture_size = max_texture; }
};

// The registers are a member, so they outlive the renderer that points at them: TearDown closes it
// before the fixture is destroyed. TearDown also runs after a failed assertion.
struct EntryLayer : ::testing::Test {
    std::vector<u8> regs = std::vector<u8>(8192);
    void TearDown() override {
        GSclose();
        ImGuiManager::ClearOSDMessages();
    }
    // A failed ASSERT here returns from this helper alone, so the test body would carry on without
    // a renderer.
    void open(u8 code, const ZamrixConfig::GSOptions& o = {}) { ASSERT_TRUE(GSopen(o, code, regs.data(), 0, false)); }
    // Something in local memory and the registers that a new renderer must carry over.
    std::vector<u8> leave_state() {
        // 64 by 32 pixels of 4 bytes make 8192 bytes. The caller gets them back to compare with a
        // later read.
        const std::vector<u8> px = pattern(64 * 32 * 4, 9);
        send(*g_gs_renderer, upload(0, 1, PSMCT32, 0, 0, 64, 32, px));
        return px;
    }
    // Reads through whichever renderer is current, so the same call before and after a switch
    // shows whether local memory was carried over.
    static u32 pixel0() { return g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, 0, 0, 0, 1); }
};

// The limit is the texture size divided by 1280, rounded down and at least 1: 1279 gives 1, 2560
// gives 2, and 16384 gives 12 rather than 12.8.
TEST(EntryLayerLimits, UpscaleLimitFollowsTheTextureSize) {
    const std::pair<u32, int> cases[] = {{0, 1}, {1279, 1}, {1280, 1}, {2560, 2}, {5120, 4}, {16384, 12}};
    for (const auto& [size, limit] : cases) EXPECT_EQ(GSGetMaxUpscaleMultiplier(size), limit) << size;
}

// Code 13 is a software renderer, yet it still gets a device.
TEST_F(EntryLayer, SoftwareCodeOpensTheAutomaticDevice) {
    open(13);
    ASSERT_TRUE(g_gs_device);
    EXPECT_EQ(GSGetRenderer(), 13);
    EXPECT_FALSE(GSIsHardwareRenderer());
}

TEST_F(EntryLayer, AnOversizedMultiplierIsCappedWithAWarning) {
    open(14);
    // The live device (the Vulkan one of the hardware renderer) is closed before another takes its place.
    g_gs_device->Destroy();
    // 5120 / 1280 allows a multiplier of 4, so the configured 8 is lowered to 4 and the message
    // names both numbers. A negative multiplier is raised to 0.
    g_gs_device = std::make_unique<SmallDevice>(5120);
    GSConfig.upscale_multiplier = 8;
    GSCheckUpscaleMultiplier();
    EXPECT_EQ(GSConfig.upscale_multiplier, 4.0f);
    const auto m = ImGuiManager::GetOSDMessage("GSUpscaleMultiplierInvalid");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "Configured upscale multiplier 8x is above your GPU's supported multiplier of 4x.");
    EXPECT_EQ(m->duration, 10.0f);
    GSConfig.upscale_multiplier = -2;
    GSCheckUpscaleMultiplier();
    EXPECT_EQ(GSConfig.upscale_multiplier, 0.0f);
}

// Mode 2 asks for the size alone: the caller learns how much to allocate, and the data pointer
// stays null.
TEST_F(EntryLayer, FreezeSizeModeLeavesTheDataAlone) {
    open(13);
    GSFreezeData fd;
    EXPECT_EQ(GSfreeze(2, &fd), 0);
    EXPECT_EQ(fd.size, static_cast<s32>(GSState::kFreezeSize));
    EXPECT_EQ(fd.data, nullptr);
}

TEST_F(EntryLayer, RendererSwitchKeepsTheGsState) {
    open(13);
    const std::vector<u8> px = leave_state();
    const u32 before = pixel0();
    // Comparing this pointer after the switch shows that the device object was kept and only the
    // renderer in front of it changed.
    GSDevice* device = g_gs_device.get();
    GSSetSoftwareRendering(false, 3);
    EXPECT_EQ(GSGetRenderer(), 14);
    EXPECT_TRUE(GSIsHardwareRenderer());
    EXPECT_EQ(GSConfig.deinterlace_mode, 3);
    EXPECT_EQ(g_gs_device.get(), device) << "the switch keeps the device";
    EXPECT_EQ(pixel0(), before);
    EXPECT_EQ(g_gs_renderer->RegsMem(), regs.data());
    GSSetSoftwareRendering(false, 3); // already hardware: nothing happens
    EXPECT_EQ(GSGetRenderer(), 14);
    GSSetSoftwareRendering(true, 3);
    EXPECT_EQ(GSGetRenderer(), 13);
    EXPECT_EQ(pixel0(), before);
}

// Each of the three rounds marks the live renderer and device, changes one option, and looks at
// which marks survive. The order of the rounds matters little, since mark() renews both marks each
// time.
TEST_F(EntryLayer, ConfigChangesReopenWhatTheyNeed) {
    open(14);
    leave_state();
    const u32 before = pixel0();
    // Marks that a re-creation loses: a field counted by the renderer, the device's texture limit.
    const auto mark = [] {
        // A vsync makes Fields() nonzero, so a zero later means a new renderer. The limit of 4096
        // does the same for the device.
        GSvsync(0, false);
        // The live device (the Vulkan one of the hardware renderer) is closed before another takes its place.
        g_gs_device->Destroy();
        g_gs_device = std::make_unique<SmallDevice>(4096);
    };
    const auto renderer_new = [] { return g_gs_renderer->Fields() == 0; };
    const auto device_new = [] { return g_gs_device->GetMaxTextureSize() != 4096; };
    // The thread count re-creates only the renderer.
    mark();
    // Starting from the current configuration keeps the other options equal, so the outcome can be
    // put down to the one that changes.
    ZamrixConfig::GSOptions o = GSConfig;
    o.extrathreads = 5;
    GSUpdateConfig(o);
    EXPECT_FALSE(device_new());
    EXPECT_TRUE(renderer_new());
    EXPECT_EQ(pixel0(), before);
    // An option that needs a restart re-creates both.
    mark();
    o = GSConfig;
    o.UseDebugDevice = !o.UseDebugDevice;
    // Guards the round itself: if this option stopped counting as a restart option, the checks
    // below would test the wrong path.
    ASSERT_FALSE(o.RestartOptionsAreEqual(GSConfig));
    GSUpdateConfig(o);
    EXPECT_TRUE(device_new());
    EXPECT_TRUE(renderer_new());
    EXPECT_EQ(pixel0(), before);
    EXPECT_EQ(GSConfig.UseDebugDevice, o.UseDebugDevice);
    // Anything else is applied in place.
    mark();
    o = GSConfig;
    o.MaxAnisotropy = 4;
    GSUpdateConfig(o);
    EXPECT_FALSE(device_new());
    EXPECT_FALSE(renderer_new());
    EXPECT_EQ(GSConfig.MaxAnisotropy, 4);
}

// Nothing is opened here. The options must still be stored for a later open, and asking for
// software rendering must not create a renderer.
TEST_F(EntryLayer, WithoutARendererConfigOnlyStoresTheOptions) {
    ZamrixConfig::GSOptions o;
    o.MaxAnisotropy = 8;
    GSUpdateConfig(o);
    EXPECT_EQ(GSConfig.MaxAnisotropy, 8);
    GSSetSoftwareRendering(true, 2);
    EXPECT_FALSE(g_gs_renderer);
}

TEST_F(EntryLayer, UnsyncedReadTakesTheGivenRectangle) {
    open(13);
    const std::vector<u8> px = leave_state();
    // The buffer is 32 bytes, or two quadwords, longer than the 8192 bytes of the rectangle.
    // Filling it with 0xEE makes the zeroed tail visible, since untouched bytes would keep that
    // value.
    std::vector<u8> out(64 * 32 * 4 + 32, 0xEE);
    GSReadLocalMemoryUnsync(out.data(), static_cast<u32>(out.size() / 16), bitbltbuf(0, 1, PSMCT32, 0, 0, 0),
                            trxpos(0, 0, 0, 0), trxreg(64, 32));
    EXPECT_TRUE(std::equal(px.begin(), px.end(), out.begin()));
    EXPECT_EQ(std::vector<u8>(out.end() - 32, out.end()), std::vector<u8>(32, 0)) << "what the rectangle lacks is zeroed";
}

// The result holds the largest alpha in its high byte and the smallest in its low byte: alphas
// 0x10, 0x80, 0x20 and 0x30 give 0x8010. Colour bits do not count. Pixels are taken in fours, so
// the 0xFF alpha of a fifth pixel is left out and a row of one pixel gives 0.
TEST(EntryLayerQueries, RgbaMinMaxIgnoresThePixelsPastAGroupOfFour) {
    struct Case {
        std::vector<u32> row;
        u32 width;
        u32 expected;
    };
    const Case cases[] = {
        {{0x10000000, 0x80000000, 0x20000000, 0x30000000}, 4, 0x8010},
        {{0x40000000, 0x50000000, 0x60000000, 0x70000000, 0xFF000000}, 5, 0x7040},
        {{0x05FFFFFF, 0x05000000, 0x06000000, 0x07000000}, 4, 0x0705},
        {{0xFF000000}, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<u32> img = c.row;
        EXPECT_EQ(GSFindRGBAMinMax(reinterpret_cast<const u8*>(img.data()), c.width, 1, c.width * 4), c.expected);
    }
}

TEST(EntryLayerQueries, AdaptersComeFromTheVulkanLoaderOnlyForVulkan) {
    EXPECT_EQ(GSGetDefaultAdapterName(), "(Default)");
    EXPECT_TRUE(GSGetAdapterInfo(3).empty());
    EXPECT_TRUE(GSGetAdapterInfo(13).empty());
    const std::vector<GSAdapterInfo> gpus = GSGetAdapterInfo(14);
    if (gpus.empty()) GTEST_SKIP() << "no Vulkan loader or GPU on this machine";
    for (const GSAdapterInfo& g : gpus) {
        EXPECT_FALSE(g.name.empty());
        // Bits 22 to 28 of a Vulkan version hold the major number; the shift binds tighter than
        // the mask.
        EXPECT_GE(g.api_version >> 22 & 0x7F, 1u);
        // The settings' upscale choices follow from the device's texture limit.
        EXPECT_GT(g.max_texture_size, 0u) << g.name;
        EXPECT_EQ(g.max_upscale_multiplier, std::max<u32>(1, g.max_texture_size / 1280)) << g.name;
    }
}

// A name without a part number goes to part 2, and a numbered one counts up. A bare "_part" is
// replaced, while "_partA" is kept as part of the name. A number too large to hold is dropped and
// counting restarts at 2. The dot in "dir.x" is not taken for an extension.
TEST(CaptureNames, PartFilesCountUp) {
    const std::pair<const char*, const char*> cases[] = {
        {"clip.mp4", "clip_part002.mp4"},
        {"clip_part002.mp4", "clip_part003.mp4"},
        {"clip_part.mp4", "clip_part002.mp4"},
        {"clip_partA.mp4", "clip_partA_part002.mp4"},
        {"dir.x/clip.mkv", "dir.x/clip_part002.mkv"},
        {"clip_part99999999999.mp4", "clip_part002.mp4"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(GSCapture::NextPartFileName(in), out) << in;
    EXPECT_FALSE(GSCapture::IsCapturing());
    EXPECT_EQ(GSCapture::GetNextCaptureFileName(), "");
}

// Below 10 MB one decimal is shown, and a single byte already reads 0.1 so that it differs from
// nothing. From 10 MB on the fraction is cut: 25 MB and 1048000 bytes still read 25.
TEST(MemoryUsageLine, MegabytesAndSums) {
    const std::pair<u64, const char*> cases[] = {
        {0, "0.0"}, {1, "0.1"}, {1048576, "1.0"}, {9 * 1048576 + 900000, "9.9"}, {10 * 1048576, "10"}, {25 * 1048576 + 1048000, "25"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(GSFormatMegabytes(bytes), text) << bytes;
    // The total adds the four fields, 4 + 12 MB and one byte, and shows 16. The flag decides
    // whether the HC entry is printed.
    const GSTextureMemoryUsage u{4 * 1048576, 12 * 1048576, 1, 0};
    EXPECT_EQ(GSFormatMemoryUsage(u, true), "VRAM: 16 MB | TGT: 4.0 MB | SRC: 12 MB | HC: 0.1 MB | PL: 0.0 MB");
    EXPECT_EQ(GSFormatMemoryUsage(u, false), "VRAM: 16 MB | TGT: 4.0 MB | SRC: 12 MB | PL: 0.0 MB");
}

} // namespace

namespace {

// A GS reset while capturing ends the file and goes on in the next part, with the same size.
TEST_F(EntryLayer, AResetContinuesTheCaptureInTheNextPart) {
    qor_test::TempDir dir("gs-entry-capture");
    // The capture switches are global, so the destructor puts them back even when an assertion
    // leaves the test early.
    struct Restore {
        ZamrixConfig::GSOptions saved = EmuConfig.GS;
        ~Restore() { EmuConfig.GS = saved; }
    } restore;
    EmuConfig.GS.EnableAudioCapture = false;
    EmuConfig.GS.EnableVideoCapture = true;
    open(13);
    ASSERT_TRUE(g_gs_renderer->BeginCapture(dir.file("clip.mkv"), {64, 48}));
    for (int i = 0; i < 5; ++i) GSvsync(i & 1, true);
    GSreset(true);
    EXPECT_TRUE(GSCapture::IsCapturing());
    EXPECT_EQ(GSCapture::GetSize(), (std::pair<s32, s32>{64, 48}));
    // The file being written is now part 2, so the next free name is part 3.
    EXPECT_EQ(GSCapture::GetNextCaptureFileName(), dir.file("clip_part003.mkv"));
    for (int i = 0; i < 3; ++i) GSvsync(i & 1, true);
    GSCapture::EndCapture();
    EXPECT_FALSE(GSCapture::IsCapturing());
    const auto m = ImGuiManager::GetOSDMessage("GSCapture");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, "Stopped capturing video to 'clip_part002.mkv'.");
    // Counts frames by decoding them. The 5 and 3 expected below show that the reset neither lost
    // a frame nor moved one into the other file.
    const auto frames = [&](const char* name) {
        return qor_test::run_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of default=nw=1 " +
                                    qor_test::quoted(dir.file(name)));
    };
    EXPECT_EQ(frames("clip.mkv"), "nb_read_frames=5\n");
    EXPECT_EQ(frames("clip_part002.mkv"), "nb_read_frames=3\n");
}

} // namespace
