// The status, settings and input overlays: the indicator's choice of icon, the texture counters, the
// settings codes from real configurations, the shader-compile wording and fade, the input overlay's rows
// from binding lists, and all of them drawn by the overlay pass into a live Dear ImGui frame while a VM is
// valid (pads in real slots, compiles counted by the device layer's counters).
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"
#include "common/Config.h"
#include "common/Timer.h"
#include "core/ImGui/ImGuiOverlays.h"
#include "core/ImGui/InputOverlay.h"
#include "core/ImGui/StatusOverlayTexts.h"
#include "core/Recording/InputRecording.h"
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMManager.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ImGuiOverlays;

TEST(StatusTexts, IndicatorPicksOneIcon) {
    ZamrixConfig::FramerateOptions fr;
    fr.NominalScalar = 1.0f;
    fr.TurboScalar = 2.0f;
    fr.SlomoScalar = 0.5f;
    struct Case {
        bool paused;
        float target;
        bool synced;
        std::string expected;
    } cases[] = {
        {true, 2.0f, false, std::string(kIconPause) + " Paused"}, // paused wins over fast-forward
        {false, 1.0f, false, ""},
        {false, 2.0f, true, ""}, // synced to the host: no indicator
        {false, 2.0f, false, kIconFastForward},
        {false, 0.5f, false, kIconSlowMotion},
        {false, 1.5f, false, kIconForward},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusIndicatorText(c.paused, c.target, fr, c.synced), c.expected) << c.target;
    // A target equal to both turbo and slow motion shows slow motion.
    fr.TurboScalar = fr.SlomoScalar = 3.0f;
    EXPECT_EQ(StatusIndicatorText(false, 3.0f, fr, false), kIconSlowMotion);
}

TEST(StatusTexts, TextureCounters) {
    EXPECT_EQ(TextureCounterText(false, true, 5, 3), std::string(kIconDownload) + " Dumped: 3");
    EXPECT_EQ(TextureCounterText(true, true, 5, 3),
              std::string(kIconImages) + " Replaced: 5 | " + kIconDownload + " Dumped: 3");
    EXPECT_EQ(TextureCounterText(true, false, 0, 3), std::string(kIconImages) + " Replaced: 0");
}

TEST(StatusTexts, SettingsCodes) {
    ZamrixConfig core;
    ZamrixConfig::GSOptions live;
    // Defaults on the software renderer: the line ends after the rounding and clamp group.
    core.Cpu.FPUFPCR.SetRoundingMode(3);
    core.Cpu.VU0FPCR.SetRoundingMode(1);
    core.Cpu.Recompiler.fpuOverflow = core.Cpu.Recompiler.fpuExtraOverflow = core.Cpu.Recompiler.fpuFullMode = false;
    core.Cpu.Recompiler.vu0Overflow = true;
    core.Cpu.Recompiler.vu0ExtraOverflow = core.Cpu.Recompiler.vu0SignOverflow = false;
    core.Speedhacks.bitset = 0;
    core.Speedhacks.EECycleRate = 0;
    core.Speedhacks.EECycleSkip = 0;
    core.GS.VsyncEnable = false;
    core.GS.OsdshowPatches = false;
    live.VsyncQueueSize = 2;
    EXPECT_EQ(BuildSettingsCodes(core, live, false, {}), "EER=3 EEC=0 VUR=1 VUC=1 VQS=2");

    core.Speedhacks.EECycleRate = -2;
    core.Speedhacks.vuThread = true;
    core.GS.VsyncEnable = true;
    core.Cpu.Recompiler.fpuFullMode = true;
    core.GS.OsdshowPatches = true;
    EXPECT_EQ(BuildSettingsCodes(core, live, false, {1, 2, 0}),
              "DB=1 P=2 C=0 | CR=-2 VU1Thread VSYNC EER=3 EEC=3 VUR=1 VUC=1 VQS=2");
    // No patch prefix while every count is zero.
    EXPECT_EQ(BuildSettingsCodes(core, live, false, {}).rfind("CR=-2", 0), 0u);

    // Hardware: the upscale with two decimals only when fractional, then the renderer's codes.
    core = ZamrixConfig{};
    core.Speedhacks.bitset = 0;
    core.GS.VsyncEnable = false;
    live = ZamrixConfig::GSOptions{};
    live.upscale_multiplier = 1.5f;
    const std::string fractional = BuildSettingsCodes(core, live, true, {});
    EXPECT_NE(fractional.find(" IR=1.50 BL="), std::string::npos) << fractional;
    live.upscale_multiplier = 2.0f;
    live.HWDownloadMode = 2;
    live.UserHacks_TCOffsetX = 4;
    live.HWSpinCPUForReadbacks = true;
    // The filter codes test the core section and show the live value; anisotropy the other way round.
    core.GS.filter = 1;
    live.filter = 0;
    core.GS.MaxAnisotropy = 8;
    live.MaxAnisotropy = 2;
    const std::string codes = BuildSettingsCodes(core, live, true, {});
    EXPECT_NE(codes.find(" IR=2 BL="), std::string::npos) << codes;
    EXPECT_NE(codes.find(" HWDM=2 "), std::string::npos) << codes;
    EXPECT_NE(codes.find(" BF=0 "), std::string::npos) << codes;
    EXPECT_NE(codes.find(" AF=8 "), std::string::npos) << codes;
    EXPECT_NE(codes.find(" TCO=4/0 "), std::string::npos) << codes;
    EXPECT_EQ(codes.substr(codes.size() - 5), " RBSC") << "no trailing space";
}

TEST(StatusTexts, ShaderCompileNotice) {
    EXPECT_EQ(ShaderCompileText(1, 0.2), "Compiled 1 shader in 1ms");
    EXPECT_EQ(ShaderCompileText(7, 42.9), "Compiled 7 shaders in 42ms");
    EXPECT_FLOAT_EQ(ShaderCompileAlpha(0.06f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(ShaderCompileAlpha(1.0f, 0.75f), 0.5f);
    EXPECT_FLOAT_EQ(ShaderCompileAlpha(1.0f, 2.0f), 0.0f);
}

InputBindingInfo binding(const char* name, InputBindingInfo::Type type, u16 index = 0, const char* display = nullptr) {
    return InputBindingInfo{name, display, nullptr, type, index, GenericInputBinding::Unknown};
}

TEST(InputOverlayRows, PadAndUsbRows) {
    using T = InputBindingInfo::Type;
    const std::vector<InputBindingInfo> pad = {binding("LLeft", T::HalfAxis), binding("LRight", T::HalfAxis),
                                               binding("Cross", T::Button, 0, "Cross Button"), binding("Circle", T::Button),
                                               binding("Motor", T::Motor)};
    struct Case {
        std::array<float, 5> values;
        std::string expected;
    } cases[] = {
        {{0, 0, 0, 0, 1}, "\uF11B 4 \u2022 DualShock 2 |"},
        {{-1.0f, 0, 255, 0, 0}, "\uF11B 4 \u2022 DualShock 2 | LLeft Cross Button"},
        {{-0.5f, 0, 128, 0, 0}, "\uF11B 4 \u2022 DualShock 2 | LLeft: -0.50 Cross Button: 128"},
        {{0, 0.002f, 0, 254, 0}, "\uF11B 4 \u2022 DualShock 2 | Circle"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadOverlayRow(3, "DualShock 2", pad, [&](const InputBindingInfo&, u32 i) { return c.values[i]; }),
                  c.expected);
    EXPECT_EQ(PadOverlayRow(0, nullptr, {}, [](const InputBindingInfo&, u32) { return 0.0f; }),
              std::string("\uF11B 1 \u2022 ") + kIconWarning + " |");

    // USB values are 0..1 by bind index; only positive axis values show.
    const std::vector<InputBindingInfo> usb = {binding("Wheel", T::Axis, 7), binding("Pedal", T::HalfAxis, 2),
                                               binding("Horn", T::Button, 4)};
    const auto usb_value = [](float wheel, float pedal, float horn) {
        return [=](const InputBindingInfo& b, u32) { return b.bind_index == 7 ? wheel : b.bind_index == 2 ? pedal : horn; };
    };
    EXPECT_EQ(UsbOverlayRow(0, "Wheel Device", usb, usb_value(-1.0f, 0.0f, 0.0f)), "\u235A 1 \u2022 Wheel Device | ");
    EXPECT_EQ(UsbOverlayRow(1, "Wheel Device", usb, usb_value(1.0f, 0.25f, 0.5f)),
              "\u235A 2 \u2022 Wheel Device |  Wheel Pedal: 0.25 Horn: 128");
}

class OverlaysDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        GSConfig = {};
        GSConfig.OsdPerformancePos = 0;
        GSConfig.OsdShowIndicators = false;
        VMManager::Internal::SetStateDirectly(VMState::Running);
    }
    void TearDown() override {
        VMManager::Internal::SetStateDirectly(VMState::None);
        GSConfig = {};
        Pad::DestroyAllPads();
    }
    imgui_test::OverlayContext overlay;
};

struct Extent {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    int vertices = 0;
};

// The background list's vertices of one colour (alpha ignored when asked).
Extent extent_of(u32 colour, bool any_alpha = false) {
    Extent e;
    for (const ImDrawVert& v : ImGui::GetBackgroundDrawList()->VtxBuffer) {
        if (any_alpha ? (v.col & 0x00FFFFFF) != (colour & 0x00FFFFFF) : v.col != colour) continue;
        e.x0 = std::min(e.x0, v.pos.x);
        e.x1 = std::max(e.x1, v.pos.x);
        e.y0 = std::min(e.y0, v.pos.y);
        e.y1 = std::max(e.y1, v.pos.y);
        ++e.vertices;
    }
    return e;
}

TEST_F(OverlaysDrawn, ARecordingShowsItsRedTitleOverItsThreeLinesAtTheRightEdge) {
    const float s = ImGuiManager::GetGlobalScale();
    const float m = std::ceil(GSConfig.OsdMargin * s), f = ImGuiManager::GetOSDFontSize();
    qor_test::TempDir dir{"qor-overlay-recording"};
    static const u32 frames = 0;
    EmuConfig.EnableRecordingTools = true;
    InputRecording::SetMachine({&frames, [](bool) {}});
    Error error;
    ASSERT_TRUE(InputRecording::Open(dir.file("run.p2m2"), true, InputRecording::StartType::PowerOn, &error))
        << error.GetDescription();
    InputRecording::InformGSThread();

    GSConfig.OsdShowInputRec = false;
    RenderOverlays();
    EXPECT_EQ(extent_of(IM_COL32(255, 0, 0, 255)).vertices, 0) << "the block waits for its setting";
    ImGuiManager::SkipFrame();
    GSConfig.OsdShowInputRec = true;
    RenderOverlays();
    const Extent title = extent_of(IM_COL32(255, 0, 0, 255));
    const Extent lines = extent_of(IM_COL32(117, 255, 241, 255));
    ASSERT_GT(title.vertices, 0);
    ASSERT_GT(lines.vertices, 0);
    EXPECT_NEAR(title.x1, 1280.0f - m, 2.0f);
    EXPECT_NEAR(lines.x1, 1280.0f - m, 2.0f);
    EXPECT_GE(title.y0, m - 1.0f);
    EXPECT_GE(lines.y0, title.y1 - 1.0f);
    // Active file, frame and undo count: three lines under the title.
    EXPECT_GE(lines.y1 - lines.y0, 2.0f * f);
    EXPECT_LT(lines.y1, m + 6.0f * f);

    InputRecording::stop();
    InputRecording::runQueuedActions();
    InputRecording::SetMachine({});
    EmuConfig.EnableRecordingTools = false;
}

TEST_F(OverlaysDrawn, NothingWithoutAValidVM) {
    GSConfig.OsdShowIndicators = GSConfig.OsdShowSettings = true;
    VMManager::Internal::SetStateDirectly(VMState::None);
    RenderOverlays();
    EXPECT_EQ(extent_of(IM_COL32(255, 255, 255, 255)).vertices, 0);
}

TEST_F(OverlaysDrawn, PausedIndicatorTopRightAndSettingsCodesBottomRight) {
    const float s = ImGuiManager::GetGlobalScale();
    const float m = std::ceil(GSConfig.OsdMargin * s), f = ImGuiManager::GetOSDFontSize();
    GSConfig.OsdShowIndicators = true;
    GSConfig.OsdShowFPS = true;
    GSConfig.OsdPerformancePos = 3;
    VMManager::Internal::SetStateDirectly(VMState::Paused);
    RenderOverlays();
    // Paused: the indicator alone, right-aligned one margin from the edges; no statistics lines.
    const Extent paused = extent_of(IM_COL32(255, 255, 255, 255));
    ASSERT_GT(paused.vertices, 0);
    EXPECT_NEAR(paused.x1, 1280.0f - m, 2.0f);
    EXPECT_GE(paused.y0, m - 1.0f);
    EXPECT_LT(paused.y1, m + 2.0f * f);

    ImGuiManager::SkipFrame();
    VMManager::Internal::SetStateDirectly(VMState::Running);
    GSConfig.OsdShowIndicators = false;
    GSConfig.OsdPerformancePos = 0;
    GSConfig.OsdShowSettings = true;
    RenderOverlays();
    const Extent codes = extent_of(IM_COL32(255, 255, 255, 255));
    ASSERT_GT(codes.vertices, 0);
    EXPECT_NEAR(codes.x1, 1280.0f - m, 2.0f);
    EXPECT_GE(codes.y0, 720.0f - m - f - 1.0f);
    EXPECT_LE(codes.y1, 720.0f - m + 1.0f);
}

// The spinner's ring once the notice has faded in: white at alpha 45, while the text and the arc are
// opaque (during the fade the text passes through alpha 45 too). Empty before then.
Extent spinner_ring() {
    bool opaque_text_below = false;
    for (const ImDrawVert& v : ImGui::GetBackgroundDrawList()->VtxBuffer)
        if (v.col == IM_COL32(255, 255, 255, 255) && v.pos.y > 360.0f) opaque_text_below = true;
    return opaque_text_below ? extent_of(IM_COL32(255, 255, 255, 45)) : Extent{};
}

TEST_F(OverlaysDrawn, ShaderNoticeFadesInAtTheCornerAndRisesAboveTheSettingsLine) {
    const float s = ImGuiManager::GetGlobalScale();
    const float m = std::ceil(GSConfig.OsdMargin * s), f = ImGuiManager::GetOSDFontSize();
    const float r = std::ceil(10.0f * s);
    VKShaderCompileStats& stats = GetShaderCompileStats();
    // A compile that has just ended, counted as the device layer counts them; renewed before every frame so
    // that the notice never times out however slowly the frames come.
    const auto compile_now = [&stats] {
        const u64 now = Timer::GetCurrentValue();
        stats.Add(now - 1, now, 3'000'000, Timer::SecondsToTicks(1.5));
    };
    // The notice fades in over 0.12 s from its first frame and out over 1.5 s from the last compile, so the
    // ring is whole only in a frame drawn within a few ms of its compile: frames run until one is.
    const auto whole_ring = [&compile_now] {
        Extent ring;
        do {
            ImGuiManager::SkipFrame();
            compile_now();
            RenderOverlays();
            ring = spinner_ring();
        } while (ring.vertices == 0);
        return ring;
    };
    GSConfig.OsdShowGPU = true;
    const Extent ring = whole_ring();
    // Centred one radius in from the bottom-right margin.
    EXPECT_NEAR((ring.x0 + ring.x1) / 2.0f, 1280.0f - m - r, 1.0f);
    EXPECT_NEAR((ring.y0 + ring.y1) / 2.0f, 720.0f - m - r, 1.0f);
    // With the settings line on, it sits one font size higher.
    GSConfig.OsdShowSettings = true;
    const Extent raised = whole_ring();
    EXPECT_NEAR((raised.y0 + raised.y1) / 2.0f, 720.0f - m - r - f, 1.0f);
    // Past its 1.5 s the notice goes: a compile that ended long ago shows nothing.
    const u64 now = Timer::GetCurrentValue();
    stats.Add(now - Timer::SecondsToTicks(10.0), now - Timer::SecondsToTicks(5.0), 1'000'000, Timer::SecondsToTicks(1.5));
    GSConfig.OsdShowSettings = false;
    ImGuiManager::SkipFrame();
    RenderOverlays();
    EXPECT_EQ(spinner_ring().vertices, 0);
}

// The overlay pass runs before the message boxes, which therefore lie on top: in the background list the
// box's fill comes after the overlay's text.
TEST_F(OverlaysDrawn, MessageBoxesLieOverTheOverlays) {
    ImGuiManager::SetOverlayHooks({nullptr, ImGuiOverlays::RenderOverlays});
    GSConfig.OsdShowSettings = true;
    ImGuiManager::QueueOSDMessageString("over", "A message over the overlays", 30.0f);
    int last_text = -1, first_box = -1;
    do {
        ImGuiManager::SkipFrame();
        ImGuiManager::RenderOSD();
        const ImVector<ImDrawVert>& v = ImGui::GetBackgroundDrawList()->VtxBuffer;
        last_text = first_box = -1;
        for (int i = 0; i < v.Size; ++i) {
            if ((v[i].col & 0x00FFFFFF) == 0x00212121 && (v[i].col >> 24) == 255 && first_box < 0) first_box = i;
            if (v[i].col == IM_COL32(255, 255, 255, 255) && first_box < 0) last_text = i;
        }
    } while (first_box < 0);
    EXPECT_GE(last_text, 0) << "the settings codes were drawn";
    ImGuiManager::SetOverlayHooks({});
    ImGuiManager::ClearOSDMessages();
}

TEST_F(OverlaysDrawn, InputOverlayListsConnectedPadsFromTheBottomLeft) {
    for (u32 i = 0; i < 8; ++i) Pad::CreatePadDevice(i, 0, 0);
    GSConfig.OsdShowInputs = true;
    RenderOverlays();
    EXPECT_TRUE(BuildInputOverlayRows().empty());
    EXPECT_EQ(extent_of(IM_COL32(255, 255, 255, 255)).vertices, 0);

    Pad::CreatePadDevice(3, 1, 0);
    Pad::SetPadInput(3, PadDualshock2::PAD_CROSS, 1.0f);
    const std::vector<std::string> rows = BuildInputOverlayRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("\uF11B 4 \u2022 ", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("Cross"), std::string::npos) << rows[0];
    ImGuiManager::SkipFrame();
    RenderOverlays();
    const float s = ImGuiManager::GetGlobalScale();
    const float m = std::ceil(GSConfig.OsdMargin * s);
    const Extent row = extent_of(IM_COL32(255, 255, 255, 255));
    ASSERT_GT(row.vertices, 0);
    EXPECT_NEAR(row.x0, m, 2.0f);
    EXPECT_LE(row.y1, 720.0f - m + 1.0f);
    EXPECT_GT(row.y1, 720.0f - m - ImGuiManager::GetOSDFontSize());
}

} // namespace
