// Input profiles and the controller reset, driven from the Controllers page's rows over real INI files: what
// a saved profile holds (read back with configparser), what loading one copies into the global and a game's
// settings, the names refused, and the reset's change flag.
#include "tests/core/ImGui/settings/input_page_test.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

// Drives the Controllers page by pressing its rows and answering the dialogs they open. The
// helpers return void so that they can use ASSERT macros; a failed ASSERT ends the helper, not the
// test that called it.
class InputProfiles : public InputPageTest {
protected:
    static void draw() { FullscreenUI::DrawControllerSettingsPage(); }

    // Goes through the confirmation as well: the row only opens the message dialog, and "Yes" does
    // the reset.
    void reset_to_defaults() {
        ASSERT_TRUE(press("Reset Settings", draw));
        ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
        ASSERT_TRUE(answer_message("Yes"));
    }

    // Option 0 is "Create New..." even when the folder holds no profile. Choosing it replaces the
    // choice dialog with the name prompt, and the save or refusal follows from submitting the
    // name, so a caller can read the toast at once.
    void save_new(const std::string& name) {
        ASSERT_TRUE(press("Save Profile", draw));
        ASSERT_EQ(choice_texts().front(), "Create New...");
        ImGuiFullscreen::ChooseFromChoiceDialog(0);
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
        ASSERT_TRUE(ImGuiFullscreen::IsInputDialogOpen());
        ImGuiFullscreen::SubmitInputStringDialog(name);
    }

    void load(const std::string& name) {
        ASSERT_TRUE(press("Load Profile", draw));
        // The option is looked up by its text, so the test does not depend on the order of the
        // files. A name that is not listed gives -1 and stops here before a choice is made.
        const s32 at = choice_index(name);
        ASSERT_GE(at, 0);
        ImGuiFullscreen::ChooseFromChoiceDialog(at);
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    }

    static bool has(const std::vector<std::string>& list, const char* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
};

TEST_F(InputProfiles, TheResetWritesTheDefaultsAndRaisesTheChangeFlag) {
    // Both keys start with values other than the defaults, so the checks below see them
    // overwritten rather than merely absent: "SDL-0/A" has to become "Keyboard/K", and
    // "Keyboard/P" has to become "Keyboard/Space".
    base().SetStringValue("Pad1", "Cross", "SDL-0/A");
    base().SetStringValue("Hotkeys", "TogglePause", "Keyboard/P");
    reset_to_defaults();
    EXPECT_EQ(toast(), "Controller settings reset to default.");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    EXPECT_EQ(on_disk("Pad1", "Type"), "DualShock2");
    EXPECT_EQ(on_disk("Pad1", "Cross"), "Keyboard/K");
    EXPECT_EQ(on_disk("Hotkeys", "TogglePause"), "Keyboard/Space");
    EXPECT_EQ(on_disk("USB1", "Type"), "None");
    EXPECT_EQ(on_disk("USB2", "Type"), "None");
}

TEST_F(InputProfiles, ADeclinedResetChangesNothing) {
    base().SetStringValue("Pad1", "Cross", "SDL-0/A");
    ASSERT_TRUE(press("Reset Settings", draw));
    ASSERT_TRUE(answer_message("No"));
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());
    EXPECT_EQ(on_disk("Pad1", "Cross"), "SDL-0/A");
    // Type was not seeded and a confirmed reset writes it, so its absence shows that no part of
    // the reset ran.
    EXPECT_EQ(on_disk("Pad1", "Type"), std::nullopt);
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

TEST_F(InputProfiles, AGamesResetTouchesOnlyThatGamesInputSections) {
    base().SetStringValue("Pad1", "Cross", "SDL-0/A");
    // From here the page edits the game's file. The third argument of on_disk selects that file;
    // without it the global one is read.
    open_game_store("SLUS-20062_000000AB.ini");
    reset_to_defaults();
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
    EXPECT_EQ(on_disk("Pad1", "Cross", true), "Keyboard/K");
    EXPECT_EQ(on_disk("USB1", "Type", true), "None");
    // The global binding keeps its seeded value, although the same key was reset in the game's
    // file.
    EXPECT_EQ(on_disk("Pad1", "Cross"), "SDL-0/A");
}

TEST_F(InputProfiles, AGlobalProfileHoldsPadsAndUsbButNoHotkeys) {
    // The reset fills the global settings, hotkeys included, so a missing "Hotkeys" section in the
    // profile means it was left out and not that there was nothing to copy.
    reset_to_defaults();
    // Set after the reset, this value shows that a profile takes the settings as they stand now.
    base().SetStringValue("Pad2", "Type", "Guitar");
    save_new("P1");
    EXPECT_EQ(toast(), "Input profile 'P1' saved.");
    // Python checks the layout of the file independently; the values below are read with the
    // program's own INI loader.
    const std::vector<std::string> sections = sections_of(profile_path("P1"));
    EXPECT_TRUE(has(sections, "Pad")) << ::testing::PrintToString(sections);
    EXPECT_TRUE(has(sections, "Pad1"));
    EXPECT_TRUE(has(sections, "Pad2"));
    EXPECT_TRUE(has(sections, "USB1"));
    EXPECT_TRUE(has(sections, "USB2"));
    EXPECT_FALSE(has(sections, "Hotkeys"));
    INISettingsInterface profile(profile_path("P1"));
    ASSERT_TRUE(profile.Load());
    EXPECT_EQ(value_of(profile, "Pad2", "Type"), "Guitar");
    EXPECT_EQ(value_of(profile, "Pad1", "Cross"), "Keyboard/K");
    // Saving changes no setting.
    FullscreenUI::S().settings_changed = false;
    // The reset at the start raised the flag, so it was cleared first; a second save under a new
    // name must leave it down.
    save_new("P2");
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

TEST_F(InputProfiles, AGamesProfileAlsoHoldsItsHotkeys) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    // No reset here: the game's file gets just these keys, and the hotkey must come from it rather
    // than from the global settings.
    game->SetStringValue("Hotkeys", "TogglePause", "Keyboard/P");
    game->SetStringValue("Pad1", "Type", "DualShock2");
    save_new("G1");
    INISettingsInterface profile(profile_path("G1"));
    ASSERT_TRUE(profile.Load());
    EXPECT_EQ(value_of(profile, "Hotkeys", "TogglePause"), "Keyboard/P");
}

TEST_F(InputProfiles, LoadingCopiesHotkeysOnlyIntoAGame) {
    // Written by hand because a profile saved from the global settings has no "Hotkeys" section,
    // and this test needs one to see whether loading copies it.
    std::ofstream(profile_path("P1")) << "[Pad1]\nType = DualShock2\nCross = Keyboard/X\n"
                                         "[USB1]\nType = None\n[Hotkeys]\nTogglePause = Keyboard/P\n";
    load("P1");
    EXPECT_EQ(toast(), "Input profile 'P1' loaded.");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    EXPECT_EQ(on_disk("Pad1", "Cross"), "Keyboard/X");
    EXPECT_EQ(on_disk("USB1", "Type"), "None");
    // The profile does hold TogglePause, so its absence shows that a global load passes over the
    // hotkeys.
    EXPECT_EQ(on_disk("Hotkeys", "TogglePause"), std::nullopt);

    // The same profile is loaded again with the game's file as the target; this time the hotkey
    // must arrive too.
    open_game_store("SLUS-20062_000000AB.ini");
    load("P1");
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    EXPECT_EQ(on_disk("Pad1", "Cross", true), "Keyboard/X");
    EXPECT_EQ(on_disk("Hotkeys", "TogglePause", true), "Keyboard/P");
    // The profile itself is not rewritten.
    std::ifstream in(profile_path("P1"));
    // The raw text is compared, so a rewrite that kept the values but changed order or spacing
    // would also fail.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[Pad1]\nType = DualShock2\nCross = Keyboard/X\n[USB1]\nType = "
                    "None\n[Hotkeys]\nTogglePause = Keyboard/P\n");
}

TEST_F(InputProfiles, SavingOverAProfileDropsKeysNotCopiedNow) {
    // The old file has a section that saving does not copy and a pad type that differs from the
    // reset's "DualShock2". The first must vanish and the second be replaced, which a merge into
    // the existing file would not do.
    std::ofstream(profile_path("Old")) << "[Extra]\nKept = yes\n[Pad1]\nType = Guitar\n";
    reset_to_defaults();
    ASSERT_TRUE(press("Save Profile", draw));
    EXPECT_EQ(choice_texts(), (std::vector<std::string>{"Create New...", "Old"}));
    // Index 1 is the first existing profile, after "Create New...". It is saved over directly,
    // without the name prompt.
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(toast(), "Input profile 'Old' saved.");
    const std::vector<std::string> sections = sections_of(profile_path("Old"));
    EXPECT_FALSE(has(sections, "Extra"));
    INISettingsInterface profile(profile_path("Old"));
    ASSERT_TRUE(profile.Load());
    EXPECT_EQ(value_of(profile, "Pad1", "Type"), "DualShock2");
}

TEST_F(InputProfiles, NamesThatCannotBeFileNamesAreRefused) {
    // One name for each kind of refusal: a colon, a path separator, a trailing dot and a question
    // mark.
    for (const char* name : {"a:b", "x/y", "dots.", "q?"}) {
        SCOPED_TRACE(name);
        save_new(name);
        EXPECT_EQ(toast(), std::string("Failed to save input profile '") + name +
                               "', because the name contains one or more invalid characters.");
    }
    EXPECT_TRUE(fs::is_empty(EmuFolders::InputProfiles));
    // An empty name saves nothing and says nothing.
    ImGuiFullscreen::ShowToast("", "", 0.0f);
    // The toast was cleared because the last refusal was still showing and would hide whether the
    // empty name raised one.
    save_new("");
    EXPECT_TRUE(fs::is_empty(EmuFolders::InputProfiles));
    EXPECT_EQ(toast(), "");
}

TEST_F(InputProfiles, AProfileThatCannotBeWrittenIsReported) {
    // A regular file takes the folder's place, so no path below it can be created. Unlike removed
    // write permission, this also stops a test run as root.
    fs::remove_all(EmuFolders::InputProfiles);
    std::ofstream(EmuFolders::InputProfiles) << "a file where the folder should be";
    save_new("P1");
    EXPECT_EQ(toast(), "Failed to save input profile 'P1'.");
}

TEST_F(InputProfiles, NoProfilesNoDialog) {
    // The row stays pressable without profiles; it answers with a toast instead of opening an
    // empty list.
    ASSERT_TRUE(press("Load Profile", draw));
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(toast(), "No input profiles available.");
}

TEST_F(InputProfiles, DismissedProfileDialogsCloseAndWriteNothing) {
    // One profile must exist, or the load row would show its toast and there would be no dialog to
    // dismiss.
    std::ofstream(profile_path("P1")) << "[Pad1]\nCross = Keyboard/X\n";
    ASSERT_TRUE(press("Load Profile", draw));
    dismiss_choice_dialog();
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    ASSERT_TRUE(press("Save Profile", draw));
    dismiss_choice_dialog();
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    // Dismissing the save list must not fall through to the name prompt that "Create New..."
    // opens.
    EXPECT_FALSE(ImGuiFullscreen::IsInputDialogOpen());
    EXPECT_EQ(on_disk("Pad1", "Cross"), std::nullopt);
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

} // namespace
