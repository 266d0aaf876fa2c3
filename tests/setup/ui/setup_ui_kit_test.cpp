// The UI kit's widgets in a Dear ImGui context of the test's own, without a window: what they add to the
// draw lists and the layout, and the description the rows block shows.
#include "setup/ui/setup_ui_kit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace qor_setup;

constexpr float kSpacing = 8; // the setup style's vertical item spacing

class SetupUiKit : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {1280, 720};
        // No platform back end: keyboard navigation only needs its keys mapped.
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        apply_setup_style();
        ASSERT_TRUE(load_setup_fonts());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(); }
    static void frame(const std::function<void()>& draw) {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        set_ui_viewport_size(1280, 720);
        begin_screen("Title", false, false);
        draw();
        end_screen();
        ImGui::Render();
    }
    // How far the widget moves the layout down.
    static float advance(const std::function<void()>& widget) {
        float before = 0, after = 0;
        frame([&] {
            before = ImGui::GetCursorPosY();
            widget();
            after = ImGui::GetCursorPosY();
        });
        return after - before;
    }
};

TEST_F(SetupUiKit, DimScreenFillsTheWindowWithTheGivenOpacity) {
    struct Case {
        float alpha;
        int vertices; // 0: nothing drawn
        unsigned opacity;
    };
    const Case cases[] = {{0, 0, 0}, {-1, 0, 0}, {0.5f, 4, 127}, {1, 4, 255}, {3, 4, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        frame([&] {
            ImDrawList* fg = ImGui::GetForegroundDrawList();
            const int before = fg->VtxBuffer.Size;
            dim_screen(c.alpha);
            ASSERT_EQ(fg->VtxBuffer.Size - before, c.vertices);
            if (c.vertices == 0) return;
            const ImDrawVert& last = fg->VtxBuffer.back();
            EXPECT_EQ(last.col >> IM_COL32_A_SHIFT, c.opacity);
            EXPECT_EQ(last.col & 0x00FFFFFFu, IM_COL32(0x12, 0x22, 0x28, 0) & 0x00FFFFFFu);
        });
    }
}

TEST_F(SetupUiKit, TheRowsPanelKeepsTheDescriptionShownLast) {
    // Nothing shown yet: a block with no focused or hovered row shows its fallback.
    frame([] {
        begin_rows("first");
        draw_row("One", "", false, false, false, nullptr, false);
        set_rows_fallback_text("nothing chosen");
        end_rows();
    });
    EXPECT_EQ(rows_shown_description(), "nothing chosen");
    frame([] {
        begin_rows("second");
        draw_row("One", "on", false, false, false, "about one", false);
        draw_row("Two", "off", false, true, true, "about two", false);
        end_rows();
    });
    EXPECT_EQ(rows_shown_description(), "about two");
    // A later block without focus keeps it, even with a fallback of its own (another screen too).
    frame([] {
        begin_rows("third");
        set_rows_fallback_text("third's fallback");
        draw_row("Three", "", false, false, false, "about three", false);
        end_rows();
    });
    EXPECT_EQ(rows_shown_description(), "about two");
}

TEST_F(SetupUiKit, CopyCardGrowsWithItsWrappedText) {
    // At a 720-pixel window the scale is 1: the card is at least 2 x 16 + 36 high, then 8 of space and the
    // style's item spacing.
    EXPECT_FLOAT_EQ(advance([] { copy_card("short"); }), 76 + kSpacing);
    std::string long_text;
    for (int i = 0; i < 200; ++i) long_text += "word ";
    // Lines of the 20-pixel body face: a text that wraps into several adds their height.
    EXPECT_GT(advance([&] { copy_card(long_text); }), 76 + kSpacing + 4 * 20);
}

TEST_F(SetupUiKit, ParagraphAndSpinnerTakeTheirHeight) {
    const float one = advance([] { text_paragraph("one line", IM_COL32_WHITE); });
    std::string many;
    for (int i = 0; i < 100; ++i) many += "several words ";
    EXPECT_GT(advance([&] { text_paragraph(many.c_str(), IM_COL32_WHITE); }), 3 * one);
    EXPECT_FLOAT_EQ(advance([] { spinner(10, 3); }), 2 * 10 + 8 + kSpacing);
    EXPECT_FLOAT_EQ(advance([] { player_row("Ana", true, -1); }), 36 + 6 + kSpacing);
}

TEST_F(SetupUiKit, AChoicePopupGivesNothingUntilItIsOpen) {
    const char* items[] = {"Local", "Host", "Join"};
    int picked = 0;
    frame([&] { picked = choice_popup("##mode", items, 3, 1); });
    EXPECT_EQ(picked, -1);
    bool open = false;
    frame([&] {
        ImGui::OpenPopup("##mode");
        picked = choice_popup("##mode", items, 3, 1);
        open = ImGui::IsPopupOpen("##mode");
    });
    EXPECT_EQ(picked, -1);
    EXPECT_TRUE(open);
}

// A click is a press and a release over the item, one frame each, after a frame that places the pointer.
struct RowPlace {
    ImVec2 at;
    float width;
    float font_size;
    float value_width;
};

int click_result(const char* value, const std::function<ImVec2(const RowPlace&)>& where,
                 const std::function<int()>& widget) {
    int result = 0;
    ImVec2 pointer = {-1, -1};
    for (int step = 0; step < 4; ++step) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = step == 2;
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        set_ui_viewport_size(1280, 720);
        begin_screen("Title", false, false);
        ImGui::SetCursorPosX(screen_margin());
        ImGui::PushFont(body_font);
        const RowPlace place{ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail().x, ImGui::GetFontSize(),
                             ImGui::CalcTextSize(value).x};
        ImGui::PopFont();
        const int r = widget();
        if (step == 3) result = r;
        end_screen();
        ImGui::Render();
        pointer = where(place);
    }
    return result;
}

TEST_F(SetupUiKit, ClicksOnARowsArrowsValueAndLabel) {
    struct Case {
        const char* name;
        const char* value;
        float from_right; // the pointer's distance from the row's right edge, in font sizes (scale 1)
        bool past_value;  // and further left by the value's width
        int result;
    };
    // The right arrow ends 16 pixels in from the right; the value sits between the two arrows.
    const Case cases[] = {
        {"right arrow", "Medium", 16 / 20.0f + 0.2f, false, 1},
        {"just outside the right arrow", "Medium", 16 / 20.0f - 0.4f, false, 1},
        {"the value", "Medium", 16 / 20.0f + 0.42f + 0.55f + 1.0f, false, 2},
        {"left arrow", "Medium", 16 / 20.0f + 0.42f + 0.55f + 0.55f + 0.2f, true, -1},
        {"far left on the label", "Medium", 40, false, 2},
        {"no value: no arrows", "", 16 / 20.0f + 0.2f, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = click_result(
            c.value,
            [&](const RowPlace& p) {
                return ImVec2(p.at.x + p.width - c.from_right * p.font_size - (c.past_value ? p.value_width : 0),
                              p.at.y + 0.95f * p.font_size);
            },
            [&] { return settings_row("Quality", c.value, false, false, true, nullptr); });
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(SetupUiKit, AMenuEntryClickedOnItsLabel) {
    struct Case {
        const char* label;
        bool enabled;
        int result;
    };
    const Case cases[] = {
        {"PLAY", true, 2},
        {"PLAY", false, 0},
        // One arrow alone is no choice: the whole entry activates.
        {"\xE2\x80\xB9 ONLY LEFT", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int result = click_result(
            "", [](const RowPlace& p) { return ImVec2(p.at.x + 2, p.at.y + p.font_size); },
            [&] { return menu_button(c.label, false, c.enabled); });
        EXPECT_EQ(result, c.result);
    }
}

} // namespace
