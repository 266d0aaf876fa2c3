// The full-screen windows and the larger widgets: column windows placed by canvas x on a 1920 x 1080
// display, the horizontal menu's centred tiles, navigation tabs and right-aligned buttons, image rows, and
// which pressable items a real mouse click presses.
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ImGuiFullscreen;

struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool empty() const { return x0 > x1; }
    void add(const ImVec2& p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// The rectangles drawn with one texture in a draw list, one per draw command.
std::vector<Box> image_boxes(const ImDrawList* dl, ImTextureID texture) {
    std::vector<Box> boxes;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        if (cmd.TextureId != texture || cmd.ElemCount == 0) continue;
        // Each image is one quad of six indices; a command may hold several.
        for (unsigned q = 0; q < cmd.ElemCount; q += 6) {
            Box b;
            for (unsigned i = 0; i < 6; ++i) b.add(dl->VtxBuffer[dl->IdxBuffer[cmd.IdxOffset + q + i]].pos);
            boxes.push_back(b);
        }
    }
    return boxes;
}

// The box of the vertices of one colour added from index first on.
Box colour_box(const ImDrawList* dl, int first, u32 colour) {
    Box b;
    for (int i = first; i < dl->VtxBuffer.Size; ++i)
        if (dl->VtxBuffer[i].col == colour) b.add(dl->VtxBuffer[i].pos);
    return b;
}

class Widgets : public ::testing::Test {
protected:
    explicit Widgets(int w = 1280, int h = 720) : overlay(w, h) {}
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        SetTheme("Dark");
        UpdateLayoutScale();
        UpdateFontSizes();
        ImGuiKeys::ResetKeys();
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    }
    void TearDown() override { ImGuiKeys::ResetKeys(); }
    static void next_frame() {
        ImGuiManager::SkipFrame();
        ImGuiKeys::BeginFrame();
    }
    imgui_test::OverlayContext overlay;
};

class Widgets1080 : public Widgets {
protected:
    Widgets1080() : Widgets(1920, 1080) {}
};

TEST_F(Widgets1080, ColumnsSpanTheCanvasOrDisplayAndColumnWindowsCountFromTheRightEdge) {
    ASSERT_FLOAT_EQ(GetLayoutScale().scale, 1.5f);
    const int style_vars = GImGui->StyleVarStack.Size, colours = GImGui->ColorStack.Size;
    BeginFullscreenColumns(nullptr, 100.0f, false, true);
    const ImGuiWindow* parent = ImGui::GetCurrentWindow();
    EXPECT_STREQ(parent->Name, "fullscreen_ui_columns_parent");
    EXPECT_FLOAT_EQ(parent->Pos.x, GetLayoutScale().padding_x);
    EXPECT_FLOAT_EQ(parent->Pos.y, 100.0f);
    EXPECT_FLOAT_EQ(parent->Size.x, 1920.0f);
    EXPECT_FLOAT_EQ(parent->Size.y, 1080.0f - 100.0f - LayoutScale(34.0f));
    // The left column ends 300 units from the right edge; the right one starts there and reaches the edge.
    BeginFullscreenColumnWindow(0.0f, -300.0f, "left", Colors().background);
    const ImGuiWindow* left = ImGui::GetCurrentWindow();
    EXPECT_FLOAT_EQ(left->Pos.x, 0.0f);
    EXPECT_FLOAT_EQ(left->Size.x, 1920.0f - 450.0f);
    EXPECT_FLOAT_EQ(left->Size.y, parent->Size.y);
    EndFullscreenColumnWindow();
    BeginFullscreenColumnWindow(-300.0f, 0.0f, "right", Colors().primary);
    const ImGuiWindow* right = ImGui::GetCurrentWindow();
    EXPECT_FLOAT_EQ(right->Pos.x, 1920.0f - 450.0f);
    EXPECT_FLOAT_EQ(right->Pos.x + right->Size.x, 1920.0f);
    EndFullscreenColumnWindow();
    EndFullscreenColumns();
    EXPECT_EQ(GImGui->StyleVarStack.Size, style_vars);
    EXPECT_EQ(GImGui->ColorStack.Size, colours);

    // Expanded over the display from the top, no footer room (a new frame: a window takes its size once a frame).
    ImGuiManager::SkipFrame();
    BeginFullscreenColumns(nullptr, 0.0f, true, false);
    EXPECT_FLOAT_EQ(ImGui::GetCurrentWindow()->Pos.x, 0.0f);
    EXPECT_FLOAT_EQ(ImGui::GetCurrentWindow()->Size.y, 1080.0f);
    EndFullscreenColumns();

    // A plain full-screen window: scaled padding and rounding, no title bar, balanced stacks.
    BeginFullscreenWindow(ImVec2(10, 20), ImVec2(300, 200), "plain", Colors().background, 8.0f, ImVec2(10.0f, 4.0f));
    const ImGuiWindow* plain = ImGui::GetCurrentWindow();
    EXPECT_EQ(plain->Pos.x, 10.0f);
    EXPECT_EQ(plain->WindowPadding.x, LayoutScale(10.0f));
    EXPECT_EQ(plain->WindowPadding.y, LayoutScale(4.0f));
    EXPECT_EQ(plain->WindowRounding, LayoutScale(8.0f));
    EXPECT_TRUE(plain->Flags & ImGuiWindowFlags_NoTitleBar);
    EXPECT_TRUE(plain->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus);
    EndFullscreenWindow();
    EXPECT_EQ(GImGui->StyleVarStack.Size, style_vars);
    EXPECT_EQ(GImGui->ColorStack.Size, colours);
}

TEST_F(Widgets1080, HorizontalMenuCentresOneRowOfTilesWithTheirIconsAndTitles) {
    const ImTextureID icon = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(0x51CE));
    const ImVec2 size(1920.0f, 800.0f);
    ASSERT_TRUE(BeginHorizontalMenu("tiles", ImVec2(0.0f, 100.0f), size, 3));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int first = dl->VtxBuffer.Size;
    HorizontalMenuItem(icon, ImVec2(0, 0), ImVec2(1, 1), "Start Game", "Launch a game from images scanned");
    HorizontalMenuItem(icon, ImVec2(0, 0), ImVec2(1, 1), "Settings", "Change settings");
    HorizontalMenuItem(icon, ImVec2(0, 0), ImVec2(1, 1), "Exit", "Return to desktop");
    const std::vector<Box> icons = image_boxes(dl, icon);
    const Box text = colour_box(dl, first, ImGui::GetColorU32(ImGuiCol_Text));
    EndHorizontalMenu();
    ASSERT_EQ(icons.size(), 3u);
    // Three tiles of 250 units with 30-unit gaps, centred: the row is symmetric about the window's middle.
    const float tile = LayoutScale(250.0f), gap = LayoutScale(30.0f), icon_size = LayoutScale(150.0f);
    const float row_left = (1920.0f - (3.0f * tile + 2.0f * gap)) / 2.0f;
    for (size_t i = 0; i < icons.size(); ++i) {
        const float tile_left = row_left + static_cast<float>(i) * (tile + gap);
        EXPECT_NEAR(icons[i].x1 - icons[i].x0, icon_size, 0.5f);
        EXPECT_NEAR((icons[i].x0 + icons[i].x1) / 2.0f, tile_left + tile / 2.0f, 0.5f) << i;
        // The icon sits at the top of the tile's inner area, the tile centred vertically.
        EXPECT_NEAR(icons[i].y0, 100.0f + (800.0f - LayoutScale(320.0f)) / 2.0f + gap, 0.5f) << i;
    }
    // The texts lie under the icons, inside the row.
    ASSERT_FALSE(text.empty());
    EXPECT_GT(text.y0, icons[0].y1);
    EXPECT_GE(text.x0, row_left - 1.0f);
    EXPECT_LE(text.x1, 1920.0f - row_left + 1.0f);
}

TEST_F(Widgets, NavTabsFillActiveAndInactiveAndRightAlignedButtonsEndAtTheEdge) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 100));
    ImGui::Begin("nav", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
    BeginNavBar(10.0f, 10.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec4 bg(0.0f, 0.5f, 1.0f, 1.0f);
    int first = dl->VtxBuffer.Size;
    NavTab("Active", true, true, 200.0f, 40.0f, bg, LargeFont());
    const Box active = colour_box(dl, first, PackColor(bg));
    first = dl->VtxBuffer.Size;
    NavTab("Inactive", false, true, 200.0f, 40.0f, bg, LargeFont());
    const Box inactive = colour_box(dl, first, PackColor(bg, 0.5f));
    ASSERT_FALSE(active.empty());
    ASSERT_FALSE(inactive.empty());
    EXPECT_NEAR(active.x1 - active.x0, LayoutScale(200.0f), 0.5f);
    EXPECT_NEAR(active.y1 - active.y0, LayoutScale(40.0f), 0.5f);
    // Tabs touch: no frame padding and no item spacing between them beyond the border.
    EXPECT_NEAR(inactive.x0 - active.x1, ImGui::GetStyle().FrameBorderSize, 0.5f);
    // The active tab's title is centred in it.
    first = dl->VtxBuffer.Size;
    NavTab("Mid", true, true, 200.0f, 40.0f, bg, LargeFont());
    const Box mid_fill = colour_box(dl, first, PackColor(bg));
    const Box mid_text = colour_box(dl, first, ImGui::GetColorU32(ImGuiCol_Text));
    ASSERT_FALSE(mid_text.empty());
    EXPECT_NEAR((mid_text.x0 + mid_text.x1) / 2.0f, (mid_fill.x0 + mid_fill.x1) / 2.0f, 2.0f);
    ImGui::NewLine();

    // Two 50-unit buttons right-aligned: the cursor leaves exactly their room before the inner right edge.
    RightAlignNavButtons(2, 50.0f, 40.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float per = LayoutScale(50.0f) + 2.0f * style.FramePadding.x + style.FrameBorderSize + style.ItemSpacing.x;
    EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().x,
                    ImGui::GetCurrentWindow()->InnerRect.Max.x - 2.0f * per - style.FramePadding.x);
    EndNavBar();
    ImGui::End();
}

TEST_F(Widgets, ImageRowDrawsTheImageAtItsCornerAndTheTitleAfterIt) {
    const ImTextureID cover = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(0xC0FE));
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 300));
    ImGui::Begin("images", nullptr, ImGuiWindowFlags_NoDecoration);
    BeginMenuButtonList(2, 0.0f, 15.0f, 10.0f, 50.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const std::string summary = "A summary far too long for the one line this row allows it " + std::string(200, 'w');
    const ImVec4 text_colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const u32 summary_colour = ImGui::GetColorU32(ImVec4(text_colour.x, text_colour.y, text_colour.z, text_colour.w * 0.6f));
    const int first = dl->VtxBuffer.Size;
    MenuImageButton("Cover", summary.c_str(), cover, LayoutScale(50.0f, 50.0f), true, 50.0f, ImVec2(0, 0), ImVec2(1, 1),
                    LargeFont(), MediumFont());
    const Box title = colour_box(dl, first, ImGui::GetColorU32(ImGuiCol_Text));
    const Box summary_box = colour_box(dl, first, summary_colour);
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    MenuImageButton("Off", nullptr, cover, LayoutScale(50.0f, 50.0f), false, 50.0f, ImVec2(0, 0), ImVec2(1, 1),
                    LargeFont(), MediumFont());
    EndMenuButtonList();
    const std::vector<Box> images = image_boxes(dl, cover);
    std::vector<u32> tints;
    for (const ImDrawCmd& cmd : dl->CmdBuffer)
        if (cmd.TextureId == cover && cmd.ElemCount) tints.push_back(dl->VtxBuffer[dl->IdxBuffer[cmd.IdxOffset]].col);
    const u32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    ImGui::End();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_FLOAT_EQ(images[0].x0, row.x + LayoutScale(15.0f));
    EXPECT_FLOAT_EQ(images[0].y0, row.y + LayoutScale(10.0f));
    EXPECT_FLOAT_EQ(images[0].x1 - images[0].x0, LayoutScale(50.0f));
    ASSERT_FALSE(title.empty());
    EXPECT_GE(title.x0, images[0].x1 + LayoutScale(15.0f) - 0.5f);
    // The summary is one line below the title, clipped at the row's text edge rather than wrapped.
    ASSERT_FALSE(summary_box.empty());
    EXPECT_GT(summary_box.y0, title.y0);
    EXPECT_LE(summary_box.y1 - summary_box.y0, MediumFont().size + 1.0f);
    EXPECT_LE(summary_box.x1, right + 0.5f);
    // The disabled image is tinted with TextDisabled.
    ASSERT_EQ(tints.size(), 2u);
    EXPECT_EQ(tints[0], IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(tints[1], disabled);
}

// Each pressable item, clicked at its centre with the mouse: pressed when enabled, never when disabled.
TEST_F(Widgets, AMouseClickPressesEnabledItemsOnly) {
    const ImTextureID tex = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(0xABC));
    struct Case {
        const char* name;
        bool enabled;
        std::function<bool(bool enabled)> draw;
    };
    const std::vector<Case> cases = {
        {"heading button", true, [](bool e) { return MenuHeadingButton("Heading", "Value", e, true); }},
        {"heading button disabled", false, [](bool e) { return MenuHeadingButton("Heading", "Value", e, true); }},
        {"row without summary", true,
         [](bool e) { return MenuButtonWithoutSummary("Plain", e, 50.0f, LargeFont(), ImVec2(0.5f, 0.5f)); }},
        {"selectable", true, [](bool e) { return SelectableMenuButton("Pick", true, e, 50.0f, LargeFont()); }},
        {"selectable disabled", false, [](bool e) { return SelectableMenuButton("Pick", false, e, 50.0f, LargeFont()); }},
        {"image row", true,
         [tex](bool e) {
             return MenuImageButton("Img", "s", tex, ImVec2(40, 40), e, 50.0f, ImVec2(0, 0), ImVec2(1, 1), LargeFont(),
                                    MediumFont());
         }},
        {"nav tab", true,
         [](bool e) { return NavTab("Tab", false, e, 200.0f, 50.0f, ImVec4(0.2f, 0.2f, 0.2f, 1.0f), LargeFont()); }},
        {"nav tab disabled", false,
         [](bool e) { return NavTab("Tab", false, e, 200.0f, 50.0f, ImVec4(0.2f, 0.2f, 0.2f, 1.0f), LargeFont()); }},
        {"tile", true, [tex](bool e) { return e && HorizontalMenuItem(tex, ImVec2(0, 0), ImVec2(1, 1), "Tile", "d"); }},
    };
    for (const Case& c : cases) {
        int presses = 0;
        const auto frame = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin(c.name, nullptr, ImGuiWindowFlags_NoDecoration);
            BeginMenuButtonList(1, 0.0f, 15.0f, 10.0f, 50.0f);
            ImGui::SetCursorScreenPos(ImVec2(20.0f, 20.0f));
            presses += c.draw(c.enabled) ? 1 : 0;
            EndMenuButtonList();
            ImGui::End();
        };
        // Two frames to show the window and hover the item, then press and release over it.
        ImGui::GetIO().MousePos = ImVec2(60.0f, 45.0f);
        for (int i = 0; i < 2; ++i) {
            next_frame();
            frame();
        }
        ImGuiKeys::AddMouseButtonEvent(0, true);
        next_frame();
        frame();
        ImGuiKeys::AddMouseButtonEvent(0, false);
        next_frame();
        frame();
        next_frame();
        frame();
        EXPECT_EQ(presses, c.enabled ? 1 : 0) << c.name;
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    }
}

} // namespace
