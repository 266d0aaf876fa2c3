// The messages as Dear ImGui draws them: boxes read back from the background draw list of a manager opened
// with the packaged fonts over a headless device of a chosen size.
#include "GS/ImGuiManager/ImGuiManager.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "tests/GS/gs_overlay_fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

namespace {

struct Box {
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
};

constexpr ImU32 kBoxFill = IM_COL32(0x21, 0x21, 0x21, 0);

struct OsdDraw : ::testing::Test {
    std::vector<u8> text_font;
    void SetUp() override {
        GSConfig = {};
        EmuConfig.GS = GSConfig;
        g_gs_device = std::make_unique<GSDevice>();
        g_gs_device->ResizeWindow(640, 480, 1.0f);
        ImGuiManager::ClearOSDMessages();
        text_font = gs_test::use_overlay_fonts();
        ASSERT_TRUE(ImGuiManager::Initialize());
        // Without the anti-aliased fringe a box's fill vertices are its own edges.
        ImGui::GetStyle().AntiAliasedFill = ImGui::GetStyle().AntiAliasedLines = false;
        ImGuiManager::NewFrame();
    }
    void TearDown() override {
        ImGuiManager::Shutdown(true);
        g_gs_device.reset();
        ImGuiManager::ClearOSDMessages();
    }
    // One frame: the messages drawn, then the filled boxes of the frame's background list, in drawing order.
    static std::vector<Box> frame() {
        ImGuiManager::RenderOSD();
        std::vector<Box> boxes;
        ImDrawData* dd = ImGuiManager::RenderDrawData();
        if (!dd) return boxes;
        for (int n = 0; n < dd->CmdListsCount; ++n) {
            const ImDrawList* l = dd->CmdLists[n];
            bool in_box = false;
            // The fill's vertices come in one run per box; the outline and the text follow it.
            for (const ImDrawVert& v : l->VtxBuffer) {
                const bool fill = (v.col & 0x00FFFFFF) == kBoxFill;
                if (fill && !in_box) boxes.emplace_back();
                in_box = fill;
                if (!fill) continue;
                Box& b = boxes.back();
                b.top = std::min(b.top, v.pos.y);
                b.bottom = std::max(b.bottom, v.pos.y);
                b.left = std::min(b.left, v.pos.x);
                b.right = std::max(b.right, v.pos.x);
            }
        }
        ImGuiManager::NewFrame();
        return boxes;
    }
    // Frames until as many boxes are drawn (a box at opacity 0, on its first frame, is not drawn).
    static std::vector<Box> frames_until(size_t count) {
        const Timer::Value start = Timer::GetCurrentValue();
        std::vector<Box> b;
        do b = frame();
        while (b.size() < count && Timer::TicksToSeconds(Timer::GetCurrentValue() - start) < 20);
        return b;
    }
};

TEST_F(OsdDraw, NewestBoxSitsAwayFromTheAnchor) {
    struct Case {
        u8 pos;
        bool newest_lower;
    };
    for (const Case c : {Case{2, true}, Case{8, false}, Case{1, true}, Case{9, false}, Case{5, true}}) {
        ImGuiManager::ClearOSDMessages();
        GSConfig.OsdMessagesPos = c.pos;
        for (const char* t : {"first", "second", "third"}) ImGuiManager::AddOSDMessage(t, 10.0f);
        const std::vector<Box> b = frames_until(3);
        ASSERT_EQ(b.size(), 3u) << int(c.pos);
        for (size_t i = 1; i < b.size(); ++i) {
            if (c.newest_lower) EXPECT_GT(b[i].top, b[i - 1].bottom) << int(c.pos);
            else EXPECT_LT(b[i].bottom, b[i - 1].top) << int(c.pos);
        }
        const float margin = 10.0f; // OsdMargin at scale 1
        if (c.pos == 1) EXPECT_EQ(b[0].left, margin);
        if (c.pos == 1) EXPECT_EQ(b[0].top, margin);
        if (c.pos == 9) EXPECT_EQ(b[0].right, 640.0f - margin);
        if (c.pos == 9) EXPECT_EQ(b[0].bottom, 480.0f - margin);
        if (c.pos == 2) EXPECT_NEAR((b[0].left + b[0].right) / 2, 320.0f, 0.5f);
    }
}

TEST_F(OsdDraw, ABoxBelowTheWindowIsNotDrawnButAges) {
    GSConfig.OsdMessagesPos = 1;
    g_gs_device->ResizeWindow(640, 60, 1.0f);
    ImGuiManager::WindowResized();
    ImGuiManager::NewFrame();
    for (const char* t : {"one", "two", "three"}) ImGuiManager::AddOSDMessage(t, 1.0f);
    const std::vector<Box> b = frames_until(1);
    EXPECT_LT(b.size(), 3u);
    EXPECT_GE(b.size(), 1u);
    EXPECT_EQ(ImGuiManager::GetActiveOSDMessages().size(), 3u);
    // Every message ends at its time, drawn or not.
    const Timer::Value start = Timer::GetCurrentValue();
    while (!ImGuiManager::GetActiveOSDMessages().empty() && Timer::TicksToSeconds(Timer::GetCurrentValue() - start) < 60)
        frame();
    EXPECT_TRUE(ImGuiManager::GetActiveOSDMessages().empty());
}

TEST_F(OsdDraw, FontsAndScaleFollowTheSettings) {
    EXPECT_NE(ImGuiManager::GetStandardFont(), nullptr);
    EXPECT_NE(ImGuiManager::GetFixedFont(), nullptr);
    EXPECT_NE(ImGuiManager::GetOSDFont(), nullptr);
    EXPECT_EQ(ImGuiManager::GetGlobalScale(), 1.0f);
    // The icon font supplies the private-use glyphs, the prompt font the arrows the text face lacks.
    EXPECT_NE(ImGuiManager::GetStandardFont()->FindGlyphNoFallback(0xF26C), nullptr);
    EXPECT_NE(ImGuiManager::GetStandardFont()->FindGlyphNoFallback(0x21D0), nullptr);
    EmuConfig.GS.OsdScale = 25.0f;
    ImGuiManager::RequestScaleUpdate();
    ImGuiManager::NewFrame();
    EXPECT_EQ(ImGuiManager::GetGlobalScale(), 0.5f);
    EXPECT_EQ(ImGuiManager::GetOSDFontSize(), 6.0f);
    // A zero-sized window never asks for a new scale.
    EmuConfig.GS.OsdScale = 200.0f;
    g_gs_device->ResizeWindow(0, 0, 1.0f);
    ImGuiManager::WindowResized();
    ImGuiManager::RequestScaleUpdate();
    ImGuiManager::NewFrame();
    EXPECT_EQ(ImGuiManager::GetGlobalScale(), 0.5f);
}

TEST_F(OsdDraw, FontsReloadWithTheCustomOSDFont) {
    // A path of blanks is no custom font; a missing file falls back to the fixed face.
    GSConfig.OsdFontPath = "   ";
    ImGuiManager::ReloadFonts();
    EXPECT_NE(ImGuiManager::GetOSDFont(), nullptr);
    GSConfig.OsdFontPath = std::string(QOR_GS_RESOURCES) + "/fonts/missing.ttf";
    ImGuiManager::ReloadFonts();
    EXPECT_NE(ImGuiManager::GetOSDFont(), nullptr);
    GSConfig.OsdFontPath = std::string(QOR_GS_RESOURCES) + "/fonts/text.ttf";
    ImGuiManager::ReloadFonts();
    EXPECT_NE(ImGuiManager::GetOSDFont(), nullptr);
    ImGuiManager::AddOSDMessage("after reload", 5.0f);
    EXPECT_EQ(frames_until(1).size(), 1u);
}

// What the layer above the GS saw of one frame: a full-screen window is up when window_open is set.
struct LayerCalls {
    bool window_open = false;
    int ui = 0, overlays = 0, cursors = 0;
};
LayerCalls g_calls;

// Installs counting hooks for the layer above (this test links none of its own) and takes them out again.
struct CountingLayerHooks {
    CountingLayerHooks() {
        g_calls = {};
        ImGuiManager::OverlayHooks overlays;
        overlays.draw_overlays = [] { ++g_calls.overlays; };
        overlays.draw_last = [] { ++g_calls.cursors; };
        ImGuiManager::SetOverlayHooks(overlays);
        ImGuiManager::FullscreenUIHooks ui;
        ui.render = [] { ++g_calls.ui; };
        ui.has_active_window = [] { return g_calls.window_open; };
        ImGuiManager::SetFullscreenUIHooks(ui);
    }
    ~CountingLayerHooks() {
        ImGuiManager::SetOverlayHooks({});
        ImGuiManager::SetFullscreenUIHooks({});
    }
};

TEST_F(OsdDraw, AFullScreenWindowHidesTheOverlaysAndMessagesButTheCursorsStillDraw) {
    const CountingLayerHooks hooks;

    GSConfig.OsdMessagesPos = 1;
    g_calls.window_open = true;
    ImGuiManager::AddOSDMessage("stays", 30.0f);
    ImGuiManager::AddOSDMessage("runs out under the window", 0.2f);
    // Frames under the window until the short message's time has run out: nothing of the OSD is drawn, and
    // the messages are still listed.
    int hidden = 0;
    const Timer::Value start = Timer::GetCurrentValue();
    for (;;) {
        EXPECT_TRUE(frame().empty());
        ++hidden;
        const auto& active = ImGuiManager::GetActiveOSDMessages();
        ASSERT_EQ(active.size(), 2u);
        const float age = static_cast<float>(Timer::TicksToSeconds(Timer::GetCurrentValue() - active[1].created));
        if (age > active[1].duration) break;
        ASSERT_LT(Timer::TicksToSeconds(Timer::GetCurrentValue() - start), 60.0);
    }
    EXPECT_EQ(g_calls.overlays, 0);
    EXPECT_EQ(g_calls.cursors, hidden);
    EXPECT_EQ(g_calls.ui, hidden);

    // The window closes: the overlays come back, and only the message whose time is left is drawn.
    g_calls.window_open = false;
    const std::vector<Box> b = frames_until(1);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(ImGuiManager::GetActiveOSDMessages().size(), 1u);
    EXPECT_GE(g_calls.overlays, 1);
    EXPECT_EQ(g_calls.cursors, g_calls.ui);
}

} // namespace
