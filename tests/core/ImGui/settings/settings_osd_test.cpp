// The on-screen display page on real INI stores: the font file rows and where the selector starts, and the
// switch that depends on the store's own value.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"
#include "common/Path.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace settings_test;

// Each test draws the on-screen display page, presses rows by their label, then checks the
// recorded rows, the file selector and the keys read back from the INI files. The resource folders
// point into the test's private folder, where a fixed.ttf is created, so the default font path is
// known. draw() and press_row() both run one frame and replace the rows of the frame before. A
// change made in a store or by a press therefore shows in row() only after another frame.
class OSDPage : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the lines below would run after a failed start.
        if (HasFatalFailure()) return;
        EmuFolders::Resources = (dir_ / "resources").string();
        EmuFolders::UserResources = (dir_ / "user-resources").string();
        std::filesystem::create_directories(dir_ / "resources" / "fonts");
        // The tests compare paths only, so the content need not be a real font.
        std::ofstream(dir_ / "resources" / "fonts" / "fixed.ttf") << "font";
    }
    void draw() { page_frame([] { FullscreenUI::DrawOSDSettingsPage(); }); }
    bool press_row(std::string_view label) {
        return press(label, [] { FullscreenUI::DrawOSDSettingsPage(); });
    }
    std::string default_font() const { return EmuFolders::GetResourcePath("fonts\\fixed.ttf"); }
};

TEST_F(OSDPage, WithoutAFontTheBundledOneIsShown) {
    draw();
    ASSERT_NE(row("OSD Font File"), nullptr);
    EXPECT_EQ(row("OSD Font File")->summary, default_font());
    EXPECT_NE(default_font().find("fixed.ttf"), std::string::npos);
    // The clear row is absent, not merely disabled, while no font is stored.
    EXPECT_EQ(row("Clear OSD Font Override"), nullptr);
    ASSERT_TRUE(press_row("OSD Font File"));
    ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
    // An empty start is the working folder.
    EXPECT_EQ(ImGuiFullscreen::GetFileSelectorDirectory(), Path::GetWorkingDirectory());

    const std::string font = (dir_ / "fonts" / "mine.otf").string();
    std::filesystem::create_directories(dir_ / "fonts");
    std::ofstream(font) << "otf";
    ImGuiFullscreen::ChooseInFileSelector(font);
    EXPECT_FALSE(ImGuiFullscreen::IsFileSelectorOpen());
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath"), font) << "stored as chosen, not made relative";
    // A change to the base store raises this flag; a change to a game's store raises
    // game_settings_changed instead.
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
}

TEST_F(OSDPage, AStoredFontStartsTheSelectorInItsFolderAndCanBeCleared) {
    std::filesystem::create_directories(dir_ / "a" / "b");
    const std::string root = dir_.path().string();
    // The second path mixes separators. Its last one is the backslash, so the folder is root +
    // "/a"; a split at "/" alone would give root.
    const std::string paths[] = {root + "/a/b/font.ttf", root + "/a\\font.ttf"};
    const std::string folders[] = {root + "/a/b", root + "/a"};
    for (size_t i = 0; i < std::size(paths); ++i) {
        base().SetStringValue("VizIroz/GS", "OsdFontPath", paths[i].c_str());
        draw();
        EXPECT_EQ(row("OSD Font File")->summary, paths[i]);
        ASSERT_TRUE(press_row("OSD Font File"));
        EXPECT_EQ(ImGuiFullscreen::GetFileSelectorDirectory(), folders[i]) << paths[i];
        // Closed so that the next round checks a selector opened by its own press.
        ImGuiFullscreen::CloseFileSelector();
    }
    // The second path of the loop is still stored, which is what brings the clear row up.
    draw();
    ASSERT_NE(row("Clear OSD Font Override"), nullptr);
    EXPECT_EQ(row("Clear OSD Font Override")->summary, "Use default bundled font");
    ASSERT_TRUE(press_row("Clear OSD Font Override"));
    // nullopt means the key is gone from the file. A key left with an empty value would read as an
    // empty string.
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath"), std::nullopt);
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    draw();
    EXPECT_EQ(row("Clear OSD Font Override"), nullptr);
}

TEST_F(OSDPage, AnEmptyChoiceKeepsTheFontButCountsAsAChange) {
    base().SetStringValue("VizIroz/GS", "OsdFontPath", "/fonts/kept.ttf");
    ASSERT_TRUE(press_row("OSD Font File"));
    // Reset here so that the flag checked below can only come from the choice, not from opening
    // the selector.
    FullscreenUI::S().settings_changed = false;
    ImGuiFullscreen::ChooseInFileSelector("");
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath"), "/fonts/kept.ttf");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
}

TEST_F(OSDPage, AGameFontAndTheSwitchOnlyItsOwnStoreEnables) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    base().SetStringValue("VizIroz/GS", "OsdFontPath", "/global/font.ttf");
    // Both keys are set in the base store only. The page must take neither from there while a game
    // store is open: no font shown, no switch enabled.
    base().SetBoolValue("VizIroz/GS", "OsdShowSettings", true);
    draw();
    EXPECT_EQ(row("OSD Font File")->summary, default_font()) << "a game without its own font";
    EXPECT_EQ(row("Clear OSD Font Override"), nullptr);
    ASSERT_NE(row("Show Patches"), nullptr);
    EXPECT_FALSE(row("Show Patches")->enabled) << "the game's own OsdShowSettings is absent";
    EXPECT_EQ(row("Show Settings")->value, "Unset");

    // Written to the game store in memory; the next drawn frame is enough for the page to see it,
    // without a save.
    game->SetBoolValue("VizIroz/GS", "OsdShowSettings", true);
    draw();
    EXPECT_TRUE(row("Show Patches")->enabled);
    // The recorder ignores disabled rows, so this press also proves that the row became enabled.
    ASSERT_TRUE(press_row("Show Patches"));
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdshowPatches", true), "true") << "the key's own spelling";

    ASSERT_TRUE(press_row("OSD Font File"));
    ImGuiFullscreen::ChooseInFileSelector("/game/font.ttc");
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath", true), "/game/font.ttc");
    // Choosing and clearing a font for the game must leave the global font as it was, so the base
    // file is read after both steps.
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath"), "/global/font.ttf");
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    draw();
    ASSERT_TRUE(press_row("Clear OSD Font Override"));
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath", true), std::nullopt);
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdFontPath"), "/global/font.ttf");
}

TEST_F(OSDPage, PositionsAreStoredAsTheirNumbers) {
    draw();
    EXPECT_EQ(row("OSD Messages Position")->value, "Top Left");
    EXPECT_EQ(row("OSD Performance Position")->value, "Top Right");
    ASSERT_TRUE(press_row("OSD Performance Position"));
    // Ten options have the indexes 0 to 9, so choosing 9 picks the last one; that index is stored
    // and reads back as "Bottom Right".
    ASSERT_EQ(ImGuiFullscreen::GetChoiceDialogOptions().size(), 10u);
    ImGuiFullscreen::ChooseFromChoiceDialog(9);
    EXPECT_EQ(on_disk("VizIroz/GS", "OsdPerformancePos"), "9");
    draw();
    EXPECT_EQ(row("OSD Performance Position")->value, "Bottom Right");
    // SetUp cleared the base store, so "On" is the default of an absent key and the first press
    // writes false.
    EXPECT_EQ(row("Warn About Unsafe Settings")->value, "On");
    ASSERT_TRUE(press_row("Warn About Unsafe Settings"));
    EXPECT_EQ(on_disk("VizIroz", "WarnAboutUnsafeSettings"), "false");
}

} // namespace
