// The BIOS page over a folder of files that a stand-in probe recognises by a marker (no BIOS image is ever
// used), its fast-boot rows, and the folders page's folders stored relative to the data root as Python's
// os.path.relpath gives them.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/page_bios.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"
#include "tests/support/command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace settings_test;

// The sample files in SetUp spell this prefix out in full, so a change here has to be made there
// too, or the probe recognises none of them.
constexpr std::string_view kMarker = "QORTESTBIOS:";

// A file whose first bytes are the marker is an image; the rest of its first line is its description.
bool marker_probe(const std::string& path, u32& version, std::string& description, u32& region, std::string& zone) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A file that cannot be opened or is empty fails getline, and a line shorter than the marker
    // compares unequal, so the substr below runs only when the whole marker is present.
    if (!std::getline(in, line) || line.compare(0, kMarker.size(), kMarker) != 0) return false;
    description = line.substr(kMarker.size());
    // Version, region and zone are the same for every image, so the file described as "USA v02.00"
    // also reports Europe. Only the description tells the images apart.
    version = 0x160;
    region = 2;
    zone = "Europe";
    return true;
}

// Prepares a folder with three marker files at its top level (one hidden), a plain text file and a
// marker file one level down, so that a listing that recurses or skips the probe shows up as a
// wrong count.
class BIOSPage : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked before dir_ is used here.
        if (HasFatalFailure()) return;
        EmuFolders::Bios = (dir_ / "bios").string();
        // Creates both levels, and has to come before the writes because an ofstream does not
        // create missing directories.
        std::filesystem::create_directories(dir_ / "bios" / "sub");
        write("b.bin", "QORTESTBIOS:Europe v01.60\n");
        // Has the same description as b.bin on purpose: only the file name in brackets tells the
        // two options apart.
        write("a.bin", "QORTESTBIOS:Europe v01.60\n");
        write(".hidden.bin", "QORTESTBIOS:USA v02.00\n");
        write("readme.txt", "not an image\n");
        write("sub/nested.bin", "QORTESTBIOS:Japan v01.00\n");
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next call. A failed open is silent and would show only as a missing option.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / "bios" / name) << text; }
    void draw() { page_frame([] { FullscreenUI::DrawBIOSSettingsPage(); }); }
    bool press_row(std::string_view label) {
        return press(label, [] { FullscreenUI::DrawBIOSSettingsPage(); });
    }
    // Keeps the dialog's order, so a position in the result is the index that
    // ChooseFromChoiceDialog takes.
    std::vector<std::string> option_texts() const {
        std::vector<std::string> out;
        for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions()) out.push_back(text);
        return out;
    }
};

TEST_F(BIOSPage, TheListHoldsTheFolderImagesTheProbeRecognises) {
    const FullscreenUI::BiosChoices c = FullscreenUI::BuildBiosChoices(EmuFolders::Bios, "b.bin", marker_probe);
    // Options and values are parallel lists. Equal sizes are asserted first because the loop below
    // uses one index for both.
    ASSERT_EQ(c.options.size(), c.values.size());
    ASSERT_EQ(c.options.size(), 4u) << "automatic, two images and the hidden one; no folder, no other file";
    EXPECT_EQ(c.options[0].first, "Automatic");
    EXPECT_FALSE(c.options[0].second);
    EXPECT_EQ(c.values[0], "");
    std::vector<std::pair<std::string, std::string>> listed;
    for (size_t i = 1; i < c.options.size(); ++i) {
        listed.emplace_back(c.values[i], c.options[i].first);
        EXPECT_EQ(c.options[i].second, c.values[i] == "b.bin") << c.values[i];
    }
    // Directory order is not fixed, so the pairs are sorted by file name before comparing; '.'
    // sorts ahead of the letters.
    std::sort(listed.begin(), listed.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {".hidden.bin", "USA v02.00 (.hidden.bin)"},
        {"a.bin", "Europe v01.60 (a.bin)"},
        {"b.bin", "Europe v01.60 (b.bin)"},
    };
    EXPECT_EQ(listed, expected);

    // A folder that does not exist leaves just the automatic entry, checked because the current
    // name is empty.
    const FullscreenUI::BiosChoices none = FullscreenUI::BuildBiosChoices((dir_ / "missing").string(), "", marker_probe);
    ASSERT_EQ(none.options.size(), 1u);
    EXPECT_TRUE(none.options[0].second);
    // A configured file that is no longer in the folder leaves every entry unchecked, the
    // automatic one included.
    const FullscreenUI::BiosChoices gone = FullscreenUI::BuildBiosChoices(EmuFolders::Bios, "gone.bin", marker_probe);
    for (const auto& [text, checked] : gone.options) EXPECT_FALSE(checked) << text;
}

TEST_F(BIOSPage, ChoosingAnImageStoresItsFileName) {
    draw();
    ASSERT_NE(row("BIOS Selection"), nullptr);
    EXPECT_EQ(row("BIOS Selection")->value, "Automatic");
    ASSERT_NE(row("Change Search Directory"), nullptr);
    EXPECT_EQ(row("Change Search Directory")->summary, EmuFolders::Bios);

    // Opened directly instead of by pressing the row, because this is where the marker probe can
    // be passed in.
    FullscreenUI::OpenBiosSelection(&base(), marker_probe);
    const std::vector<std::string> texts = option_texts();
    // The index is looked up by text since the order of the files is not fixed. Without the
    // assertion, a missing entry would turn into an index one past the last option.
    const auto at = std::find(texts.begin(), texts.end(), "Europe v01.60 (a.bin)");
    ASSERT_NE(at, texts.end());
    ImGuiFullscreen::ChooseFromChoiceDialog(static_cast<s32>(at - texts.begin()));
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(on_disk("Filenames", "BIOS"), "a.bin");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    draw();
    EXPECT_EQ(row("BIOS Selection")->value, "a.bin");

    // Automatic keeps the key, empty.
    FullscreenUI::OpenBiosSelection(&base(), marker_probe);
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    // An absent key would read as nullopt, which is not equal to "", so this also shows that the
    // key is still there.
    EXPECT_EQ(on_disk("Filenames", "BIOS"), "");
    draw();
    EXPECT_EQ(row("BIOS Selection")->value, "Automatic");

    // A dismissal writes nothing and closes.
    base().SetStringValue("Filenames", "BIOS", "b.bin");
    // The choices above raised the flag, so it is cleared here for the dismissal to be judged
    // alone.
    FullscreenUI::S().settings_changed = false;
    FullscreenUI::OpenBiosSelection(&base(), marker_probe);
    dismiss_choice_dialog();
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(on_disk("Filenames", "BIOS"), "b.bin");
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

TEST_F(BIOSPage, TheRowProbesWithTheRealRecogniser) {
    // None of the marker files is a BIOS image to the core's own probe.
    ASSERT_TRUE(press_row("BIOS Selection"));
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(option_texts(), std::vector<std::string>{"Automatic"});
}

TEST_F(BIOSPage, FastForwardBootFollowsTheFastBootInEffect) {
    draw();
    EXPECT_EQ(row("Fast Boot")->value, "On");
    EXPECT_TRUE(row("Fast Forward Boot")->enabled) << "fast boot missing everywhere is on";
    base().SetBoolValue("VizIroz", "EnableFastBoot", false);
    draw();
    EXPECT_FALSE(row("Fast Forward Boot")->enabled);
    // With a game store open the rows edit that store. It has no fast-boot key yet, so that row
    // reads "Unset" while the dependent row still follows the global false.
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    draw();
    EXPECT_FALSE(row("Fast Forward Boot")->enabled) << "the global value without the game's";
    EXPECT_EQ(row("Fast Boot")->value, "Unset");
    // The game's own true overrides the global false, which enables the row again.
    game->SetBoolValue("VizIroz", "EnableFastBoot", true);
    draw();
    EXPECT_TRUE(row("Fast Forward Boot")->enabled);
}

class FoldersPage : public SettingsPageTest {
protected:
    void draw() { page_frame([] { FullscreenUI::DrawFoldersSettingsPage(); }); }
    bool press_row(std::string_view label) {
        return press(label, [] { FullscreenUI::DrawFoldersSettingsPage(); });
    }
    // Asks Python for the expected path, so the stored value is checked against an independent
    // result. For example, art/covers below the base gives "art/covers", and the base itself gives
    // ".". The paths travel as quoted arguments, not inside the script text.
    static std::string relpath(const std::string& path, const std::string& base) {
        int rc = 0;
        std::string out = qor_test::run_output("python3 -c 'import os,sys; print(os.path.relpath(sys.argv[1], sys.argv[2]))' " +
                                                   qor_test::quoted(path) + " " + qor_test::quoted(base),
                                               &rc);
        EXPECT_EQ(rc, 0) << out;
        // Python's print ends the path with a newline, which the stored value does not have.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(FoldersPage, FoldersAreStoredRelativeToTheDataRoot) {
    // Set before drawing, so the summary can be compared with the folder in use without any key
    // having been stored by this test.
    EmuFolders::Covers = (dir_ / "covers-in-use").string();
    draw();
    ASSERT_NE(row("Covers Directory"), nullptr);
    EXPECT_EQ(row("Covers Directory")->summary, EmuFolders::Covers) << "the folder in use";
    EXPECT_EQ(row("Change Search Directory"), nullptr) << "the BIOS folder is on the BIOS page";

    // A second temporary directory, so that two of the cases choose folders that are not made
    // under dir_. Its "textures" child is never created.
    qor_test::TempDir elsewhere("qor-settings-elsewhere");
    std::filesystem::create_directories(dir_ / "art" / "covers");
    struct Case {
        const char* label;
        const char* key;
        std::string chosen;
    };
    const Case cases[] = {
        {"Covers Directory", "Covers", (dir_ / "art" / "covers").string()},
        {"Cache Directory", "Cache", dir_.path().string()},
        {"Video Recording Directory", "Videos", elsewhere.path().string()},
        {"Texture Replacements Directory", "Textures", (elsewhere / "textures").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(press_row(c.label));
        ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
        ImGuiFullscreen::ChooseInFileSelector(c.chosen);
        EXPECT_FALSE(ImGuiFullscreen::IsFileSelectorOpen());
        // The data root itself is the empty relative path, which the folders join back to the root.
        const std::string expected = relpath(c.chosen, EmuFolders::DataRoot);
        EXPECT_EQ(on_disk("Folders", c.key), expected == "." ? "" : expected);
    }
    // Checked once after the loop, so it shows that the flag was raised, not that each case raised
    // it.
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
}

TEST_F(FoldersPage, OrganisationSwitchesLiveWithTheGraphicsSettings) {
    ASSERT_TRUE(press_row("Save Snapshots in Game-Specific Folders"));
    ASSERT_TRUE(press_row("Save Video Recordings in Game-Specific Folders"));
    EXPECT_EQ(on_disk("VizIroz/GS", "OrganizeScreenshotsByGame"), "true");
    EXPECT_EQ(on_disk("VizIroz/GS", "OrganizeVideoCaptureByGame"), "true");
    // The toggles are drawn on the folders page but belong to the graphics section, so nothing may
    // appear under "Folders".
    EXPECT_EQ(on_disk("Folders", "OrganizeScreenshotsByGame"), std::nullopt);
    const std::vector<std::string> headings = labels(RowKind::Heading);
    EXPECT_EQ(headings, (std::vector<std::string>{"Data Save Locations", "Organization"}));
}

} // namespace
