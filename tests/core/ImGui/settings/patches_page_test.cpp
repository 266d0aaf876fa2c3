// The Patches and Cheats pages of one game over real patch files in private folders: the entries found, the
// "Enable" list they write to the game's file, the switches that rescan all CRCs, the unlabelled-code line
// and the warnings.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/GameList/GameList.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/ImGui/widgets/FullscreenGameSettings.h"

#include "common/EmuFolders.h"
#include "common/INISettingsInterface.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

// Serial and CRC together form the file names used below: 0xAB is written as eight hex digits,
// giving "SLUS-20062_000000AB".
constexpr const char* kSerial = "SLUS-20062";
constexpr u32 kCrc = 0xAB;

// Draws the patches or the cheats page for one game whose files the test writes. The order is
// fixed: write the files, call populate() to read them into the shared lists, then draw, because a
// file written later is not in the lists.
class PatchesPage : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        EmuFolders::Patches = (dir_ / "patches").string();
        EmuFolders::Cheats = (dir_ / "cheats").string();
        // Resources is pointed into the private folder too, and nothing is put there, so that
        // entries come from the files a test writes.
        EmuFolders::Resources = (dir_ / "resources").string();
        fs::create_directories(EmuFolders::Patches);
        fs::create_directories(EmuFolders::Cheats);
        game_ = open_game_store("SLUS-20062_000000AB.ini");
        // The page belongs to a game, so the shared state gets an entry with the same serial and
        // CRC that populate() passes.
        auto entry = std::make_unique<GameList::Entry>();
        entry->serial = kSerial;
        entry->crc = kCrc;
        FullscreenUI::S().game_settings_entry = std::move(entry);
    }
    // The entry, both lists, both caches and the count live in the shared interface state. Left
    // filled, they would show this test's entries on the next test's page.
    void TearDown() override {
        auto& s = FullscreenUI::S();
        s.game_settings_entry.reset();
        s.game_patch_list.clear();
        s.game_cheat_list.clear();
        s.enabled_game_patch_cache.clear();
        s.enabled_game_cheat_cache.clear();
        s.game_cheat_unlabelled_count = 0;
        SettingsPageTest::TearDown();
    }

    static void patches() { FullscreenUI::DrawPatchesOrCheatsSettingsPage(false); }
    static void cheats() { FullscreenUI::DrawPatchesOrCheatsSettingsPage(true); }
    static void populate() { FullscreenUI::PopulatePatchLists(kSerial, kCrc); }

    void write(const std::string& folder, const std::string& name, const std::string& text) {
        std::ofstream(fs::path(folder) / name) << text;
    }

    // The "Enable" list as a fresh reading of the game's file finds it.
    std::vector<std::string> enabled_on_disk(const char* section) {
        // The game's settings are saved first and read back through a second object, so the result
        // is what reached the file and not what the page holds in memory.
        EXPECT_TRUE(game_->Save());
        INISettingsInterface file(game_path_);
        EXPECT_TRUE(file.Load());
        return file.GetStringList(section, "Enable");
    }

    std::vector<std::string> notes() const { return labels(RowKind::Selectable); }

    // Set by SetUp from open_game_store and not freed by this class.
    INISettingsInterface* game_ = nullptr;
};

TEST_F(PatchesPage, AGameWithoutPatchFilesShowsTheNoticeAndNoWarnings) {
    populate();
    page_frame(patches);
    // There is no "Game Patches" heading without entries, and the notice is the single note, so
    // the risk warnings are absent as well.
    EXPECT_EQ(labels(RowKind::Heading), (std::vector<std::string>{"Settings"}));
    EXPECT_EQ(labels(RowKind::Toggle), (std::vector<std::string>{"Show Patches For All CRCs"}));
    EXPECT_EQ(notes(), (std::vector<std::string>{"No patches are available for this game."}));
    // The notice is a row like the others but disabled, so that it cannot be pressed.
    EXPECT_FALSE(row("No patches are available for this game.")->enabled);
}

TEST_F(PatchesPage, SwitchingAnEntryAddsAndRemovesExactlyItsName) {
    write(EmuFolders::Patches, "SLUS-20062_000000AB.patch",
          "[Widescreen]\ndescription=16:9\npatch=1,EE,00100000,word,00000001\n"
          "[No Interlace]\ncomment=progressive\npatch=1,EE,00100004,word,00000002\n");
    // This name matches no entry in the file. It stands for a patch that is no longer there, and
    // switching other entries must neither drop nor reorder it.
    game_->AddToStringList("Patches", "Enable", "Gone Patch");
    populate();
    page_frame(patches);
    EXPECT_EQ(labels(RowKind::Heading), (std::vector<std::string>{"Settings", "Game Patches"}));
    ASSERT_NE(row("Widescreen"), nullptr);
    // The description line of the patch becomes the row's summary.
    EXPECT_EQ(row("Widescreen")->summary, "16:9");
    EXPECT_EQ(row("Widescreen")->value, "Off");
    EXPECT_EQ(notes(),
              (std::vector<std::string>{
                  "Activating game patches can cause unpredictable behavior, crashing, soft-locks, or broken "
                  "saved games.",
                  "Use patches at your own risk: unsupported configurations may break games."}));

    ASSERT_TRUE(press("Widescreen", patches));
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    // A newly enabled name is added at the end, behind the one already stored.
    EXPECT_EQ(enabled_on_disk("Patches"), (std::vector<std::string>{"Gone Patch", "Widescreen"}));
    ASSERT_TRUE(press("No Interlace", patches));
    // Drawn again so that the values are read from a frame that began with both entries already
    // enabled.
    page_frame(patches);
    EXPECT_EQ(row("Widescreen")->value, "On");
    EXPECT_EQ(row("No Interlace")->value, "On");
    ASSERT_TRUE(press("Widescreen", patches));
    // A stored name that no entry bears stays.
    EXPECT_EQ(enabled_on_disk("Patches"), (std::vector<std::string>{"Gone Patch", "No Interlace"}));
    // The cached list must match the stored one, since the rows take their state from the cache
    // and would otherwise show a stale value.
    EXPECT_EQ(FullscreenUI::S().enabled_game_patch_cache,
              (std::vector<std::string>{"Gone Patch", "No Interlace"}));
}

TEST_F(PatchesPage, DisabledCheatsGreyTheEntriesAndCountTheUnlabelledCodes) {
    // Three code lines come before the first label and belong to no entry. They are counted as
    // unlabelled, which gives the 3 in the note, while "Infinite Health" becomes the one entry
    // with a switch.
    write(EmuFolders::Cheats, "SLUS-20062_000000AB.patch",
          "patch=1,EE,00100000,word,00000001\npatch=1,EE,00100004,word,00000001\npatch=1,EE,00100008,word,"
          "00000001\n"
          "[Infinite Health]\npatch=1,EE,00200000,word,00000063\n");
    populate();
    page_frame(cheats);
    EXPECT_EQ(labels(RowKind::Toggle),
              (std::vector<std::string>{"Enable Cheats", "Show Cheats For All CRCs", "Infinite Health"}));
    EXPECT_FALSE(row("Infinite Health")->enabled);
    EXPECT_EQ(notes().at(0), "3 unlabelled patch codes found but not enabled.");
    EXPECT_EQ(
        notes().at(1),
        "Activating cheats can cause unpredictable behavior, crashing, soft-locks, or broken saved games.");
    // The unlabelled line comes first and the two general warnings follow, which makes three.
    EXPECT_EQ(notes().size(), 3u);

    // The switch shows its effect from the next frame.
    ASSERT_TRUE(press("Enable Cheats", cheats));
    EXPECT_EQ(on_disk("VizIroz", "EnableCheats", true), "true");
    // The row was still greyed in the frame of the press itself, unlike the slot switch of the
    // memory card page; the redraw below shows it enabled and the note reworded.
    EXPECT_FALSE(row("Infinite Health")->enabled);
    page_frame(cheats);
    EXPECT_TRUE(row("Infinite Health")->enabled);
    EXPECT_EQ(notes().at(0), "3 unlabelled patch codes will automatically activate.");
    ASSERT_TRUE(press("Infinite Health", cheats));
    EXPECT_EQ(enabled_on_disk("Cheats"), (std::vector<std::string>{"Infinite Health"}));
    // Cheats and patches keep separate "Enable" lists, so enabling a cheat must leave the patches'
    // section empty.
    EXPECT_TRUE(enabled_on_disk("Patches").empty());
}

TEST_F(PatchesPage, OnlyUnlabelledCheatsStillShowTheWarnings) {
    write(EmuFolders::Cheats, "SLUS-20062_000000AB.patch", "patch=1,EE,00100000,word,00000001\n");
    // The switch is set in the global settings and not in the game's file, so this also shows that
    // the game inherits it.
    base().SetBoolValue("VizIroz", "EnableCheats", true);
    populate();
    page_frame(cheats);
    // The notice that no cheats are available and the warnings appear together here: there is no
    // labelled entry to switch, yet the single unlabelled code will still run.
    EXPECT_EQ(
        notes(),
        (std::vector<std::string>{
            "No cheats are available for this game.", "1 unlabelled patch codes will automatically activate.",
            "Activating cheats can cause unpredictable behavior, crashing, soft-locks, or broken saved "
            "games.",
            "Use patches at your own risk: unsupported configurations may break games."}));
}

TEST_F(PatchesPage, ShowingAllCrcsRebuildsTheListsInTheSameFrame) {
    // Both files bear the game's serial but CRC 000000CD, while the game has 000000AB, so the
    // first scan must pass them over.
    write(EmuFolders::Patches, "SLUS-20062_000000CD.patch",
          "[Other Release]\npatch=1,EE,00100000,word,00000001\n");
    write(EmuFolders::Cheats, "SLUS-20062_000000CD.patch",
          "[Other Cheat]\npatch=1,EE,00100000,word,00000001\n");
    populate();
    EXPECT_TRUE(FullscreenUI::S().game_patch_list.empty());
    // The press alone has to rescan: populate() is not called again before the patch list is
    // checked.
    ASSERT_TRUE(press("Show Patches For All CRCs", patches));
    EXPECT_EQ(on_disk("VizIroz", "ShowPatchesForAllCRCs", true), "true");
    ASSERT_EQ(FullscreenUI::S().game_patch_list.size(), 1u);
    EXPECT_EQ(FullscreenUI::S().game_patch_list[0].name, "Other Release");
    // The cheats' own switch is still off, so their list is as before.
    EXPECT_TRUE(FullscreenUI::S().game_cheat_list.empty());
    // The list was checked in the shared state; this frame shows that the new entry also gets a
    // row.
    page_frame(patches);
    EXPECT_NE(row("Other Release"), nullptr);
}

} // namespace
