// The answers of the setting rows' dialogs as one table of cases: an offset list per game and globally, a
// dismissed dialog, (value, name) pairs, typed addresses and the per-game default, a chosen folder.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/EmuFolders.h"
#include "tests/support/command.h"

#include <filesystem>
#include <string>

namespace {

using namespace settings_test;
using FullscreenUI::S;

// The label at position i is i - 3, which matches the -3 offset handed to DrawIntListSetting.
// Changing either one alone makes the shown and the stored numbers disagree.
constexpr const char* kOffsets[] = {"-3", "-2", "-1", "0", "1", "2", "3"};
// Parallel to kPairValues. The count passed to the row is taken from this array, so both need the
// same length.
constexpr const char* kPairNames[] = {"Shown One", "Shown Two"};
constexpr const char* kPairValues[] = {"one", "two"};

class SettingCallbacks : public SettingsPageTest {
protected:
    SettingsInterface* store() { return FullscreenUI::GetEditedSettingsStore(true); }
    // Fetches the store on each draw, because the tests open and close game stores between
    // presses. The tests name the rows without the bytes that precede each label.
    void rows() {
        SettingsInterface* bsi = store();
        FullscreenUI::DrawIntListSetting(bsi, "\xef\x80\x93 Offset", "", "VizIroz/GS", "offset", 0, kOffsets,
                                         std::size(kOffsets), false, -3);
        FullscreenUI::DrawStringListSetting(bsi, "\xef\x80\x93 Pairs", "", "VizIroz/GS", "pairs", "one", kPairNames,
                                            kPairValues, std::size(kPairNames), false);
        FullscreenUI::DrawIPAddressSetting(bsi, "\xef\x80\x93 Address", "", "DEV9/Eth", "PS2IP", "0.0.0.0");
        FullscreenUI::DrawFolderSetting(bsi, "\xef\x80\x93 Snapshots", "Folders", "Snapshots", "snaps");
    }
    // Reads from the game's store while one is open and from the global one otherwise, so the same
    // check serves both kinds of case.
    std::optional<std::string> stored(const char* section, const char* key) {
        return on_disk(section, key, S().game_settings_interface != nullptr);
    }
};

TEST_F(SettingCallbacks, ListChoicesWriteTheIndexPlusTheOffsetOrDeleteTheKey) {
    // The index is the position in the dialog, and -1 stands for a dismissal. Globally, position 0
    // stores 0 - 3 = -3 and position 6 stores 3. For a game, position 0 is the entry that deletes
    // the key, which shifts the numbers by one: position 1 stores -3 and position 7 stores 3.
    struct Case {
        bool game;
        s32 index;
        std::optional<std::string> expected; // nullopt: no key
        bool flag;                           // the store's settings-changed flag raised
    };
    const Case cases[] = {
        {true, 1, "-3", true},   {true, 7, "3", true},     {true, 0, std::nullopt, true},
        {false, 0, "-3", true},  {false, 6, "3", true},    {false, -1, std::nullopt, false},
        {true, -1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty global store. A game case then gets an offset of 1, so a
        // deleted key can be told from one that was never written.
        base().Clear();
        close_game_store();
        if (c.game) open_game_store("SLUS-20062_000000AB.ini")->SetIntValue("VizIroz/GS", "offset", 1);
        // Cleared after the setup writes, so that what is checked later comes from the dialog's
        // answer.
        S().settings_changed = S().game_settings_changed = false;
        ASSERT_TRUE(press("Offset", [this] { rows(); }));
        ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
        if (c.index < 0)
            dismiss_choice_dialog();
        else
            ImGuiFullscreen::ChooseFromChoiceDialog(c.index);
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen()) << "index " << c.index;
        // A dismissed game dialog has to leave the 1 from the setup in place, so the table's
        // nullopt holds for the global dismissal only.
        const std::optional<std::string> want = (c.game && c.index < 0) ? std::optional<std::string>("1") : c.expected;
        EXPECT_EQ(stored("VizIroz/GS", "offset"), want) << (c.game ? "game" : "global") << " index " << c.index;
        EXPECT_EQ(c.game ? S().game_settings_changed.load() : S().settings_changed.load(), c.flag)
            << (c.game ? "game" : "global") << " index " << c.index;
        // An edit made for a game must neither raise the global flag nor write the global key.
        if (c.game) {
            EXPECT_FALSE(S().settings_changed);
            EXPECT_EQ(on_disk("VizIroz/GS", "offset"), std::nullopt);
        }
    }
}

TEST_F(SettingCallbacks, APairListStoresTheValueNotTheShownName) {
    for (const bool game : {false, true}) {
        if (game) open_game_store("SLUS-20062_000000AB.ini");
        ASSERT_TRUE(press("Pairs", [this] { rows(); }));
        // "two" is the second pair, at position 1 globally and at 2 for a game, where position 0
        // is again the entry without a value of its own.
        ImGuiFullscreen::ChooseFromChoiceDialog(game ? 2 : 1);
        EXPECT_EQ(stored("VizIroz/GS", "pairs"), "two");
        page_frame([this] { rows(); });
        EXPECT_EQ(row("Pairs")->value, "Shown Two");
    }
}

TEST_F(SettingCallbacks, TypedAddressesAreNormalised) {
    struct Case {
        bool game;
        const char* typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {false, "192.168.1.300", "192.168.1.255"}, {false, "10.0", "10.0.0.0"}, {false, "a.b.c.d", "0.0.0.0"},
        {false, "1.2.3.4.5", "1.2.3.4"},           {false, "-5.1.1.1", "0.1.1.1"}, {false, " 7.+8. 9x.1", "7.8.9.1"},
        {false, "99999999999999999999.1.1.1", "255.1.1.1"},
        {true, "0.0.0.0", std::nullopt},           {true, "0.0", std::nullopt}, {true, "10.0.0.2", "10.0.0.2"},
    };
    for (const Case& c : cases) {
        base().Clear();
        close_game_store();
        // The game starts with an address of its own, so an expected nullopt means that the key
        // was removed.
        if (c.game) open_game_store("SLUS-20062_000000AB.ini")->SetStringValue("DEV9/Eth", "PS2IP", "10.0.0.1");
        ASSERT_TRUE(press("Address", [this] { rows(); }));
        ASSERT_TRUE(ImGuiFullscreen::IsInputDialogOpen());
        ImGuiFullscreen::SubmitInputStringDialog(c.typed);
        EXPECT_EQ(stored("DEV9/Eth", "PS2IP"), c.expected) << (c.game ? "game " : "global ") << c.typed;
    }
}

TEST_F(SettingCallbacks, AChosenFolderIsStoredRelativeAndReloadsTheFolders) {
    const std::filesystem::path folder = dir_ / "media" / "snaps";
    std::filesystem::create_directories(folder);
    // One entry is put in the cache so that its being emptied can be seen afterwards.
    S().cover_image_cache["x"] = "y";
    // Taken before the press, so the later check can require that exactly one more call was
    // queued.
    const size_t queued = cpu_.PendingCount();
    ASSERT_TRUE(press("Snapshots", [this] { rows(); }));
    ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
    ImGuiFullscreen::ChooseInFileSelector(folder.string());
    EXPECT_FALSE(ImGuiFullscreen::IsFileSelectorOpen());
    const std::string relpath = qor_test::run_output("python3 -c 'import os,sys; print(os.path.relpath(sys.argv[1], sys.argv[2]))' " +
                                                     qor_test::quoted(folder) + " " + qor_test::quoted(dir_.path()));
    // The Python output keeps its final newline here, so one is added to the stored value. A
    // missing key becomes an empty string and fails the comparison instead of throwing.
    EXPECT_EQ(on_disk("Folders", "Snapshots").value_or("") + "\n", relpath);
    EXPECT_TRUE(S().cover_image_cache.empty());
    EXPECT_EQ(cpu_.PendingCount(), queued + 1);
    // Runs the queued call while the fixture and its folder still exist.
    cpu_.RunPending();
}

} // namespace
