// The settings window as a person steps through it: the page keys and buttons of both modes, the title with
// and without a game, the keys doing nothing while a dialog is up, and the footer's hints.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_icons.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/ImGui/settings/settings_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using namespace settings_test;
using FullscreenUI::SettingsPage;

// Each test sets the state the window reads, draws whole frames through the fixture, then checks
// the page number kept in FullscreenUI::S() or the rows recorder_ holds from the drawing. The two
// can differ, so title() and selected_button() tell what was shown and page() what is stored.
// Nothing is recorded before a frame is drawn, so a draw() or tap() has to come before the row
// helpers.
class SettingsWindowTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Interface);
        FullscreenUI::S().current_window = FullscreenUI::FullscreenWindow::Settings;
    }
    void TearDown() override {
        // The game entry and the title preference sit in the shared UI state, so a value left here
        // would reach the titles of later tests.
        FullscreenUI::S().game_settings_entry.reset();
        FullscreenUI::S().prefer_english_titles = false;
        SettingsPageTest::TearDown();
    }

    void draw() { frame([] { FullscreenUI::DrawSettingsWindow(); }); }
    // One press of a key and its release, each in a frame of its own.
    void tap(u16 key) {
        // The press needs a frame of its own to act in. The release is drawn as well, so the next
        // tap starts with the key up and the rows read afterwards come from the frame following
        // the press.
        ImGuiKeys::AddKeyEvent(key, true);
        draw();
        ImGuiKeys::AddKeyEvent(key, false);
        draw();
    }
    // Any count of titles but one comes back as text such as "<0 titles>", so a comparison fails
    // with the count in its message and t[0] is never read from an empty list.
    std::string title() const {
        const std::vector<std::string> t = labels(RowKind::NavTitle);
        return t.size() == 1 ? t[0] : "<" + std::to_string(t.size()) + " titles>";
    }
    // The page buttons after the back button, and which of them is drawn as the current one.
    size_t page_buttons() const { return labels(RowKind::NavButton).size() - 1; }
    // Counting starts at -1 for the back button, which makes the first page button 0. A result of
    // -1 means that no page button was drawn as selected.
    int selected_button() const {
        int i = -1, found = -1;
        for (const RowRecord& r : recorder_.rows) {
            if (r.kind != RowKind::NavButton) continue;
            if (i >= 0 && r.selected) found = i;
            ++i;
        }
        return found;
    }
    // The stored value, which drawing does not correct when the current list lacks that page.
    s32 page() const { return FullscreenUI::S().settings_page; }
};

// Interface is entry 0, so the expected titles start at entry 1 and end with the wrap: press 13
// has i = 12, and (12 + 1) % 13 gives button 0.
TEST_F(SettingsWindowTest, RightVisitsEveryGlobalPageAndWraps) {
    const std::vector<std::string> expected = {
        "BIOS Settings",  "Emulation Settings",     "Graphics Settings", "On-Screen Display Settings",
        "Audio Settings", "Memory Card Settings",   "Network & HDD Settings", "Folder Settings",
        "Achievements Settings", "Controller Settings", "Hotkey Settings", "Advanced Settings",
        "Interface Settings"};
    draw();
    EXPECT_EQ(title(), "Interface Settings");
    EXPECT_EQ(page_buttons(), 13u);
    EXPECT_EQ(selected_button(), 0);
    std::vector<std::string> seen;
    for (int i = 0; i < 13; ++i) {
        ImGuiKeys::AddKeyEvent(ImGuiKeys::RightArrow, true);
        draw();
        // Read in the frame of the press itself, so the new page's title has to appear without a
        // frame's delay. The selected button is checked one frame later, after the release.
        seen.push_back(title());
        ImGuiKeys::AddKeyEvent(ImGuiKeys::RightArrow, false);
        draw();
        EXPECT_EQ(selected_button(), (i + 1) % 13) << "after press " << i + 1;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Interface));
}

TEST_F(SettingsWindowTest, PreviousFromTheFirstPageIsTheLastWhateverTheKey) {
    for (const u16 key : {ImGuiKeys::LeftArrow, ImGuiKeys::GamepadDpadLeft, ImGuiKeys::GamepadL1}) {
        FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Interface);
        tap(key);
        EXPECT_EQ(title(), "Advanced Settings") << ImGuiKeys::KeyName(key);
        EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Advanced));
    }
    // Starts on Advanced, where the loop above ended, so one step forward must wrap. Each pass
    // puts Advanced back for the next key.
    for (const u16 key : {ImGuiKeys::GamepadDpadRight, ImGuiKeys::GamepadR1}) {
        tap(key);
        EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Interface)) << ImGuiKeys::KeyName(key);
        FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Advanced);
    }
}

// The order is BIOS, Emulation, Graphics: the previous key wins with BIOS, while keys cancelling
// out would leave Emulation and the next key winning would give Graphics.
TEST_F(SettingsWindowTest, BothKeysInOneFrameStepBackOnce) {
    FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Emulation);
    ImGuiKeys::AddKeyEvent(ImGuiKeys::LeftArrow, true);
    ImGuiKeys::AddKeyEvent(ImGuiKeys::RightArrow, true);
    draw();
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::BIOS));
}

TEST_F(SettingsWindowTest, TheAdvancedFlagDoesNotShortenTheGlobalList) {
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    draw();
    EXPECT_EQ(page_buttons(), 13u);
}

TEST_F(SettingsWindowTest, PerGameButtonsFollowTheGlobalAdvancedFlagOnly) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    // Only the game's own store has the flag here, and the list must still have eight entries.
    game->SetBoolValue("UI", "ShowAdvancedSettings", true);
    // Memory Card is the last of the eight entries, so Right wraps to Summary.
    FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::MemoryCard);
    draw();
    EXPECT_EQ(page_buttons(), 8u);
    EXPECT_EQ(title(), "Memory Card Settings");
    tap(ImGuiKeys::RightArrow);
    EXPECT_EQ(title(), "Summary");
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Summary));

    // The flag in the base settings counts from the next frame, with the window still open. It
    // adds a ninth entry at the end, so Left from Summary lands on index 8.
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    tap(ImGuiKeys::LeftArrow);
    EXPECT_EQ(page_buttons(), 9u);
    EXPECT_EQ(title(), "Game Fixes");
    EXPECT_EQ(selected_button(), 8);
}

TEST_F(SettingsWindowTest, APageTheListLacksShowsTheFirstEntryAndStepsFromIt) {
    open_game_store("SLUS-20062_000000AB.ini");
    FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Interface);
    draw();
    EXPECT_EQ(title(), "Summary");
    EXPECT_EQ(selected_button(), 0);
    // Drawing falls back to entry 0 but leaves the stored page alone; only the key writes a new
    // one, stepping from position 0 to 1, Emulation.
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Interface));
    tap(ImGuiKeys::RightArrow);
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Emulation));
}

TEST_F(SettingsWindowTest, KeysChangeNothingWhileADialogIsOpen) {
    ImGuiFullscreen::OpenChoiceDialog("Pick", false, {{"One", false}, {"Two", false}}, [](s32, const std::string&, bool) {});
    const auto with_dialog = [this] {
        frame([] {
            FullscreenUI::DrawSettingsWindow();
            ImGuiFullscreen::DrawChoiceDialog();
        });
    };
    with_dialog(); // the dialog's popup opens
    for (const u16 key : {ImGuiKeys::RightArrow, ImGuiKeys::LeftArrow, ImGuiKeys::GamepadDpadRight,
                          ImGuiKeys::GamepadDpadLeft, ImGuiKeys::GamepadL1, ImGuiKeys::GamepadR1}) {
        ImGuiKeys::AddKeyEvent(key, true);
        with_dialog();
        ImGuiKeys::AddKeyEvent(key, false);
        with_dialog();
        EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Interface)) << ImGuiKeys::KeyName(key);
    }
    ImGuiFullscreen::CloseChoiceDialog();
    with_dialog();
    // The same key works once the dialog is gone, which shows that the loop above did not pass
    // merely because keys had no effect.
    tap(ImGuiKeys::RightArrow);
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::BIOS));
}

TEST_F(SettingsWindowTest, TitleNamesTheGameWhenItsEntryIsKnown) {
    struct Case {
        bool entry;
        bool prefer_english;
        const char* english;
        const char* expected;
    };
    const Case cases[] = {
        {false, false, "", "Summary"},
        {true, false, "Eternal Ring", "Summary (Eien no Ring)"},
        {true, true, "Eternal Ring", "Summary (Eternal Ring)"},
        {true, true, "", "Summary (Eien no Ring)"},
    };
    open_game_store("SLUS-20062_000000AB.ini");
    for (const Case& c : cases) {
        FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Summary);
        FullscreenUI::S().prefer_english_titles = c.prefer_english;
        // Drops the previous case's entry, so a case without one really draws without it.
        FullscreenUI::S().game_settings_entry.reset();
        if (c.entry) {
            auto e = std::make_unique<GameList::Entry>();
            e->title = "Eien no Ring";
            e->title_en = c.english;
            FullscreenUI::S().game_settings_entry = std::move(e);
        }
        draw();
        EXPECT_EQ(title(), c.expected);
    }
    // The global window never names a game, even with an entry left behind.
    close_game_store();
    // The last case's entry is still set at this point, so the plain title shows that the closed
    // game store decides, not the entry.
    FullscreenUI::S().settings_page = static_cast<s32>(SettingsPage::Interface);
    draw();
    EXPECT_EQ(title(), "Interface Settings");
}

TEST_F(SettingsWindowTest, APageButtonMakesItsPageCurrent) {
    draw();
    const std::string audio_icon = FullscreenUI::SettingsPageIcon(SettingsPage::Audio);
    EXPECT_TRUE(press(audio_icon, [] { FullscreenUI::DrawSettingsWindow(); }, false));
    EXPECT_EQ(page(), static_cast<s32>(SettingsPage::Audio));
    draw();
    EXPECT_EQ(title(), "Audio Settings");
    // Counted from Interface as 0: BIOS 1, Emulation 2, Graphics 3, On-Screen Display 4, Audio 5.
    EXPECT_EQ(selected_button(), 5);
}

TEST_F(SettingsWindowTest, BackWithoutAGameGoesToTheLandingWindow) {
    draw();
    EXPECT_TRUE(press(FullscreenUI::Icons::kBack, [] { FullscreenUI::DrawSettingsWindow(); }, false));
    EXPECT_EQ(FullscreenUI::S().current_window, FullscreenUI::FullscreenWindow::Landing);
}

TEST_F(SettingsWindowTest, AChangeOfPageShowsItFromTheTopAndAPageKeepsItsScrollOtherwise) {
    draw();
    draw(); // the page's height is known from its second frame
    // This local hides the page() helper for the rest of the test. Dear ImGui keeps the window
    // object while its context lives, so the pointer still holds after other pages have been
    // drawn.
    ImGuiWindow* page = ImGui::FindWindowByName("settings_page_1");
    ASSERT_NE(page, nullptr);
    // Dear ImGui clamps the scroll to ScrollMax, so on a shorter page the 100 set below would not
    // last and the equality check would mean nothing.
    ASSERT_GT(page->ScrollMax.y, 100.0f) << "the interface page is taller than its window";
    page->Scroll.y = 100.0f;
    draw();
    draw();
    EXPECT_EQ(page->Scroll.y, 100.0f);
    tap(ImGuiKeys::RightArrow);
    tap(ImGuiKeys::LeftArrow);
    EXPECT_EQ(title(), "Interface Settings");
    EXPECT_EQ(page->Scroll.y, 0.0f);
}

TEST_F(SettingsWindowTest, FooterNamesTheFourHintsInOrder) {
    draw();
    const std::string& footer = ImGuiFullscreen::GetFooterText();
    const size_t change = footer.find("Change Page"), navigate = footer.find("Navigate"),
                 select = footer.find("Select"), back = footer.find("Back");
    ASSERT_NE(change, std::string::npos) << footer;
    // A missing "Back" has to be caught here: npos is the largest size_t, so the last comparison
    // would pass with it. A missing "Navigate" or "Select" fails where it stands on the left.
    ASSERT_NE(back, std::string::npos) << footer;
    EXPECT_LT(change, navigate);
    EXPECT_LT(navigate, select);
    EXPECT_LT(select, back);
}

TEST(SettingsPageSteps, WrapAtBothEnds) {
    struct Case {
        size_t position, count;
        int step;
        size_t expected;
    };
    // Positions are unsigned, so stepping back from 0 needs care: with a 64-bit size_t, (0 - 1) %
    // 13 is 2, not the 12 wanted. A list of one entry steps onto itself.
    const Case cases[] = {{0, 13, -1, 12}, {12, 13, 1, 0}, {3, 13, 1, 4}, {3, 13, -1, 2}, {7, 8, 1, 0}, {0, 1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FullscreenUI::StepSettingsPosition(c.position, c.count, c.step), c.expected)
            << c.position << " of " << c.count << " step " << c.step;
}

} // namespace
