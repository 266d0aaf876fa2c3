// The setting rows against real settings files in a private folder, read back by crudini and Python's
// configparser: a row is clicked with the mouse in a headless Dear ImGui frame, and its dialog answered as
// the user would. The per-game rule ("Use Global Setting" deletes the key), the list offsets, the
// three-state switch, typed entry, addresses, relative folders and dropped answers for a closed store.
#include "core/ImGui/widgets/FullscreenGameSettings.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/fullscreen_state/FullscreenUIState.h"

#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenRowObserver.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/ImGuiKeys.h"

#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/HostCPUThreadQueue.h"
#include "common/HostSettings.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using namespace FullscreenUI;
using ImGuiFullscreen::LargeFont;
using ImGuiFullscreen::MediumFont;

class SettingWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay_.ok());
        ImGuiFullscreen::SetTheme("Dark");
        ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
        ImGuiFullscreen::UpdateLayoutScale();
        ImGuiFullscreen::UpdateFontSizes();
        ImGuiKeys::ResetKeys();
        core_test::base_settings().Clear();
        EmuFolders::DataRoot = dir_.path().string();
        EmuFolders::GameSettings = (dir_ / "gamesettings").string();
        std::filesystem::create_directories(EmuFolders::GameSettings);
        cpu_.SetDrainingThread();
        Host::InstallCPUThreadQueue(&cpu_);
    }
    void TearDown() override {
        S().game_settings_interface.reset();
        S().settings_changed = S().game_settings_changed = false;
        ImGuiFullscreen::CloseChoiceDialog();
        ImGuiFullscreen::CloseInputStringDialog();
        ImGuiFullscreen::CloseFileSelector();
        Host::InstallCPUThreadQueue(nullptr);
        ImGuiKeys::ResetKeys();
        core_test::base_settings().Clear();
    }

    // A per-game store on a real file, as the settings window opens it.
    INISettingsInterface* open_game_store(const std::string& name) {
        path_ = (dir_ / "gamesettings" / name).string();
        S().game_settings_interface = std::make_unique<INISettingsInterface>(path_);
        S().game_settings_interface->Load();
        ++S().game_settings_generation;
        return S().game_settings_interface.get();
    }
    // The store written out, then a key read back by crudini; nullopt when crudini finds none.
    std::optional<std::string> on_disk(const char* section, const char* key) {
        EXPECT_TRUE(S().game_settings_interface->Save());
        int rc = 0;
        std::string out = qor_test::run_output("crudini --get " + qor_test::quoted(path_) + " '" + section + "' " + key, &rc);
        if (rc != 0) return std::nullopt;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The row in a window of the frame, its top left at (20, 20).
    static void draw_row(const std::function<void()>& row) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 400));
        ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGuiFullscreen::BeginMenuButtonList(1, 0.0f, 15.0f, 10.0f, 50.0f);
        ImGui::SetCursorScreenPos(ImVec2(20.0f, 20.0f));
        row();
        ImGuiFullscreen::EndMenuButtonList();
        ImGui::End();
    }
    // Draws the row in a window and clicks it at its centre with the mouse.
    void click(const std::function<void()>& row) {
        const auto frame = [&] { draw_row(row); };
        ImGui::GetIO().MousePos = ImVec2(300.0f, 40.0f);
        for (int i = 0; i < 2; ++i) next(frame);
        ImGuiKeys::AddMouseButtonEvent(0, true);
        next(frame);
        ImGuiKeys::AddMouseButtonEvent(0, false);
        next(frame);
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        next(frame);
    }
    static void next(const std::function<void()>& frame) {
        ImGuiManager::SkipFrame();
        ImGuiKeys::BeginFrame();
        frame();
    }

    imgui_test::OverlayContext overlay_;
    qor_test::TempDir dir_{"qor-setting-widgets"};
    Host::CPUThreadQueue cpu_;
    std::string path_;
};

constexpr const char* kModes[] = {"Off", "Low", "High", nullptr};

TEST_F(SettingWidgets, APerGameListRowOffersTheGlobalSettingFirstAndWritesTheOffsetChoice) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    auto row = [&] { DrawIntListSetting(game, "Mode", "s", "VizIroz/GS", "mode", 1, kModes, 0, true, 5); };
    // The key is missing: "Use Global Setting" is first and checked, nothing else.
    click(row);
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    const ImGuiFullscreen::ChoiceDialogOptions& options = ImGuiFullscreen::GetChoiceDialogOptions();
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0], std::make_pair(std::string("Use Global Setting"), true));
    EXPECT_FALSE(options[1].second || options[2].second || options[3].second);
    // Entry i >= 1 writes the offset + i - 1.
    ImGuiFullscreen::ChooseFromChoiceDialog(3);
    EXPECT_TRUE(S().game_settings_changed);
    EXPECT_FALSE(S().settings_changed);
    EXPECT_EQ(on_disk("VizIroz/GS", "mode"), "7");
    click(row);
    EXPECT_TRUE(ImGuiFullscreen::GetChoiceDialogOptions()[3].second);
    // Choosing "Use Global Setting" deletes the key.
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    EXPECT_EQ(on_disk("VizIroz/GS", "mode"), std::nullopt);
    EXPECT_EQ(core_test::base_settings().ContainsValue("VizIroz/GS", "mode"), false);
}

TEST_F(SettingWidgets, AGlobalListRowWritesTheChoiceIntoTheBaseLayer) {
    auto row = [&] {
        DrawIntListSetting(Host::GetBaseSettingsLayer(), "Mode", "s", "VizIroz/GS", "mode", 1, kModes, 0, true, 5);
    };
    click(row);
    ASSERT_EQ(ImGuiFullscreen::GetChoiceDialogOptions().size(), 3u);
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    s32 v = 0;
    EXPECT_TRUE(core_test::base_settings().GetIntValue("VizIroz/GS", "mode", &v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(S().settings_changed);
}

TEST_F(SettingWidgets, AnAnswerForAClosedPerGameStoreIsDropped) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    click([&] { DrawIntListSetting(game, "Mode", "s", "VizIroz/GS", "mode", 1, kModes, 0, true, 5); });
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    // The settings window went back to the global settings before the answer came.
    SwitchToSettings();
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    EXPECT_FALSE(core_test::base_settings().ContainsValue("VizIroz/GS", "mode"));
    EXPECT_FALSE(S().settings_changed);
    // The same for the address editor, and for another game's store opened meanwhile.
    game = open_game_store("SLUS-20062_000000AB.ini");
    click([&] { DrawIPAddressSetting(game, "Address", "s", "DEV9/Eth", "PS2IP", "0.0.0.0"); });
    ASSERT_TRUE(ImGuiFullscreen::IsInputDialogOpen());
    open_game_store("SCES-50361_0000CAFE.ini");
    ImGuiFullscreen::SubmitInputStringDialog("10.1.2.3");
    EXPECT_EQ(on_disk("DEV9/Eth", "PS2IP"), std::nullopt);
    EXPECT_FALSE(core_test::base_settings().ContainsValue("DEV9/Eth", "PS2IP"));
}

TEST_F(SettingWidgets, TheThreeStateSwitchCyclesTrueFalseUnset) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    const char* expected[] = {"true", "false", nullptr};
    for (const char* e : expected) {
        click([&] { DrawToggleSetting(game, "Cheats", "s", "VizIroz", "EnableCheats", false); });
        EXPECT_EQ(on_disk("VizIroz", "EnableCheats"), e ? std::optional<std::string>(e) : std::nullopt);
    }
    // Without the third state the switch writes true or false only.
    for (const char* e : {"true", "false", "true"}) {
        click([&] { DrawToggleSetting(game, "Cheats", "s", "VizIroz", "EnableCheats", false, true, false); });
        EXPECT_EQ(on_disk("VizIroz", "EnableCheats"), e);
    }
}

TEST_F(SettingWidgets, AnAddressIsNormalisedAndTheDefaultDeletesThePerGameKey) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{"192.168.1.300", "192.168.1.255"}, {"10.0", "10.0.0.0"}, {"-1.2.3.4", "0.2.3.4"},
                          {"", "0.0.0.0"}, {"1.2.3.4.5", "1.2.3.4"}};
    for (const Case& c : cases) EXPECT_EQ(NormalizeIPAddress(c.typed), c.stored) << c.typed;
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    auto row = [&] { DrawIPAddressSetting(game, "Address", "s", "DEV9/Eth", "Gateway", "192.0.2.1", true, 50.0f,
                                          LargeFont(), MediumFont(), IPAddressType::Gateway); };
    click(row);
    ImGuiFullscreen::SubmitInputStringDialog("10.0");
    EXPECT_EQ(on_disk("DEV9/Eth", "Gateway"), "10.0.0.0");
    click(row);
    ImGuiFullscreen::SubmitInputStringDialog("192.0.2.1");
    EXPECT_EQ(on_disk("DEV9/Eth", "Gateway"), std::nullopt);
}

TEST_F(SettingWidgets, TypedNumbersAndSteps) {
    struct Case {
        const char* text;
        std::optional<s32> value;
    };
    const Case cases[] = {{"12.5", 12}, {"-", std::nullopt}, {"99999999999", std::nullopt}, {"-5", -5},
                          {"", std::nullopt}, {"2147483647", 2147483647}, {"-2147483648", INT_MIN}, {"7x", 7}};
    for (const Case& c : cases) EXPECT_EQ(ParseIntEntry(c.text), c.value) << c.text;
    // "-5" with a minimum of 0 writes 0: the stepper clamps what it parsed.
    EXPECT_EQ(std::clamp(*ParseIntEntry("-5"), 0, 100), 0);
    StepperButtons reset_and_up;
    reset_and_up.reset = reset_and_up.up = true;
    EXPECT_EQ(StepIntValue(40, 10, 5, reset_and_up), 15);
    StepperButtons down;
    down.down = true;
    EXPECT_EQ(StepIntValue(40, 10, 5, down), 35);
    EXPECT_EQ(FloatEntryText(2.0f), "2");
    EXPECT_EQ(FloatEntryText(2.5f), "2.500000");
    EXPECT_EQ(ParseFloatEntry("1.5x"), 1.5f);
    EXPECT_EQ(ParseFloatEntry("x"), std::nullopt);
}

// The value text of the rows drawn, by title.
class RowValues final : public ImGuiFullscreen::RowObserver {
public:
    bool OnRow(const ImGuiFullscreen::RowRecord& row) override {
        values[row.title] = row.value;
        return false;
    }
    std::map<std::string, std::string> values;
};

// Each side of a per-game margins row that the game's file leaves out shows "Default"; the base layer's row
// shows the numbers, its defaults for missing sides.
TEST_F(SettingWidgets, TheMarginsRowShowsDefaultForEachSideTheGameLeavesOut) {
    RowValues rows;
    ImGuiFullscreen::SetRowObserver(&rows);
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    game->SetIntValue("VizIroz/GS", "CropTop", 5);
    game->SetIntValue("VizIroz/GS", "CropBottom", 7);
    const auto draw = [](SettingsInterface* store) {
        return [store] {
            DrawIntMarginsSetting(store, "Crop", "Pixels cut", "VizIroz/GS", "CropLeft", 0, "CropTop", 0, "CropRight",
                                  0, "CropBottom", 0, 0, 100, 1);
        };
    };
    next(draw(game));
    EXPECT_EQ(rows.values["Crop"], "Default/5/Default/7");
    core_test::base_settings().SetIntValue("VizIroz/GS", "CropRight", 3);
    next(draw(Host::GetBaseSettingsLayer()));
    EXPECT_EQ(rows.values["Crop"], "0/0/3/0");
    // A side set back to its default leaves the game's file, and shows "Default" again.
    WriteIntOrDefault(*game, true, "VizIroz/GS", "CropTop", 0, 0);
    EXPECT_EQ(on_disk("VizIroz/GS", "CropTop"), std::nullopt);
    EXPECT_EQ(on_disk("VizIroz/GS", "CropBottom"), "7");
    next(draw(game));
    EXPECT_EQ(rows.values["Crop"], "Default/Default/Default/7");
    ImGuiFullscreen::SetRowObserver(nullptr);
}

// The float stepper's keyboard button turns its line into a text field; what is typed there, in shown units,
// is stored divided by the multiplier and clamped to the range.
TEST_F(SettingWidgets, AFloatTypedIntoTheStepperIsStoredInItsOwnUnits) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    game->SetFloatValue("SPU2/Output", "Latency", 0.5f);
    const char* title = "Latency";
    const auto row = [&] {
        DrawFloatStepperSetting(game, title, "Output latency", "SPU2/Output", "Latency", 0.1f, 0.0f, 1.0f, 0.05f,
                                100.0f, "%.0f%%");
    };
    const auto window = [&] { draw_row(row); };
    click(row);
    ImGuiWindow* popup = ImGui::FindWindowByName(title);
    ASSERT_NE(popup, nullptr) << "the stepper's popup did not open";
    // Focus on a control of the popup, then a tap of Space presses it, as a keyboard user would.
    const auto press = [&](ImGuiID id) {
        next([&] {
            window();
            ImGui::SetFocusID(id, popup);
            GImGui->NavDisableHighlight = false;
        });
        ImGuiKeys::AddKeyEvent(ImGuiKeys::Space, true);
        ImGuiKeys::AddKeyEvent(ImGuiKeys::Space, false);
        next(window);
        next(window);
    };
    press(popup->GetID("\xef\x84\x9c")); // the keyboard button (U+F11C)
    press(popup->GetID("##value"));
    ASSERT_EQ(GImGui->ActiveId, popup->GetID("##value")) << "the text field did not take the keyboard";
    // Characters typed within a frame, as the platform layer queues them; the field started all selected.
    const auto type = [&](const char* text) {
        next([&] {
            for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
            window();
        });
        next(window);
    };
    type("75");
    EXPECT_EQ(on_disk("SPU2/Output", "Latency"), "0.75");
    // Past the range's end it is clamped.
    type("0");
    EXPECT_EQ(on_disk("SPU2/Output", "Latency"), "1");
}

TEST_F(SettingWidgets, APerGameValueEqualToTheDefaultIsDeleted) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    WriteIntOrDefault(*game, true, "VizIroz/GS", "upscale", 3, 1);
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale"), "3");
    WriteIntOrDefault(*game, true, "VizIroz/GS", "upscale", 1, 1);
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale"), std::nullopt);
    // Outside per-game mode the same value is written.
    WriteIntOrDefault(*game, false, "VizIroz/GS", "upscale", 1, 1);
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale"), "1");
}

TEST_F(SettingWidgets, AFolderInsideTheDataRootIsStoredRelativeToIt) {
    std::filesystem::create_directories(dir_ / "covers" / "big");
    click([&] { DrawFolderSetting(Host::GetBaseSettingsLayer(), "Covers", "Folders", "Covers", "covers"); });
    ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
    ImGuiFullscreen::ChooseInFileSelector((dir_ / "covers" / "big").string());
    std::string stored;
    EXPECT_TRUE(core_test::base_settings().GetStringValue("Folders", "Covers", &stored));
    EXPECT_EQ(stored, "covers/big");
    EXPECT_FALSE(ImGuiFullscreen::IsFileSelectorOpen());
    // The folders are read again on the CPU thread.
    EXPECT_EQ(cpu_.RunPending(), 1u);
}

TEST_F(SettingWidgets, MarkingAStoreRaisesOnlyItsFlag) {
    INISettingsInterface* game = open_game_store("a.ini");
    MarkSettingsChanged(game);
    EXPECT_TRUE(S().game_settings_changed);
    EXPECT_FALSE(S().settings_changed);
    S().game_settings_changed = false;
    MarkSettingsChanged(Host::GetBaseSettingsLayer());
    EXPECT_TRUE(S().settings_changed);
    EXPECT_FALSE(S().game_settings_changed);
}

TEST_F(SettingWidgets, ADescriptorBooleanIsATwoStateSwitchEvenPerGame) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    SettingDescriptor d;
    d.type = SettingDescriptor::Type::Boolean;
    d.name = "Rumble";
    d.display_name = "Rumble";
    d.default_value = "true";
    // Pressed from its default (true) it goes to false, never to an unset third state.
    click([&] { DrawDescriptorSetting(game, "Pad1", "Rumble", d, "Pad"); });
    EXPECT_EQ(on_disk("Pad1", "Rumble"), "false");
    click([&] { DrawDescriptorSetting(game, "Pad1", "Rumble", d, "Pad"); });
    EXPECT_EQ(on_disk("Pad1", "Rumble"), "true");
}

TEST_F(SettingWidgets, AnElfOpensTheCrcFileAndADiscTheSerialOne) {
    GameList::Entry elf;
    elf.type = GameList::EntryType::ELF;
    elf.serial = "SLUS-20062";
    elf.crc = 0xABCD;
    OpenGameSettingsForEntry(&elf);
    ASSERT_TRUE(S().game_settings_interface);
    EXPECT_EQ(std::filesystem::path(S().game_settings_interface->GetPath()).filename(), "0000ABCD.ini");
    EXPECT_EQ(S().settings_page, 0);
    EXPECT_EQ(S().current_window, FullscreenWindow::Settings);
    GameList::Entry disc = elf;
    disc.type = GameList::EntryType::PS2Disc;
    OpenGameSettingsForEntry(&disc);
    EXPECT_EQ(std::filesystem::path(S().game_settings_interface->GetPath()).filename(), "SLUS-20062_0000ABCD.ini");
    SwitchToSettings();
    EXPECT_FALSE(S().game_settings_interface);
    EXPECT_FALSE(S().game_settings_entry);
    EXPECT_EQ(S().settings_page, 1);
}

TEST_F(SettingWidgets, CopyingTheGlobalSettingsLeavesOutThePatchToggles) {
    core_test::base_settings().SetBoolValue("VizIroz", "EnableWideScreenPatches", true);
    core_test::base_settings().SetBoolValue("VizIroz", "EnableNoInterlacingPatches", true);
    core_test::base_settings().SetBoolValue("VizIroz", "EnableCheats", true);
    open_game_store("SLUS-20062_000000AB.ini");
    CopyGlobalSettingsToGame();
    EXPECT_TRUE(S().game_settings_changed);
    ASSERT_TRUE(S().game_settings_interface->Save());
    const std::string py = qor_test::python_with("configparser");
    ASSERT_FALSE(py.empty()) << "no python3 with configparser";
    const std::string script =
        "import configparser,sys\nc=configparser.ConfigParser(strict=False,interpolation=None)\nc.optionxform=str\n"
        "c.read(sys.argv[1])\ns=c['VizIroz']\nprint(s.get('EnableCheats'),'EnableWideScreenPatches' in s,"
        "'EnableNoInterlacingPatches' in s,len(c.sections())>3)\n";
    std::ofstream(dir_ / "read.py") << script;
    EXPECT_EQ(qor_test::run_output(py + " " + qor_test::quoted(dir_ / "read.py") + " " + qor_test::quoted(path_)),
              "true False False True\n");
    ClearGameSettings();
    ASSERT_TRUE(S().game_settings_interface->Save());
    EXPECT_EQ(on_disk("VizIroz", "EnableCheats"), std::nullopt);
}

} // namespace
