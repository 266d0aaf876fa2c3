// The frame of the full-screen layer: themes by name, the close-menu state machine (the pad acts on press,
// Escape on release), the footer join and its cross-fade read back from Dear ImGui's foreground list, and
// the glyph set by configured and controller style.
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/Input/InputManager.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

namespace {

using namespace ImGuiFullscreen;
using S = CloseButtonState;

// Theme names are matched with their case, and a refused name must leave the colours of the last
// accepted one in place.
TEST(Themes, NamesSetTheirColoursAndUnknownNamesChangeNothing) {
    ASSERT_TRUE(SetTheme("Dark"));
    const UIColors dark = Colors();
    EXPECT_FALSE(SetTheme("dark"));
    EXPECT_FALSE(SetTheme(""));
    EXPECT_EQ(PackColor(Colors().background), PackColor(dark.background));
    struct Case {
        const char* name;
        u32 background, toggle_on;
    } cases[] = {{"Cobalt", 0x2B3760, 0x245DDA}, {"Grey", 0x353944, 0x191919},    {"Pastel", 0xF1D9EE, 0xDC6C68},
                 {"Brown", 0xD9C9BA, 0xAF1C2F},  {"Violet", 0x6E1E7D, 0xFF00E6},  {"Scarlet", 0x782C44, 0xC80000},
                 {"Lagoon", 0x9DB1BB, 0x2A5151}, {"Black", 0x0A0A0A, 0x191919}};
    // PackColor keeps red in the lowest byte, while the table is written as 0xRRGGBB. Swapping the
    // outer bytes and dropping alpha makes them comparable: a packed 0xFF60372B becomes 0x2B3760.
    const auto rgb = [](u32 packed) { return ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetTheme(c.name));
        EXPECT_EQ(rgb(PackColor(Colors().background)), c.background);
        EXPECT_EQ(rgb(PackColor(Colors().toggle_on)), c.toggle_on);
        // Popups stay slightly translucent in each of these themes: 242 of 255 is about 0.95.
        EXPECT_EQ(PackColor(Colors().popup_background) >> 24, 242u);
        EXPECT_EQ(PackColor(Colors().secondary_text), PackColor(Colors().background_text));
    }
    // The theme is shared state, so Dark is put back for the tests that follow.
    SetTheme("Dark");
}

TEST(CloseMenu, StateMachine) {
    // The four flags are Escape pressed, Escape released, pad pressed and pad released, in that
    // order, each describing one frame.
    const CloseKeys none{}, esc_down{true, false, false, false}, esc_up{false, true, false, false},
        pad_down{false, false, true, false}, pad_up{false, false, false, true}, both{true, false, true, false},
        esc_tap{true, true, false, false};
    // A pad press requests the close at once, an Escape press only when it is released. If both go
    // down in one frame the keyboard wins, so the request still waits, and a pad release cannot
    // finish a keyboard press. Released holds until something resets it.
    struct Case {
        S from;
        CloseKeys keys;
        S to;
        bool requested;
    } cases[] = {
        {S::None, esc_down, S::KeyboardPressed, false}, {S::None, pad_down, S::GamepadPressed, true},
        {S::None, both, S::KeyboardPressed, false},     {S::None, none, S::None, false},
        {S::KeyboardPressed, none, S::KeyboardPressed, false}, {S::KeyboardPressed, pad_up, S::KeyboardPressed, false},
        {S::KeyboardPressed, esc_up, S::Released, true}, {S::GamepadPressed, none, S::GamepadPressed, true},
        {S::GamepadPressed, pad_up, S::Released, true},  {S::Released, none, S::Released, true},
        // Pressed and released within one frame.
        {S::None, esc_tap, S::Released, true},
    };
    for (const Case& c : cases) {
        const S to = StepCloseMenu(c.from, c.keys);
        EXPECT_EQ(to, c.to) << int(c.from);
        EXPECT_EQ(CloseRequested(to), c.requested) << int(c.from);
    }
}

class Frame : public ::testing::Test {
protected:
    // Keys, the queued focus reset, the layout scale and the theme are set through free functions
    // and not held by the fixture, so each test starts by setting them again. The footer tests
    // depend on the 720 pixel height and on Dark's white footer text.
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        ImGuiKeys::ResetKeys();
        QueueResetFocus(FocusResetType::None);
        SetLayoutScale(ComputeLayoutScale(1280, 720));
        UpdateFontSizes();
        SetTheme("Dark");
    }
    // The swap test ends with the buttons still swapped, so this is what keeps that from reaching
    // the next test.
    void TearDown() override { SetSwapGamepadButtons(false); }
    // A frame with the given key events applied before it.
    void frame_with(u16 key, bool down) {
        ImGuiKeys::AddKeyAnalogEvent(key, down, down ? 1.0f : 0.0f);
        ImGuiKeys::BeginFrame();
    }
    imgui_test::OverlayContext overlay;
};

TEST_F(Frame, PadCancelOnPressEscapeOnReleaseAndTheSwap) {
    frame_with(ImGuiKeys::GamepadFaceRight, true);
    EXPECT_TRUE(IsCloseMenuRequested());
    // Without this reset the state would stay at GamepadPressed, and letting go of the button
    // would move it to Released, which still counts as a request.
    ResetCloseMenuIfNeeded();
    frame_with(ImGuiKeys::GamepadFaceRight, false);
    EXPECT_FALSE(IsCloseMenuRequested());

    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, true);
    ImGuiKeys::BeginFrame();
    EXPECT_FALSE(IsCloseMenuRequested());
    // A second frame without a new event: holding Escape down must not turn into a request.
    ImGuiKeys::BeginFrame();
    EXPECT_FALSE(IsCloseMenuRequested());
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, false);
    ImGuiKeys::BeginFrame();
    EXPECT_TRUE(IsCloseMenuRequested());
    // A focus reset from Released goes back to None.
    QueueResetFocus(FocusResetType::ViewChanged);
    EXPECT_EQ(GetCloseButtonState(), S::None);
    QueueResetFocus(FocusResetType::None);

    // With the swap the two face buttons trade roles, so the right one no longer cancels and the
    // lower one does.
    SetSwapGamepadButtons(true);
    frame_with(ImGuiKeys::GamepadFaceRight, true);
    EXPECT_FALSE(IsCloseMenuRequested());
    frame_with(ImGuiKeys::GamepadFaceRight, false);
    frame_with(ImGuiKeys::GamepadFaceDown, true);
    EXPECT_TRUE(IsCloseMenuRequested());
    ResetCloseMenuIfNeeded();
}

TEST(FooterText, PairsJoinWithFourSpaces) {
    // The third pair has no text, yet the space after its glyph stays, which is why the joined
    // string ends in a blank.
    const FooterTextPair pairs[] = {{"\u21A7", "Select"}, {"\u21A6", "Back"}, {"X", ""}};
    EXPECT_EQ(BuildFooterText(pairs), "\u21A7 Select    \u21A6 Back    X ");
    // Appending puts the four spaces only after text that is already there, so the footer has to
    // start empty for the first result to have no leading gap.
    SetFooterText("");
    AppendFooterTextFromPairs(std::span(pairs, 1));
    EXPECT_EQ(GetFooterText(), "\u21A7 Select");
    AppendFooterTextFromPairs(std::span(pairs + 1, 1));
    EXPECT_EQ(GetFooterText(), "\u21A7 Select    \u21A6 Back");
    SetFooterText("");
}

// The returned value is the weight of the old text: 1 shows it alone, 0 shows only the current
// one. The first text given to a new fade appears without fading.
TEST(FooterFadeRule, OldTextFirstThenCrossFadeWithoutRestart) {
    FooterFade fade;
    EXPECT_EQ(StepFooterFade(fade, "A", 0.016f), 0.0f);
    EXPECT_EQ(StepFooterFade(fade, "A", 0.016f), 0.0f);
    // A change: the old text alone on the first frame.
    EXPECT_EQ(StepFooterFade(fade, "B", 0.016f), 1.0f);
    // The fade lasts 0.15 s and the frame that noticed the change takes nothing from it, so after
    // 0.05 s there is 0.1 s left, a weight of 2/3.
    EXPECT_NEAR(StepFooterFade(fade, "B", 0.05f), 0.1f / 0.15f, 1e-5f);
    // Changing again does not restart; the text current when the timer ends becomes the previous one.
    EXPECT_NEAR(StepFooterFade(fade, "C", 0.05f), 0.05f / 0.15f, 1e-5f);
    // A step of 0.2 s is longer than the 0.05 s that remain. The weight stops at 0 instead of
    // going negative, and C becomes the previous text although B was never shown alone.
    EXPECT_EQ(StepFooterFade(fade, "C", 0.2f), 0.0f);
    EXPECT_EQ(fade.previous, "C");
}

// Alpha of each text drawn on the foreground list, keyed by the first vertex colour's RGB... read as the
// number of distinct alphas of the footer's text colour (white on Dark).
std::map<u32, int> text_alphas() {
    // The map is ordered by alpha, so begin() is the faintest text and rbegin() the strongest; the
    // counts are vertices, not texts.
    std::map<u32, int> alphas;
    const ImDrawList* dl = ImGui::GetForegroundDrawList();
    for (const ImDrawVert& v : dl->VtxBuffer)
        if ((v.col & 0x00FFFFFF) == 0x00FFFFFF) ++alphas[v.col >> 24];
    return alphas;
}

bool bar_drawn() {
    const ImDrawList* dl = ImGui::GetForegroundDrawList();
    // The bar is recognised by a vertex in the primary colour lying exactly on its top edge, 34
    // layout units above the bottom of the 720 pixel display.
    for (const ImDrawVert& v : dl->VtxBuffer)
        if (v.col == PackColor(Colors().primary) && v.pos.y == 720.0f - LayoutScale(34.0f)) return true;
    return false;
}

TEST_F(Frame, FooterDrawsItsBarAndCrossFades) {
    SetFooterText("");
    DrawFooter();
    EXPECT_FALSE(bar_drawn());
    ImGuiManager::SkipFrame();
    // The frame time is forced after each SkipFrame, so the alphas follow from steps of 0.05 s and
    // not from how long the test really took.
    ImGui::GetIO().DeltaTime = 0.05f;
    SetFooterText("One");
    DrawFooter();
    EXPECT_TRUE(bar_drawn());
    // An empty footer leaves nothing to fade out, so the first text is at full alpha at once.
    EXPECT_EQ(text_alphas().size(), 1u);
    EXPECT_EQ(text_alphas().begin()->first, 255u);
    ImGuiManager::SkipFrame();
    ImGui::GetIO().DeltaTime = 0.05f;
    SetFooterText("Two");
    DrawFooter();
    // The first frame of a change shows the old text alone, at full alpha.
    EXPECT_EQ(text_alphas().size(), 1u);
    ImGuiManager::SkipFrame();
    ImGui::GetIO().DeltaTime = 0.05f;
    SetFooterText("Two");
    DrawFooter();
    // Then both: old at 2/3, new at 1/3.
    const auto alphas = text_alphas();
    ASSERT_EQ(alphas.size(), 2u);
    // With 0.1 s of 0.15 s left, the old text has 255 * 2/3 = 170 and the new one 255 / 3 = 85;
    // the margin of 2 allows for rounding.
    EXPECT_NEAR(static_cast<int>(alphas.begin()->first), 85, 2);
    EXPECT_NEAR(static_cast<int>(alphas.rbegin()->first), 170, 2);
    SetFooterText("");
    DrawFooter();
}

TEST(Glyphs, ConfiguredStyleWinsOverTheController) {
    // An override of 0 leaves the choice to the controller's style. The other values used here win
    // over it, as 4 does while the controller is still set to PlayStation.
    InputManager::SetGlyphStyleOverride(0);
    SetControllerGlyphStyle(GlyphStyle::PlayStation);
    EXPECT_STREQ(GetButtonGlyphSet().glyph[0], "\u21E3");
    EXPECT_STREQ(GetButtonGlyphSet().glyph[7], "\u21F7");
    InputManager::SetGlyphStyleOverride(4);
    EXPECT_STREQ(GetButtonGlyphSet().glyph[0], "\u21A7");
    InputManager::SetGlyphStyleOverride(1);
    EXPECT_STREQ(GetButtonGlyphSet().glyph[4], "\u2284");
    InputManager::SetGlyphStyleOverride(0);
    // This overload takes the input layout of a controller and must arrive at the matching glyph
    // style.
    SetControllerGlyphStyle(InputLayout::Nintendo);
    EXPECT_EQ(GetControllerGlyphStyle(), GlyphStyle::Nintendo);
    EXPECT_STREQ(GetButtonGlyphSet().glyph[1], "\u21D3");
    SetControllerGlyphStyle(GlyphStyle::Auto);
}

} // namespace
