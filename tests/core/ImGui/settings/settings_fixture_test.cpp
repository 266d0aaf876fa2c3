// The pages' driver itself: rows read back from the widget layer with their values, a row pressed by its
// label opening its dialog, the answer written to the INI file crudini reads.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

namespace {

using namespace settings_test;

constexpr const char* kModes[] = {"Off", "Low", "High"};

class SettingsFixture : public SettingsPageTest {
protected:
    void rows(SettingsInterface* bsi) {
        FullscreenUI::DrawToggleSetting(bsi, "\xef\x80\x93 Enable Cheats", "s", "VizIroz", "EnableCheats", false);
        FullscreenUI::DrawIntListSetting(bsi, "\xef\x80\x94 Mode", "s", "VizIroz/GS", "mode", 1, kModes, 3, true, 5);
    }
};

TEST_F(SettingsFixture, RowsAreReadAndPressedByLabel) {
    page_frame([&] { rows(&base()); });
    ASSERT_NE(row("Enable Cheats"), nullptr);
    EXPECT_EQ(row("Enable Cheats")->value, "Off");
    ASSERT_NE(row("Mode"), nullptr);
    EXPECT_EQ(row("Mode")->value, "Unknown"); // the default 1 lies below the offset 5
    EXPECT_TRUE(press("Enable Cheats", [&] { rows(&base()); }));
    EXPECT_EQ(on_disk("VizIroz", "EnableCheats"), "true");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    EXPECT_FALSE(press("No Such Row", [&] { rows(&base()); }));

    ASSERT_TRUE(press("Mode", [&] { rows(&base()); }));
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    EXPECT_EQ(on_disk("VizIroz/GS", "mode"), "7");
    page_frame([&] { rows(&base()); });
    EXPECT_EQ(row("Mode")->value, "High");
}

TEST_F(SettingsFixture, APerGameStoreWritesItsOwnFile) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    ASSERT_TRUE(press("Enable Cheats", [&] { rows(game); }));
    EXPECT_EQ(on_disk("VizIroz", "EnableCheats", true), "true");
    EXPECT_EQ(on_disk("VizIroz", "EnableCheats"), std::nullopt);
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
}

} // namespace
