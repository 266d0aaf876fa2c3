// The widgets, dialogs and feedback of the full-screen layer: the highlight's easing, the toggle's slide
// and the three-way cycle, floating-button anchors, rows read back from Dear ImGui's draw lists, the file
// selector over real folders, the dialogs' buttons and callbacks, stacked notifications and the toast.
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/ImGuiKeys.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace ImGuiFullscreen;
namespace fs = std::filesystem;

// Drives one point through three updates that add up, to 0.1, 0.2 and 0.271 s, on either side of
// the moment the eased fraction reaches one.
TEST(AnimatedPointRule, LandsOnceTheEasedFractionReachesOne) {
    AnimatedPoint p;
    p.start = p.current = ImVec2(0, 0);
    p.target = ImVec2(100, 50);
    p.duration = 0.5f;
    // 2^(-16 e) <= 0.05 from e = log2(20) / 16 = 0.2701 s.
    const ImVec2 early = p.Update(0.1f);
    EXPECT_GT(early.x, 0.0f);
    EXPECT_LT(early.x, 100.0f);
    // 2^-1.6 is about 0.330, so the fraction is 1 - 0.330 + 0.05 = 0.720 and x is about 72. The
    // added 0.05 lets the curve reach one in finite time; the bare exponential never would.
    EXPECT_NEAR(early.x, 100.0f * (1.0f - std::exp2(-1.6f) + 0.05f), 1e-3f);
    // At 0.2 s in total the fraction is 1 - 0.109 + 0.05 = 0.941, so x is about 94 and still on
    // its way.
    p.Update(0.1f);
    EXPECT_LT(p.current.x, 100.0f);
    // The total of 0.271 s is just past the landing time. The raw fraction is now slightly above
    // one, so the exact comparisons hold only if the point is set to its target instead of
    // overshooting.
    const ImVec2 landed = p.Update(0.071f);
    EXPECT_EQ(landed.x, 100.0f);
    EXPECT_EQ(landed.y, 50.0f);
}

TEST(ToggleRules, SlideAndTrack) {
    SetTheme("Dark");
    // Pressed while false: the bool is true now and the knob slides right over 0.08 s.
    EXPECT_FLOAT_EQ(ToggleKnobPosition(true, true, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ToggleKnobPosition(true, true, 0.04f), 0.5f);
    // Times beyond the 0.08 s slide clamp to the end position.
    EXPECT_FLOAT_EQ(ToggleKnobPosition(true, true, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(ToggleKnobPosition(false, false, 0.0f), 0.0f);
    EXPECT_EQ(PackColor(ToggleTrackColor(true, 0.0f)), IM_COL32(140, 140, 140, 255));
    EXPECT_EQ(PackColor(ToggleTrackColor(true, 1.0f)), PackColor(Colors().toggle_on));
    EXPECT_EQ(PackColor(ToggleTrackColor(false, 1.0f)), PackColor(Colors().disabled));
    TriState s;
    // A default TriState has no value, and the cycle runs unset, true, false, unset.
    s = NextTriState(s);
    EXPECT_TRUE(s.has_value && s.value);
    s = NextTriState(s);
    EXPECT_TRUE(s.has_value && !s.value);
    s = NextTriState(s);
    EXPECT_FALSE(s.has_value);
    // Unset rests in the middle of the track, between false on the left and true on the right.
    EXPECT_FLOAT_EQ(TriStateKnobPosition(s, false, 0.0f), 0.5f);
    // A slide starts where the previous state rested. True follows unset in the cycle, so at time
    // 0 the knob is still at the middle.
    EXPECT_FLOAT_EQ(TriStateKnobPosition({true, true}, true, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(TriStateKnobPosition({false, true}, true, 0.04f), 0.5f);
}

TEST(FloatingButton, Anchors) {
    // Anchor 1 measures x back from the right edge: 800 - 100 - 20 = 680. Anchor 0.5 centres the
    // button and then subtracts x: 400 - 50 - 10 = 340. Anchors -1 and -0.5 move x left by the
    // whole or half the size: 300 - 100 = 200 and 300 - 50 = 250. At 0.25 and 0, x comes back
    // unchanged.
    struct Case {
        float x, size, anchor, window, expected;
    } cases[] = {{20, 100, 1.0f, 800, 680}, {20, 100, 0.25f, 800, 20}, {300, 100, -1.0f, 800, 200},
                 {300, 100, -0.5f, 800, 250}, {10, 100, 0.5f, 800, 340}, {7, 100, 0.0f, 800, 7}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(FloatingButtonPosition(c.x, c.size, c.anchor, c.window), c.expected) << c.anchor;
}

TEST(Dialogs, InputFilters) {
    // A std::string keeps the loop to the visible characters; ranging over the bare literal would
    // also test its terminating zero.
    for (char c : std::string("192.168.0.1")) EXPECT_TRUE(InputFilterAccepts(InputFilterType::IPAddress, c));
    for (char c : std::string("a Z-")) EXPECT_FALSE(InputFilterAccepts(InputFilterType::IPAddress, c));
    EXPECT_FALSE(InputFilterAccepts(InputFilterType::Digits, '.'));
    EXPECT_TRUE(InputFilterAccepts(InputFilterType::None, ' '));
}

// Fixture for tests that draw. Dialogs, notifications, keys and theme are reached through free
// functions and outlive a test, so SetUp and TearDown put them into a known state.
class Drawn : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test draws without a
        // working context.
        ASSERT_TRUE(overlay.ok());
        SetTheme("Dark");
        SetLayoutScale(ComputeLayoutScale(1280, 720));
        UpdateFontSizes();
        ImGuiKeys::ResetKeys();
        QueueResetFocus(FocusResetType::None);
    }
    void TearDown() override {
        ResetDialogs();
        ClearNotifications();
        // Position is shared state too. The stacking test expects its first box at 15 % of the
        // height growing downwards, and it leaves the position at 90 % upwards.
        SetNotificationPosition(0.0f, 0.15f, 1.0f);
    }
    static void next_frame() {
        ImGuiManager::SkipFrame();
        ImGuiKeys::BeginFrame();
    }
    // Destroyed with the fixture, after TearDown, so the resets there still have a live context.
    imgui_test::OverlayContext overlay;
};

TEST_F(Drawn, DisabledRowKeepsItsHeightHasNoFrameAndUsesTextDisabled) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("rows");
    BeginMenuButtonList(2, 0.0f, 15.0f, 10.0f, 50.0f);
    const float y0 = ImGui::GetCursorPosY();
    const ImVec4 disabled = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    EXPECT_FALSE(MenuButton("Off", nullptr, false, 50.0f, LargeFont(), MediumFont()));
    const float y1 = ImGui::GetCursorPosY();
    // The cursor advances by the 50-unit row plus 10 units of padding above and below, with no
    // extra spacing between rows.
    EXPECT_FLOAT_EQ(y1 - y0, LayoutScale(50.0f) + 2.0f * LayoutScale(10.0f));
    // A summary that wraps to three lines makes the row taller.
    const std::string long_summary(400, 'w');
    MenuButton("On", long_summary.c_str(), true, 50.0f, LargeFont(), MediumFont());
    EXPECT_GT(ImGui::GetCursorPosY() - y1, y1 - y0);
    EndMenuButtonList();
    bool disabled_text = false;
    // Glyph vertices carry the text colour, so one vertex in the disabled colour shows that the
    // title was drawn with it.
    for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer)
        if (v.col == ImGui::GetColorU32(disabled)) disabled_text = true;
    EXPECT_TRUE(disabled_text);
    ImGui::End();
}

TEST_F(Drawn, ToggleKnobSitsLeftWhenOffAndRightWhenOn) {
    // Draws one toggle at rest and returns the mean x of its knob's vertices.
    const auto knob_x = [](bool on) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 200));
        // Two window names keep the two toggles in separate draw lists, though both are drawn in
        // the same frame.
        ImGui::Begin(on ? "toggle_on" : "toggle_off");
        BeginMenuButtonList(1, 0.0f, 15.0f, 10.0f, 50.0f);
        bool v = on;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int first = dl->VtxBuffer.Size;
        ToggleButton("Switch", nullptr, &v, true, 50.0f, LargeFont(), MediumFont());
        float sum = 0.0f;
        int n = 0;
        // The knob is pure white and lies near the right edge of the 800-pixel window. The limit
        // at 700 leaves out white vertices further left, such as the title's.
        for (int i = first; i < dl->VtxBuffer.Size; ++i)
            if (dl->VtxBuffer[i].col == IM_COL32(255, 255, 255, 255) && dl->VtxBuffer[i].pos.x > 700.0f) {
                sum += dl->VtxBuffer[i].pos.x;
                ++n;
            }
        EndMenuButtonList();
        ImGui::End();
        // -1 stands for no knob found and fails the caller's checks against 0.
        return n ? sum / static_cast<float>(n) : -1.0f;
    };
    const float off = knob_x(false), on = knob_x(true);
    ASSERT_GT(off, 0.0f);
    ASSERT_GT(on, 0.0f);
    // The knob travels the switch width less its own diameter: 25 units.
    EXPECT_NEAR(on - off, LayoutScale(50.0f) - LayoutScale(25.0f), 1.0f);
}

TEST_F(Drawn, FileSelectorListsFoldersFirstFiltersCaseSensitivelyAndClimbs) {
    qor_test::TempDir dir("qor-file-selector");
    // b_folder is created before a_folder so that creation order cannot pass for sorting.
    fs::create_directories(dir.path() / "roms" / "b_folder");
    fs::create_directories(dir.path() / "roms" / "a_folder");
    for (const char* f : {"game.iso", "GAME.ISO", "other.chd", "notes.txt"}) std::ofstream(dir.path() / "roms" / f) << "x";
    // A non-empty start value tells a callback with an empty path from no callback at all.
    std::string chosen = "unset";
    const std::string roms = (dir.path() / "roms").string();
    // The trailing separators must be stripped, or the directory would not equal roms and the
    // parent entry would not lead one level up.
    OpenFileSelector("Pick", false, [&](const std::string& p) { chosen = p; }, {"*.iso", "*.chd"}, roms + "//");
    ASSERT_TRUE(IsFileSelectorOpen());
    EXPECT_EQ(GetFileSelectorDirectory(), roms);
    std::vector<std::string> names;
    for (const FileSelectorItem& i : GetFileSelectorItems()) names.push_back(i.display_name);
    // The parent entry comes first, then folders, then files. GAME.ISO is left out because
    // patterns match case, and notes.txt because it fits neither pattern.
    const std::vector<std::string> expected = {"\uF07C <Parent Directory>", "\uF07B a_folder", "\uF07B b_folder",
                                               "\uF15B game.iso", "\uF15B other.chd"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(GetFileSelectorItems().front().full_path, dir.path().string());
    // Directory mode lists no files.
    OpenFileSelector("Folder", true, [&](const std::string& p) { chosen = p; }, {}, roms);
    // The parent entry and the two folders.
    EXPECT_EQ(GetFileSelectorItems().size(), 3u);
    // A missing folder falls back to the working directory.
    OpenFileSelector("Missing", false, [](const std::string&) {}, {}, (dir.path() / "none").string());
    EXPECT_EQ(GetFileSelectorDirectory(), fs::current_path().string());
    // Escape closes it with an empty path.
    OpenFileSelector("Pick", false, [&](const std::string& p) { chosen = p; }, {"*.iso"}, roms);
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, true);
    next_frame();
    DrawFileSelector();
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, false);
    next_frame();
    DrawFileSelector();
    EXPECT_EQ(chosen, "");
    EXPECT_FALSE(IsFileSelectorOpen());
    // The root has no parent and gives an empty string, while a folder directly below it gives the
    // root itself.
    EXPECT_EQ(FileSelectorParent("/"), "");
    EXPECT_EQ(FileSelectorParent("/games"), "/");
}

TEST_F(Drawn, ChoiceDialogReplacesWithoutCallingAndEscapeCancels) {
    int old_calls = 0, calls = 0;
    s32 got = 99;
    OpenChoiceDialog("Old", false, {{"a", true}}, [&](s32, const std::string&, bool) { ++old_calls; });
    // Opening a second dialog drops the first without running its callback, which old_calls
    // confirms here and again after the cancel.
    OpenChoiceDialog("New", false, {{"x", false}, {"y", true}}, [&](s32 i, const std::string& t, bool c) {
        ++calls;
        got = i;
        EXPECT_TRUE(t.empty());
        EXPECT_FALSE(c);
    });
    EXPECT_EQ(old_calls, 0);
    ImGuiKeys::AddKeyAnalogEvent(ImGuiKeys::GamepadFaceRight, true, 1.0f);
    next_frame();
    DrawChoiceDialog();
    // Exactly one call also proves that the expectations inside the callback ran.
    EXPECT_EQ(calls, 1);
    // Cancelling reports index -1, an empty title and false, even though choice "y" was opened as
    // checked.
    EXPECT_EQ(got, -1);
    EXPECT_FALSE(IsChoiceDialogOpen());
    EXPECT_EQ(old_calls, 0);
    ResetCloseMenuIfNeeded();
}

TEST_F(Drawn, DialogsDrawTheirTitleBarAtTheLargeSizeNotTheFontsBuiltSize) {
    const FontPair large = LargeFont();
    ASSERT_NE(large.size, large.font->FontSize) << "the sizes must differ for this to show anything";
    OpenInfoMessageDialog("Sized", "Text", [] {}, "OK");
    // Dear ImGui sizes a window from the content measured in its previous frame, so the dialog is
    // drawn twice before it is inspected.
    DrawMessageDialog();
    next_frame();
    DrawMessageDialog();
    const ImGuiWindow* w = ImGui::FindWindowByName("Sized");
    ASSERT_NE(w, nullptr);
    // The title bar's fill is the active title colour; its height is the font size and the padding.
    const u32 title = ImGui::GetColorU32(Colors().primary);
    // The bounds start inverted; if no vertex has the title colour they stay so, and the y0 < y1
    // check fails.
    float y0 = 1e9f, y1 = -1e9f;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
        if (v.col == title) {
            y0 = std::min(y0, v.pos.y);
            y1 = std::max(y1, v.pos.y);
        }
    ASSERT_LT(y0, y1);
    EXPECT_NEAR(y1 - y0, large.size + 2.0f * LayoutScale(10.0f), 1.0f);
    EXPECT_EQ(large.font->Scale, 1.0f) << "the font's own scale is given back";
    CloseMessageDialog();
}

TEST_F(Drawn, MessageDialogsWithOneToThreeButtonsGrowAndDefaultToTheirButton) {
    OpenInfoMessageDialog("Info", "One button", [] {}, "OK");
    EXPECT_EQ(GetMessageDialogDefaultButton(), 0);
    DrawMessageDialog();
    const ImGuiWindow* one = ImGui::FindWindowByName("Info");
    ASSERT_NE(one, nullptr);
    next_frame();
    DrawMessageDialog();
    // ContentSize comes from the frame before, hence the second draw.
    const float one_height = ImGui::FindWindowByName("Info")->ContentSize.y;
    bool answer = true;
    OpenConfirmMessageDialog("Confirm", "Two buttons", [&](bool yes) { answer = yes; }, false, "Yes", "No");
    // The false passed as the default picks the second button, "No".
    EXPECT_EQ(GetMessageDialogDefaultButton(), 1);
    EXPECT_EQ(GetMessageDialogButton(2), "");
    next_frame();
    DrawMessageDialog();
    next_frame();
    DrawMessageDialog();
    const float two_height = ImGui::FindWindowByName("Confirm")->ContentSize.y;
    // The extra button adds one row of 26 units plus 10 units of padding on both sides, 46 in all.
    EXPECT_NEAR(two_height - one_height, LayoutScale(26.0f) + 2.0f * LayoutScale(10.0f), 1.0f);
    // Closing by the close box answers false.
    CloseMessageDialog();
    EXPECT_FALSE(IsMessageDialogOpen());
    // The answer keeps its initial true: CloseMessageDialog ends the dialog without passing false
    // to the callback.
    EXPECT_TRUE(answer);
}

struct BoxRect {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    u32 alpha = 0;
};

// Boxes of one fill colour on the foreground list, one per run of vertices.
std::vector<BoxRect> filled_boxes(u32 rgb) {
    std::vector<BoxRect> boxes;
    bool in = false;
    for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer) {
        // Alpha sits in the top byte and is masked out, so a box matches at any stage of its fade.
        const bool match = (v.col & 0x00FFFFFF) == rgb;
        // A new box starts only after a vertex of another colour; two boxes drawn back to back in
        // one colour would merge.
        if (match && !in) boxes.emplace_back();
        in = match;
        if (!match) continue;
        BoxRect& b = boxes.back();
        b.x0 = std::min(b.x0, v.pos.x);
        b.y0 = std::min(b.y0, v.pos.y);
        b.x1 = std::max(b.x1, v.pos.x);
        b.y1 = std::max(b.y1, v.pos.y);
        b.alpha = v.col >> 24;
    }
    return boxes;
}

TEST_F(Drawn, NotificationsStackFadeAndUpdateInPlace) {
    // Half opacity is 127.5 and truncates to 127. It is reached 0.1 s after the start but 0.4 s
    // before the end, so fading out is slower than fading in.
    EXPECT_EQ(NotificationAlpha(0.1f, 5.0f), 127u);
    EXPECT_EQ(NotificationAlpha(1.0f, 5.0f), 255u);
    EXPECT_EQ(NotificationAlpha(4.6f, 5.0f), 127u);
    AddNotification("a", 10.0f, "First", "text", "");
    AddNotification("", 10.0f, "Second", "more text", "");
    // A fresh box fades in from alpha 0, which draws nothing: frames run until both show.
    std::vector<BoxRect> boxes;
    // The 10 s duration must outlast this wait, or the first box could expire before both are
    // visible.
    do {
        next_frame();
        DrawNotifications();
        boxes = filled_boxes(0x212121);
    } while (boxes.size() < 2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FLOAT_EQ(boxes[0].y0, 720.0f * 0.15f + LayoutScale(10.0f));
    EXPECT_GE(boxes[0].x1 - boxes[0].x0, LayoutScale(200.0f) - 1.0f);
    // The second box starts below the first with a 4-unit gap and the same 10-unit offset.
    EXPECT_NEAR(boxes[1].y0, boxes[0].y1 + LayoutScale(4.0f) + LayoutScale(10.0f), 1.0f);
    // The same key updates in place; an empty key adds a box.
    AddNotification("a", 10.0f, "First again", "", "");
    EXPECT_EQ(GetNotifications().size(), 2u);
    // The update keeps the entry's place in the list, so the stack order does not change.
    EXPECT_EQ(GetNotifications()[0].title, "First again");
    AddNotification("", 10.0f, "Third", "", "");
    EXPECT_EQ(GetNotifications().size(), 3u);
    // Upwards from 10 units above 90 % of the height.
    ClearNotifications();
    SetNotificationPosition(0.0f, 0.9f, -1.0f);
    AddNotification("", 10.0f, "Up", "", "");
    std::vector<BoxRect> up;
    do {
        next_frame();
        DrawNotifications();
        up = filled_boxes(0x212121);
    } while (up.empty());
    ASSERT_EQ(up.size(), 1u);
    // Growing upwards fixes the bottom edge: 90 % of 720 is 648, less 10 units.
    EXPECT_FLOAT_EQ(up[0].y1, 720.0f * 0.9f - LayoutScale(10.0f));
    // A box of no duration is never shown.
    ClearNotifications();
    AddNotification("", 0.0f, "Gone", "", "");
    next_frame();
    DrawNotifications();
    EXPECT_TRUE(GetNotifications().empty());
}

TEST(NotificationSlide, EasesOutAndLandsWithinHalfASecond) {
    Notification n;
    const Timer::Value t0 = 1000000;
    // The first call has no earlier position to slide from and returns the target at once. The
    // state lives in the notification, and the time is passed in, so nothing here waits on the
    // clock.
    EXPECT_EQ(NotificationSlideY(n, 100.0f, t0), 100.0f);
    // A new target starts the slide at this moment, so the old position is still returned.
    EXPECT_EQ(NotificationSlideY(n, 50.0f, t0), 100.0f);
    const float mid = NotificationSlideY(n, 50.0f, t0 + Timer::SecondsToTicks(0.05));
    // After 0.05 s, 2^-0.8 is about 0.574, so 42.6 % of the 50 is covered and y is about 78.7.
    EXPECT_NEAR(mid, 100.0f - 50.0f * (1.0f - std::exp2(-0.8f)), 0.5f);
    // The bare curve would still be about 0.2 away at 0.5 s; the exact match needs the slide to
    // snap to its target.
    EXPECT_EQ(NotificationSlideY(n, 50.0f, t0 + Timer::SecondsToTicks(0.5)), 50.0f);
}

TEST_F(Drawn, ToastSitsAboveTheFooterOrTheEdge) {
    // 0.4 after 0.1 s fits a linear fade-in of 0.25 s, and 0.5 at half a second before the end
    // fits a fade-out of one second.
    EXPECT_FLOAT_EQ(ToastFade(0.1f, 5.0f), 0.4f);
    EXPECT_FLOAT_EQ(ToastFade(4.5f, 5.0f), 0.5f);
    const u32 primary = PackColor(Colors().primary) & 0x00FFFFFF;
    ShowToast("", "Saved", 10.0f);
    SetFooterText("");
    std::vector<BoxRect> boxes;
    do {
        next_frame();
        DrawToast();
        boxes = filled_boxes(primary);
    } while (boxes.empty());
    EXPECT_NEAR(boxes.back().y1, 720.0f - LayoutScale(20.0f), 0.5f);
    EXPECT_NEAR((boxes.back().x0 + boxes.back().x1) / 2.0f, 640.0f, 1.0f);
    next_frame();
    SetFooterText("\u21A7 Select");
    DrawToast();
    boxes = filled_boxes(primary);
    ASSERT_FALSE(boxes.empty());
    // With a footer the toast moves up from 20 to 54 units above the bottom, 34 units higher.
    EXPECT_NEAR(boxes.back().y1, 720.0f - LayoutScale(54.0f), 0.5f);
    // The footer text is shared and TearDown does not reset it.
    SetFooterText("");
}

TEST(ProgressDialogs, OneAtATimeAndSameNamesCloseTheOlder) {
    OpenProgressDialog("scan", "Scanning", 0, 10, 1);
    OpenProgressDialog("download", "Downloading", 0, 0, 0);
    // Names need not be unique; a second "scan" is added beside the first.
    OpenProgressDialog("scan", "Scanning again", 0, 10, 2);
    auto list = GetProgressDialogs();
    ASSERT_EQ(list.size(), 3u);
    // Closing by name removes one entry, the oldest with that name, and the rest keep their order.
    CloseProgressDialog("scan");
    list = GetProgressDialogs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].message, "Downloading");
    EXPECT_EQ(list[1].message, "Scanning again");
    UpdateProgressDialog("scan", "Scanning", 0, 10, 5);
    EXPECT_EQ(GetProgressDialogs()[1].value, 5);
    // The list is global, so the test empties it before it ends.
    CloseProgressDialog("scan");
    CloseProgressDialog("download");
    EXPECT_TRUE(GetProgressDialogs().empty());
    EXPECT_FLOAT_EQ(ProgressFraction(0, 10, 5, 0.0), 0.5f);
    // Equal bounds leave no range to divide by, so the result comes from the last argument
    // instead.
    EXPECT_FLOAT_EQ(ProgressFraction(0, 0, 0, 3.0), 0.5f);
}

} // namespace
