/*
 * Calls the graphics hotkey handlers as a key event would and checks three results: the options in
 * EmuConfig, their live copy GSConfig on the GS thread, and the on-screen message. The fixture
 * starts a GS thread for each test and shuts it down after. The tests write EmuConfig directly,
 * but reach GSConfig, the renderer and the device through functions queued to the GS thread, and
 * wait for it before they look at a result.
 */
#include "core/GSHotkeys/GSHotkeys.h"

#include "GS/GS/GS.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/MTGS/MTGS.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A device with just a texture size limit to offer. The inherited member is assigned in the
// constructor's body because an initialiser list can't name a base's member.
class SmallDevice final : public GSDevice {
public:
    explicit SmallDevice(u32 max_texture) { m_max_texture_size = max_texture; }
};

struct Hotkeys : ::testing::Test {
    // The machine given to the GS thread points into this buffer, so it must not be resized and
    // must outlive the thread, which TearDown stops before the members are destroyed.
    std::vector<u8> priv = std::vector<u8>(8192);
    void SetUp() override { start(14); }
    void TearDown() override {
        MTGS::ShutdownThread();
        ImGuiManager::ClearOSDMessages();
    }
    // The options and the machine are set before the thread starts, so it begins from defaults
    // with only the renderer chosen: 14 is the hardware one here and 13 the software one.
    void start(s8 renderer) {
        EmuConfig.GS = ZamrixConfig::GSOptions();
        EmuConfig.GS.Renderer = renderer;
        EmuConfig.CurrentAspectRatio = 1;
        MTGS::Machine m;
        m.priv_regs = priv.data();
        MTGS::SetMachine(m);
        ASSERT_TRUE(MTGS::StartThread());
    }
    // State 1 is the key going down and 0 its release. The wait lets work the handler queued for
    // the GS thread finish before the caller checks anything. A failed assertion leaves only this
    // function, not the test.
    static void press(const char* name, s32 state) {
        const GSHotkeys::HotkeyInfo* h = GSHotkeys::FindHotkey(name);
        ASSERT_NE(h, nullptr) << name;
        h->handler(state);
        MTGS::WaitGS(false);
    }
    // Runs f on the GS thread and returns its result. The queued function writes to a local by
    // reference, so the wait must come before the return. As v takes f's return type, f can't
    // return void; functions run just for their effect return 0.
    template <typename F>
    static auto on_gs(F f) {
        decltype(f()) v{};
        MTGS::RunOnGSThread([&] { v = f(); });
        MTGS::WaitGS(false);
        return v;
    }
    static std::string osd(const char* key) {
        const auto m = ImGuiManager::GetOSDMessage(key);
        return m ? m->text : std::string("(none)");
    }
};

TEST(HotkeyTable, EveryRowIsAGraphicsRowAndTheTableEnds) {
    int rows = 0;
    for (const GSHotkeys::HotkeyInfo* h = GSHotkeys::g_gs_hotkeys; h->name; ++h, ++rows) {
        EXPECT_STREQ(h->category, "Graphics");
        EXPECT_NE(h->handler, nullptr);
        EXPECT_EQ(GSHotkeys::FindHotkey(h->name), h);
    }
    EXPECT_EQ(rows, 16);
    EXPECT_EQ(GSHotkeys::FindHotkey("NoSuchKey"), nullptr);
}

TEST_F(Hotkeys, APressedKeyDoesNothingButStartAMultiFrameDump) {
    for (const GSHotkeys::HotkeyInfo* h = GSHotkeys::g_gs_hotkeys; h->name; ++h) {
        const ZamrixConfig::GSOptions before = EmuConfig.GS;
        const u8 aspect = EmuConfig.CurrentAspectRatio;
        const u8 code = on_gs([] { return GSGetRenderer(); });
        press(h->name, 1);
        EXPECT_TRUE(EmuConfig.GS == before) << h->name;
        EXPECT_EQ(EmuConfig.CurrentAspectRatio, aspect) << h->name;
        EXPECT_EQ(on_gs([] { return GSGetRenderer(); }), code) << h->name;
    }
    EXPECT_EQ(on_gs([] { return g_gs_renderer->QueuedDumpFrames(); }), -1) << "the multi-frame dump started";
    // The release ends the dump: the queued count goes from the -1 of a held key to 0.
    press("GSDumpMultiFrame", 0);
    EXPECT_EQ(on_gs([] { return g_gs_renderer->QueuedDumpFrames(); }), 0);
}

TEST_F(Hotkeys, CyclesWrapAndReachTheLiveOptions) {
    struct Case {
        const char* key;
        // A pointer to member lets one loop body read the same option in EmuConfig.GS and in
        // GSConfig.
        u8 ZamrixConfig::GSOptions::*field;
        u8 from, to;
        const char* text;
    };
    const Case cases[] = {
        {"CycleTVShader", &ZamrixConfig::GSOptions::TVShader, 7, 0, "TV shader set to 'None (Default)'."},
        {"CycleTVShader", &ZamrixConfig::GSOptions::TVShader, 4, 5, "TV shader set to 'CRT Shadow Mask'."},
        {"CycleTVShader", &ZamrixConfig::GSOptions::TVShader, 5, 6, "TV shader set to '4x Supersampling'."},
        {"CycleTVShader", &ZamrixConfig::GSOptions::TVShader, 6, 7, "TV shader set to 'Nx Supersampling'."},
        {"CycleBlendingAccuracy", &ZamrixConfig::GSOptions::accurate_blending_unit, 5, 0, "Blending Accuracy set to Minimum."},
        {"CycleInterlaceMode", &ZamrixConfig::GSOptions::deinterlace_mode, 9, 0, "Deinterlace mode set to 'Automatic'."},
        {"CycleInterlaceMode", &ZamrixConfig::GSOptions::deinterlace_mode, 1, 2, "Deinterlace mode set to 'Weave (Top Field First)'."},
    };
    for (const Case& c : cases) {
        // Only EmuConfig gets the starting value, so finding the new one in GSConfig shows that
        // the handler passed the options on. From 7 the TV shader wraps to 0, while from 4 it
        // steps to 5.
        EmuConfig.GS.*c.field = c.from;
        press(c.key, 0);
        EXPECT_EQ(EmuConfig.GS.*c.field, c.to) << c.key;
        EXPECT_EQ(on_gs([&] { return GSConfig.*c.field; }), c.to) << c.key;
        EXPECT_EQ(osd(c.key), c.text);
        EXPECT_EQ(ImGuiManager::GetOSDMessage(c.key)->duration, 2.5f);
    }
    EmuConfig.CurrentAspectRatio = 4;
    press("CycleAspectRatio", 0);
    EXPECT_EQ(EmuConfig.CurrentAspectRatio, 0);
    EXPECT_EQ(osd("CycleAspectRatio"), "Aspect ratio set to 'Stretch'.");
}

TEST_F(Hotkeys, TogglesApplyTheConfiguration) {
    EmuConfig.GS.hw_mipmap = false;
    press("ToggleMipmapMode", 0);
    EXPECT_TRUE(EmuConfig.GS.hw_mipmap);
    EXPECT_TRUE(on_gs([] { return static_cast<bool>(GSConfig.hw_mipmap); }));
    EXPECT_EQ(osd("ToggleMipmapMode"), "Hardware mipmapping is now enabled.");
    press("ToggleMipmapMode", 0);
    EXPECT_EQ(osd("ToggleMipmapMode"), "Hardware mipmapping is now disabled.");
    press("ReloadTextureReplacements", 0);
    EXPECT_EQ(osd("ReloadTextureReplacements"), "Texture replacements are not enabled.");
    press("ToggleTextureReplacements", 0);
    EXPECT_EQ(osd("ToggleTextureReplacements"), "Texture replacements are now enabled.");
    press("ReloadTextureReplacements", 0);
    EXPECT_EQ(osd("ReloadTextureReplacements"), "Reloading texture replacements...");
    // The dumping toggle posts its message under the replacements key, so it takes the place of
    // the earlier text there.
    press("ToggleTextureDumping", 0);
    EXPECT_EQ(osd("ToggleTextureReplacements"), "Texture dumping is now enabled.");
}

TEST_F(Hotkeys, OsdToggleFlipsOnlyWhatTheConfigurationShows) {
    EmuConfig.GS.OsdShowSettings = true;
    EmuConfig.GS.OsdShowInputs = false;
    EmuConfig.GS.OsdMessagesPos = 2;
    on_gs([] {
        GSConfig.OsdShowSettings = true;
        GSConfig.OsdShowInputs = false;
        GSConfig.OsdMessagesPos = 2;
        return 0;
    });
    press("ToggleOSD", 0);
    EXPECT_FALSE(on_gs([] { return static_cast<bool>(GSConfig.OsdShowSettings); }));
    EXPECT_FALSE(on_gs([] { return static_cast<bool>(GSConfig.OsdShowInputs); }));
    EXPECT_EQ(on_gs([] { return GSConfig.OsdMessagesPos; }), 0);
    // The second press goes back to what EmuConfig holds: the settings display returns and the
    // position goes from 0 to 2.
    press("ToggleOSD", 0);
    EXPECT_TRUE(on_gs([] { return static_cast<bool>(GSConfig.OsdShowSettings); }));
    EXPECT_EQ(on_gs([] { return GSConfig.OsdMessagesPos; }), 2);
}

TEST_F(Hotkeys, UpscaleStepsStayWithinTheLimits) {
    // A device limit of 4 still lets the multiplier reach 10 under the option limit of 12.
    on_gs([] {
        // The live device (the Vulkan one of the hardware renderer) is closed before another takes its place.
        g_gs_device->Destroy();
        g_gs_device = std::make_unique<SmallDevice>(5120);
        return 0;
    });
    EmuConfig.GS.upscale_multiplier = 9;
    press("IncreaseUpscaleMultiplier", 0);
    EXPECT_EQ(EmuConfig.GS.upscale_multiplier, 10.0f);
    // rfind with position 0 can match only at the start, so this compares the prefix and leaves
    // out the text in the parentheses.
    EXPECT_EQ(osd("UpscaleMultiplierChanged").rfind("Upscale multiplier maximized to 10x. (", 0), 0u)
        << osd("UpscaleMultiplierChanged");
    press("DecreaseUpscaleMultiplier", 0);
    EXPECT_EQ(EmuConfig.GS.upscale_multiplier, 9.0f);
    EXPECT_EQ(osd("UpscaleMultiplierChanged").rfind("Upscale multiplier decreased to 9x. (", 0), 0u);
    EmuConfig.GS.upscale_multiplier = 2;
    // The first press goes from 2 to 1, and the second finds the floor and stays there.
    press("DecreaseUpscaleMultiplier", 0);
    press("DecreaseUpscaleMultiplier", 0);
    EXPECT_EQ(EmuConfig.GS.upscale_multiplier, 1.0f);
    EXPECT_EQ(osd("UpscaleMultiplierChanged").rfind("Upscale multiplier set to native resolution. (", 0), 0u);
}

TEST_F(Hotkeys, SoftwareToggleSwitchesTheRendererKind) {
    press("ToggleSoftwareRendering", 0);
    EXPECT_EQ(on_gs([] { return GSGetRenderer(); }), 13);
    EXPECT_EQ(osd("SwitchRenderer"), "Switching to Software Renderer...");
    press("IncreaseUpscaleMultiplier", 0);
    EXPECT_EQ(osd("UpscaleMultiplierChanged"), "Upscaling can only be changed while using the Hardware Renderer.");
    EXPECT_EQ(EmuConfig.GS.upscale_multiplier, 1.0f);
    press("ToggleSoftwareRendering", 0);
    EXPECT_EQ(on_gs([] { return GSGetRenderer(); }), 14);
    EXPECT_EQ(osd("SwitchRenderer"), "Switching to Hardware Renderer...");
}

} // namespace
