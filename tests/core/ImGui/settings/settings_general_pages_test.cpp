// The interface, emulation, advanced, game fixes, audio and summary pages as tables of stored values and
// shown texts: rows read back from the widget layer, pressed by label, their dialogs answered, and what was
// written read from the INI files with crudini.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"
#include "tests/support/command.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace settings_test;
using FullscreenUI::S;

// Each test draws one page function through page_frame or press, without the window around it. The
// recorded rows belong to the last frame drawn, so after a write a test draws again to see the new
// value, or deliberately does not, to check what the pressing frame itself showed.
class GeneralPages : public SettingsPageTest {
protected:
    // The interface state is global and outlives the fixture, so the entry and the title
    // preference are put back before the base class cleans up.
    void TearDown() override {
        S().game_settings_entry.reset();
        S().prefer_english_titles = false;
        SettingsPageTest::TearDown();
    }
    // A missing row yields a marker text with its label, so a comparison fails with a readable
    // message instead of reading through a null pointer.
    std::string value(std::string_view label) const {
        const RowRecord* r = row(label);
        return r ? r->value : "<no row " + std::string(label) + ">";
    }
    // A missing row is reported as a failure here. Without that, EXPECT_FALSE(enabled(...)) would
    // pass for a row that was never drawn.
    bool enabled(std::string_view label) const {
        const RowRecord* r = row(label);
        EXPECT_NE(r, nullptr) << label;
        return r && r->enabled;
    }
    // The labels of the choice dialog that is open, in order.
    static std::vector<std::string> choices() {
        std::vector<std::string> out;
        for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions()) out.push_back(text);
        return out;
    }
    // Gives the index of the first checked option, or -1 when none is checked, as happens when the
    // stored text matches no option.
    static int checked_choice() {
        const auto& options = ImGuiFullscreen::GetChoiceDialogOptions();
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i].second) return static_cast<int>(i);
        return -1;
    }
    // Presses a list row and answers its dialog with the index.
    void choose(std::string_view label, s32 index, const std::function<void()>& draw) {
        // A failed ASSERT returns from this helper but not from the calling test, which goes on
        // with its own checks.
        ASSERT_TRUE(press(label, draw)) << label;
        ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen()) << label;
        // A negative index stands for closing the dialog without an answer.
        if (index < 0)
            dismiss_choice_dialog();
        else
            ImGuiFullscreen::ChooseFromChoiceDialog(index);
    }
    // These wrappers give the pages the plain void() form that page_frame and press take.
    static void emulation() { FullscreenUI::DrawEmulationSettingsPage(); }
    static void advanced() { FullscreenUI::DrawAdvancedSettingsPage(); }
    static void audio() { FullscreenUI::DrawAudioSettingsPage(); }
    static void interface_page() { FullscreenUI::DrawInterfaceSettingsPage(); }
    static void game_fixes() { FullscreenUI::DrawGameFixesSettingsPage(); }
    static void summary() { FullscreenUI::DrawSummarySettingsPage(); }
};

// ---- Emulation ----

TEST_F(GeneralPages, SpeedsShowTheirTableTextOrUnknown) {
    // A null stored value leaves the key unset, so the row shows its default.
    struct Case {
        const char* stored;
        const char* shown;
    };
    // The text comes from a fixed list of speeds, so 1.3, which is not in it, shows as unknown.
    // The frame rates are the factor times 60 and 50: 1.1 gives 66 and 55, while 0.02 gives 1.2
    // and 1, both shown as 1.
    const Case cases[] = {{nullptr, "100% [60 FPS (NTSC) / 50 FPS (PAL)]"},
                          {"1.3", "Unknown"},
                          {"0.02", "2% [1 FPS (NTSC) / 1 FPS (PAL)]"},
                          {"1.1", "110% [66 FPS (NTSC) / 55 FPS (PAL)]"},
                          {"10", "1000% [600 FPS (NTSC) / 500 FPS (PAL)]"}};
    for (const Case& c : cases) {
        base().Clear();
        if (c.stored) base().SetStringValue("Framerate", "NominalScalar", c.stored);
        page_frame(emulation);
        EXPECT_EQ(value("Normal Speed"), c.shown) << (c.stored ? c.stored : "unset");
    }
    // The last case stored a normal speed of 10. The other two speeds have their own keys, which
    // are unset, so they still show their defaults.
    EXPECT_EQ(value("Fast-Forward Speed"), "200% [120 FPS (NTSC) / 100 FPS (PAL)]");
    EXPECT_EQ(value("Slow-Motion Speed"), "50% [30 FPS (NTSC) / 25 FPS (PAL)]");
}

TEST_F(GeneralPages, CycleRateStoresItsOffsetValue) {
    page_frame(emulation);
    EXPECT_EQ(value("EE Cycle Rate"), "100% Speed (Default)");
    // In the global list the stored number is the index minus 3, so index 0 writes -3 and index 6
    // writes 3.
    choose("EE Cycle Rate", 0, emulation);
    EXPECT_EQ(on_disk("VizIroz/Speedhacks", "EECycleRate"), "-3");
    page_frame(emulation);
    EXPECT_EQ(value("EE Cycle Rate"), "50% Speed");
    choose("EE Cycle Rate", 6, emulation);
    EXPECT_EQ(on_disk("VizIroz/Speedhacks", "EECycleRate"), "3");

    // Per game, the first option follows "Use Global Setting".
    open_game_store("SLUS-20062_000000AB.ini");
    // The extra first entry shifts the list by one, so index 1 means the same -3 that index 0
    // meant globally. The true passed to on_disk reads the game's file instead of the global one.
    choose("EE Cycle Rate", 1, emulation);
    EXPECT_EQ(on_disk("VizIroz/Speedhacks", "EECycleRate", true), "-3");
}

TEST_F(GeneralPages, GlobalModeHasNeitherFastCdvdNorTheClock) {
    page_frame(emulation);
    EXPECT_EQ(row("Enable Fast CDVD"), nullptr);
    EXPECT_EQ(row("Manually Set Real-Time Clock"), nullptr);
    EXPECT_EQ(row("Year"), nullptr);
    const std::vector<std::string> headings = labels(RowKind::Heading);
    // The heading has to go along with its rows, or an empty section would be left on the page.
    EXPECT_EQ(std::count(headings.begin(), headings.end(), "Real-Time Clock"), 0);

    open_game_store("SLUS-20062_000000AB.ini");
    page_frame(emulation);
    const std::vector<std::string> toggles = labels(RowKind::Toggle);
    // Gives the position of a toggle in drawing order, or the length of the list if the label is
    // missing.
    const auto at = [&](const char* l) { return std::find(toggles.begin(), toggles.end(), l) - toggles.begin(); };
    EXPECT_EQ(at("Enable Fast CDVD"), at("Enable Host Filesystem") + 1);
    EXPECT_EQ(at("Enable CDVD Precaching"), at("Enable Fast CDVD") + 1);
    for (const char* l : {"Year", "Month", "Day", "Hour", "Minute", "Second"}) {
        ASSERT_NE(row(l), nullptr) << l;
        // The clock rows are drawn even while the manual switch is off, but disabled.
        EXPECT_FALSE(row(l)->enabled) << l;
    }
}

// The key holds the years since 2000, so 27 shows as 2027 and 99 as 2099. The values just outside
// the list, -1 and 100, show as unknown instead of being clamped to an end.
TEST_F(GeneralPages, TheYearListCoversTwoThousandToTwentyNinetyNine) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    struct Case {
        int stored;
        const char* shown;
    };
    for (const Case c : {Case{99, "2099"}, Case{0, "2000"}, Case{100, "Unknown"}, Case{-1, "Unknown"}, Case{27, "2027"}}) {
        game->SetIntValue("VizIroz", "RtcYear", c.stored);
        page_frame(emulation);
        EXPECT_EQ(value("Year"), c.shown) << c.stored;
    }
    // With the key gone the row must say that the global setting applies, which differs from a
    // stored 0, shown as 2000.
    game->DeleteValue("VizIroz", "RtcYear");
    page_frame(emulation);
    EXPECT_EQ(value("Year"), "Use Global Setting");
}

TEST_F(GeneralPages, TurningTheManualClockOnEnablesItsRowsInTheSameFrame) {
    open_game_store("SLUS-20062_000000AB.ini");
    // Unset -> on is the three-state switch's first step.
    ASSERT_TRUE(press("Manually Set Real-Time Clock", emulation));
    EXPECT_EQ(on_disk("VizIroz", "ManuallySetRealTimeClock", true), "true");
    // No frame is drawn between the press and this check: the clock rows read the switch after the
    // press was handled.
    for (const char* l : {"Year", "Month", "Day", "Hour", "Minute", "Second"}) EXPECT_TRUE(enabled(l)) << l;
    // The global value counts when the game holds none.
    S().game_settings_interface->DeleteValue("VizIroz", "ManuallySetRealTimeClock");
    base().SetBoolValue("VizIroz", "ManuallySetRealTimeClock", true);
    // The stores were changed directly and not through a row, so the page has to be drawn again
    // before its rows reflect it.
    page_frame(emulation);
    EXPECT_TRUE(enabled("Year"));
}

TEST_F(GeneralPages, OptimalFramePacingIsTheQueueSizeZero) {
    base().SetIntValue("VizIroz/GS", "VsyncQueueSize", 0);
    page_frame(emulation);
    // The switch has no key of its own. It is on when the queue size is 0, and the latency row is
    // disabled then because both edit the same key.
    EXPECT_EQ(value("Optimal Frame Pacing"), "On");
    EXPECT_FALSE(enabled("Maximum Frame Latency"));
    ASSERT_TRUE(press("Optimal Frame Pacing", emulation));
    // Turning the switch off has to leave a usable queue size, so it writes 2 and does not delete
    // the key; the latency row then shows that 2.
    EXPECT_EQ(on_disk("VizIroz/GS", "VsyncQueueSize"), "2");
    EXPECT_TRUE(S().settings_changed);
    page_frame(emulation);
    EXPECT_TRUE(enabled("Maximum Frame Latency"));
    EXPECT_EQ(value("Maximum Frame Latency"), "2 Frames");

    // A game without its own queue size shows the switch off whatever the global value.
    base().SetIntValue("VizIroz/GS", "VsyncQueueSize", 0);
    open_game_store("SLUS-20062_000000AB.ini");
    page_frame(emulation);
    EXPECT_EQ(value("Optimal Frame Pacing"), "Off");
    EXPECT_TRUE(enabled("Maximum Frame Latency"));
    ASSERT_TRUE(press("Optimal Frame Pacing", emulation));
    // The game held no queue size, so the switch was shown off, and the press turns it on by
    // writing 0 to the game's own file.
    EXPECT_EQ(on_disk("VizIroz/GS", "VsyncQueueSize", true), "0");
    EXPECT_TRUE(S().game_settings_changed);
}

TEST_F(GeneralPages, HostVsyncTimingNeedsBothSwitchesEffectivelyOn) {
    struct Case {
        const char* base_vsync;
        const char* base_sync;
        const char* game_vsync; // null: the game holds none; "-": global mode
        bool enabled;
    };
    // The first four cases are global: both switches must be on, and unset counts as off. In the
    // others a game's own VSync value wins over the global one, so true enables the row over a
    // global false, and false disables it over a global true. The second switch is never set in
    // the game, so its global value decides there.
    const Case cases[] = {
        {"true", "true", "-", true},    {"true", "false", "-", false},  {"false", "true", "-", false},
        {nullptr, nullptr, "-", false}, {"false", "true", "true", true}, {"true", "true", "false", false},
        {"true", "true", nullptr, true},
    };
    for (const Case& c : cases) {
        base().Clear();
        // The store of the previous case is closed, so that a "-" case really runs in global mode.
        close_game_store();
        if (c.base_vsync) base().SetStringValue("VizIroz/GS", "VsyncEnable", c.base_vsync);
        if (c.base_sync) base().SetStringValue("VizIroz/GS", "SyncToHostRefreshRate", c.base_sync);
        if (!c.game_vsync || std::string(c.game_vsync) != "-") {
            INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
            if (c.game_vsync) game->SetStringValue("VizIroz/GS", "VsyncEnable", c.game_vsync);
        }
        page_frame(emulation);
        EXPECT_EQ(enabled("Use Host VSync Timing"), c.enabled)
            << (c.base_vsync ? c.base_vsync : "-") << "/" << (c.base_sync ? c.base_sync : "-") << " game "
            << (c.game_vsync ? c.game_vsync : "none");
        // The cases share one file name. Emptying the store keeps the sixth case's false from
        // reaching the seventh, which needs a game with no value of its own.
        if (S().game_settings_interface) S().game_settings_interface->Clear();
    }
}

TEST_F(GeneralPages, EmulationTextsAreTheCurrentWording) {
    page_frame(emulation);
    // Rows are looked up by their label, so finding this one is itself the check of its wording.
    EXPECT_NE(row("Enable Multithreaded VU1 (VU1 thread)"), nullptr);
    ASSERT_NE(row("Enable Cheats"), nullptr);
    EXPECT_EQ(row("Enable Cheats")->summary, "Enables loading cheats from patch files.");
}

// ---- Advanced ----

TEST_F(GeneralPages, WithoutTheAdvancedFlagOnlyLoggingIsShown) {
    page_frame(advanced);
    // The whole list is compared, in order, so an advanced toggle that slipped in would fail here
    // as well as a missing one.
    EXPECT_EQ(labels(RowKind::Toggle),
              (std::vector<std::string>{"Show Advanced Settings", "System Console", "File Logging", "Verbose Logging"}));
    EXPECT_EQ(labels(RowKind::Heading), std::vector<std::string>{"Logging"});
    ASSERT_EQ(row("File Logging")->summary, "Writes log messages to core.log.");

    ASSERT_TRUE(press("Show Advanced Settings", advanced));
    EXPECT_EQ(row("Rounding Mode"), nullptr); // the flag read at the frame's start decides it
    page_frame(advanced);
    for (const char* l : {"Log Timestamps", "Rounding Mode", "Clamping Mode", "VU Flag Hack", "Remote Access Slot",
                          "Compression Method", "Use Debug Blend"})
        EXPECT_NE(row(l), nullptr) << l;
    // With the flag off there was one heading, Logging; with it on there are eight.
    EXPECT_EQ(labels(RowKind::Heading).size(), 8u);
}

TEST_F(GeneralPages, PerGameTheFlagComesFromTheGlobalSettings) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    // The flag in the game's store must have no effect: the advanced rows stay hidden until the
    // global one is set below.
    game->SetBoolValue("UI", "ShowAdvancedSettings", true);
    page_frame(advanced);
    // The switch for the flag is not offered per game, since the page takes the flag from the
    // global settings there.
    EXPECT_EQ(row("Show Advanced Settings"), nullptr);
    EXPECT_EQ(row("Rounding Mode"), nullptr);
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    page_frame(advanced);
    EXPECT_NE(row("Rounding Mode"), nullptr);
    EXPECT_EQ(value("Clamping Mode"), "Use Global Setting");
}

TEST_F(GeneralPages, ClampingKeysReadAsOneChoice) {
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    struct Case {
        const char* label;
        const char* overflow;
        const char* extra;
        const char* sign;
        const char* shown;
    };
    // Three booleans are read as one of four levels, from the strongest down: the sign key gives
    // the fourth level, else the extra key the third, else the overflow key Normal, else None. So
    // false/false/true still shows as Full. Unset, the overflow key counts as true and the other
    // two as false, which makes an empty file Normal.
    const Case cases[] = {
        {"Clamping Mode", nullptr, nullptr, nullptr, "Normal (Default)"},
        {"Clamping Mode", "false", nullptr, nullptr, "None"},
        {"Clamping Mode", "true", "true", "false", "Extra + Preserve Sign"},
        {"Clamping Mode", "true", "true", "true", "Full"},
        {"Clamping Mode", "false", "false", "true", "Full"},
        {"VU1 Clamping Mode", nullptr, nullptr, "true", "Extra + Preserve Sign"},
        {"VU1 Clamping Mode", "true", "true", nullptr, "Extra"},
        {"VU0 Clamping Mode", nullptr, "true", nullptr, "Extra"},
        {"VU0 Clamping Mode", "true", nullptr, nullptr, "Normal (Default)"},
    };
    // The argument picks the key set: -1 for the unnumbered Clamping Mode row, 0 and 1 for the VU
    // rows of that number.
    const auto keys = [](const char* label) {
        return FullscreenUI::GetClampingKeys(std::string(label) == "Clamping Mode" ? -1
                                             : std::string(label) == "VU0 Clamping Mode" ? 0 : 1);
    };
    for (const Case& c : cases) {
        base().Clear();
        // Clearing the store also removed the advanced flag, and without it the page does not draw
        // the clamping rows at all.
        base().SetBoolValue("UI", "ShowAdvancedSettings", true);
        const FullscreenUI::ClampingKeys k = keys(c.label);
        // Keys whose case entry is null stay absent from the file, so their defaults are tested
        // and not a stored false.
        if (c.overflow) base().SetStringValue("VizIroz/CPU/Recompiler", k.overflow, c.overflow);
        if (c.extra) base().SetStringValue("VizIroz/CPU/Recompiler", k.extra_overflow, c.extra);
        if (c.sign) base().SetStringValue("VizIroz/CPU/Recompiler", k.sign_or_full, c.sign);
        page_frame(advanced);
        EXPECT_EQ(value(c.label), c.shown) << c.label << " " << (c.overflow ? c.overflow : "-") << "/"
                                           << (c.extra ? c.extra : "-") << "/" << (c.sign ? c.sign : "-");
    }
}

TEST_F(GeneralPages, AClampingChoiceWritesItsThreeKeys) {
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    struct Case {
        const char* label;
        s32 index; // global list: None, Normal, third, fourth
        const char* expected[3];
    };
    // The levels add up: index n turns the first n keys on and the rest off. Index 2 writes true,
    // true, false. The false values are written out too, so choosing a lower level after Full
    // leaves no stronger key behind.
    const Case cases[] = {
        {"Clamping Mode", 3, {"true", "true", "true"}},  {"Clamping Mode", 0, {"false", "false", "false"}},
        {"Clamping Mode", 1, {"true", "false", "false"}}, {"VU0 Clamping Mode", 2, {"true", "true", "false"}},
        {"VU1 Clamping Mode", 3, {"true", "true", "true"}},
    };
    for (const Case& c : cases) {
        const FullscreenUI::ClampingKeys k = FullscreenUI::GetClampingKeys(
            std::string(c.label) == "Clamping Mode" ? -1 : std::string(c.label) == "VU0 Clamping Mode" ? 0 : 1);
        choose(c.label, c.index, advanced);
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
        EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", k.overflow), c.expected[0]) << c.label << " " << c.index;
        EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", k.extra_overflow), c.expected[1]) << c.label << " " << c.index;
        EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", k.sign_or_full), c.expected[2]) << c.label << " " << c.index;
    }
    // "Clamping Mode" went through indices 3, 0 and 1, and the last one is what it shows. The two
    // VU rows keep their own choices, so the three key sets do not overlap.
    page_frame(advanced);
    EXPECT_EQ(value("Clamping Mode"), "Normal (Default)");
    EXPECT_EQ(value("VU0 Clamping Mode"), "Extra");
    EXPECT_EQ(value("VU1 Clamping Mode"), "Extra + Preserve Sign");
}

TEST_F(GeneralPages, PerGameClampingOffersAndDeletesTheGlobalSetting) {
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    open_game_store("SLUS-20062_000000AB.ini");
    ASSERT_TRUE(press("VU1 Clamping Mode", advanced));
    EXPECT_EQ(choices(), (std::vector<std::string>{"Use Global Setting", "None", "Normal (Default)", "Extra",
                                                   "Extra + Preserve Sign"}));
    // The game holds none of the three keys, so the global entry is the checked one.
    EXPECT_EQ(checked_choice(), 0);
    // The global entry takes index 0, so None moves to 1. Had the index been used without that
    // shift, the overflow key would read true here.
    ImGuiFullscreen::ChooseFromChoiceDialog(1); // None
    EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", "vu1Overflow", true), "false");
    EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", "vu1SignOverflow", true), "false");
    EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", "vu1Overflow"), std::nullopt);
    // Going back to the global setting has to delete all three keys. One left behind would still
    // be read as a choice of the game's own.
    choose("VU1 Clamping Mode", 0, advanced);
    for (const char* key : {"vu1Overflow", "vu1ExtraOverflow", "vu1SignOverflow"})
        EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", key, true), std::nullopt) << key;
}

TEST_F(GeneralPages, ADismissedClampingDialogWritesNothing) {
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    // Cleared beforehand, so that a true below could come only from the dialog.
    S().settings_changed = false;
    ASSERT_TRUE(press("Clamping Mode", advanced));
    dismiss_choice_dialog();
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_FALSE(S().settings_changed);
    EXPECT_EQ(on_disk("VizIroz/CPU/Recompiler", "fpuOverflow"), std::nullopt);
}

TEST_F(GeneralPages, TheRemoteAccessSlotFollowsItsSwitch) {
    base().SetBoolValue("UI", "ShowAdvancedSettings", true);
    page_frame(advanced);
    EXPECT_FALSE(enabled("Remote Access Slot"));
    // The row shows its default slot even while it is disabled.
    EXPECT_EQ(value("Remote Access Slot"), "28100");
    ASSERT_TRUE(press("Enable Remote Access", advanced));
    EXPECT_EQ(on_disk("VizIroz", "EnableRemoteAccess"), "true");
    // The slot row already follows the switch in the frame of the press; no further frame is drawn
    // here.
    EXPECT_TRUE(enabled("Remote Access Slot"));
}

// ---- Game fixes ----

TEST_F(GeneralPages, GameFixesListEighteenSwitchesUnderTheWarning) {
    const std::vector<std::string> expected = {
        "FPU Multiply Hack", "Use Software Renderer For FMVs", "Skip MPEG Hack", "Preload TLB Hack", "EE Timing Hack",
        "Instant DMA Hack", "OPH Flag Hack", "Emulate GIF FIFO", "DMA Busy Hack", "Delay VIF1 Stalls", "Emulate VIF FIFO",
        "Full VU0 Synchronization", "VU I Bit Hack", "VU Add Hack", "VU Overflow Hack", "VU Sync", "VU XGKick Sync",
        "Force Blit Internal FPS Detection"};
    // The global round runs first and the game's store stays open after the loop, so the checks
    // below it are per game.
    for (const bool game : {false, true}) {
        if (game) open_game_store("SLUS-20062_000000AB.ini");
        page_frame(game_fixes);
        EXPECT_EQ(labels(RowKind::Toggle), expected);
        for (const RowRecord& r : recorder_.rows)
            if (r.kind == RowKind::Toggle) {
                // Recorded titles still carry their leading icon, so it has to be stripped before
                // the comparison.
                EXPECT_EQ(r.enabled, StripIcon(r.title) != "VU Overflow Hack") << r.title;
            }
        // A disabled row ignores the press although its label matches.
        EXPECT_FALSE(press("VU Overflow Hack", game_fixes));
        // The page has a single selectable row, the warning, and it must not react to a press
        // either.
        const std::vector<std::string> selectables = labels(RowKind::Selectable);
        ASSERT_EQ(selectables.size(), 1u);
        EXPECT_FALSE(press(selectables[0], game_fixes));
    }
    // Per game a switch has a third state, and with no key stored it shows as unset and not as
    // off.
    EXPECT_EQ(value("VU Overflow Hack"), "Unset");
    ASSERT_TRUE(press("EE Timing Hack", game_fixes));
    EXPECT_EQ(on_disk("VizIroz/Gamefixes", "EETimingHack", true), "true");
    EXPECT_EQ(on_disk("VizIroz/Gamefixes", "EETimingHack"), std::nullopt);
    // The refused presses above must not have left a key for the disabled row in the game's file.
    EXPECT_EQ(on_disk("VizIroz/Gamefixes", "VUOverflowHack", true), std::nullopt);
}

// ---- Audio ----

TEST_F(GeneralPages, AudioDefaultsOnAnEmptyFile) {
    // No key is stored, so the texts below are the defaults used by the page itself.
    page_frame(audio);
    EXPECT_EQ(value("Backend"), "Cubeb");
    EXPECT_EQ(value("Expansion Mode"), "Disabled (Stereo)");
    EXPECT_EQ(value("Synchronization"), "TimeStretch (Recommended)");
    EXPECT_EQ(value("Standard Volume"), "100%");
    EXPECT_EQ(value("Fast Forward Volume"), "100%");
    EXPECT_EQ(value("Buffer Size"), "50 ms");
    EXPECT_EQ(value("Output Latency"), "20 ms");
}

TEST_F(GeneralPages, AudioNamesAreStoredAndShownInTheirOwnForms) {
    struct Case {
        const char* label;
        s32 index;
        const char* stored;
        const char* shown;
    };
    // Stored and shown names are kept in separate forms, as in Surround51 and "5.1 Surround", and
    // they match by position in the list. The indices are those of the global list, with no entry
    // for the global setting. Defaults such as Cubeb are written out when chosen, not left unset.
    const Case cases[] = {
        {"Backend", 0, "Null", "Null (No Output)"},
        {"Backend", 2, "SDL", "SDL"},
        {"Backend", 1, "Cubeb", "Cubeb"},
        {"Expansion Mode", 1, "StereoLFE", "Stereo with LFE"},
        {"Expansion Mode", 3, "QuadraphonicLFE", "Quadraphonic with LFE"},
        {"Expansion Mode", 4, "Surround51", "5.1 Surround"},
        {"Expansion Mode", 5, "Surround71", "7.1 Surround"},
        {"Synchronization", 0, "Disabled", "Disabled (Noisy)"},
        {"Synchronization", 1, "TimeStretch", "TimeStretch (Recommended)"},
    };
    // Two of the row labels differ from the key they write, so the file is read by this mapping.
    const auto key = [](const std::string& l) {
        return l == "Backend" ? "Backend" : l == "Expansion Mode" ? "ExpansionMode" : "SyncMode";
    };
    for (const Case& c : cases) {
        choose(c.label, c.index, audio);
        EXPECT_EQ(on_disk("SPU2/Output", key(c.label)), c.stored) << c.label << " " << c.index;
        page_frame(audio);
        EXPECT_EQ(value(c.label), c.shown) << c.label << " " << c.index;
    }
}

TEST_F(GeneralPages, AnUnknownStoredNameShowsUnknown) {
    for (const bool game : {false, true}) {
        SettingsInterface* si = game ? open_game_store("SLUS-20062_000000AB.ini") : &base();
        // Stored names are matched with their exact case: "cubeb" is not Cubeb and "Timestretch"
        // is not TimeStretch.
        si->SetStringValue("SPU2/Output", "Backend", "cubeb");
        si->SetStringValue("SPU2/Output", "SyncMode", "Timestretch");
        page_frame(audio);
        EXPECT_EQ(value("Backend"), "Unknown") << (game ? "game" : "global");
        EXPECT_EQ(value("Synchronization"), "Unknown") << (game ? "game" : "global");
        ASSERT_TRUE(press("Backend", audio));
        // Nothing is checked, not even the global entry in the per-game round, because the game
        // does hold a value, just not one from the list.
        EXPECT_EQ(checked_choice(), -1);
        dismiss_choice_dialog();
    }
}

TEST_F(GeneralPages, PerGameAudioChoicesStartWithTheGlobalSetting) {
    open_game_store("SLUS-20062_000000AB.ini");
    page_frame(audio);
    for (const char* l : {"Backend", "Expansion Mode", "Synchronization"}) EXPECT_EQ(value(l), "Use Global Setting") << l;
    ASSERT_TRUE(press("Backend", audio));
    EXPECT_EQ(choices(), (std::vector<std::string>{"Use Global Setting", "Null (No Output)", "Cubeb", "SDL"}));
    EXPECT_EQ(checked_choice(), 0);
    // SDL is index 2 in the global list and 3 here, behind the added first entry.
    ImGuiFullscreen::ChooseFromChoiceDialog(3);
    EXPECT_EQ(on_disk("SPU2/Output", "Backend", true), "SDL");
    EXPECT_TRUE(S().game_settings_changed);
    // Index 0 deletes the key; the words "Use Global Setting" are not stored.
    choose("Backend", 0, audio);
    EXPECT_EQ(on_disk("SPU2/Output", "Backend", true), std::nullopt);

    // The two choices above were real writes, so the flag is cleared before the dismissal is
    // tested.
    S().game_settings_changed = false;
    ASSERT_TRUE(press("Synchronization", audio));
    dismiss_choice_dialog();
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_FALSE(S().game_settings_changed);
}

TEST_F(GeneralPages, MinimalLatencyHidesTheLatencyRowFromTheNextFrame) {
    page_frame(audio);
    ASSERT_NE(row("Output Latency"), nullptr);
    ASSERT_TRUE(press("Minimal Output Latency", audio));
    // The page read the switch before the press changed it, so the latency row is still drawn in
    // this frame and goes in the next.
    EXPECT_NE(row("Output Latency"), nullptr);
    page_frame(audio);
    EXPECT_EQ(row("Output Latency"), nullptr);
    // A game's own false shows the row whatever the global value.
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    page_frame(audio);
    // The game holds no value yet, so the global true from the press above still hides the row.
    EXPECT_EQ(row("Output Latency"), nullptr);
    game->SetBoolValue("SPU2/Output", "OutputLatencyMinimal", false);
    page_frame(audio);
    EXPECT_NE(row("Output Latency"), nullptr);
}

// ---- Interface ----

TEST_F(GeneralPages, TheBackgroundRowShowsTheFileName) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // An unset key and an empty text both count as no background. Otherwise only the last part of
    // the path is shown, here sunset.png.
    for (const Case c : {Case{nullptr, "None"}, Case{"", "None"}, Case{"/srv/pictures/2026/sunset.png", "sunset.png"}}) {
        base().Clear();
        if (c.stored) base().SetStringValue("UI", "FSUIBackgroundPath", c.stored);
        page_frame(interface_page);
        EXPECT_EQ(value("Background Image"), c.shown) << (c.stored ? c.stored : "unset");
    }
}

TEST_F(GeneralPages, AChosenBackgroundIsStoredRelativeAndEnabled) {
    const std::filesystem::path picture = dir_ / "pictures" / "bg.png";
    std::filesystem::create_directories(picture.parent_path());
    // A real 4x4 picture is made with ImageMagick's convert, so that tool has to be installed for
    // the test to run.
    ASSERT_TRUE(qor_test::run("convert -size 4x4 xc:'#336699' PNG32:" + qor_test::quoted(picture)));
    ASSERT_TRUE(press("Background Image", interface_page));
    ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
    ImGuiFullscreen::ChooseInFileSelector(picture.string());
    EXPECT_FALSE(ImGuiFullscreen::IsFileSelectorOpen());
    // Python works out the expected relative path, so the test does not lean on the same path code
    // as the page. The base is the test's own directory, which gives pictures/bg.png here.
    const std::string relpath = qor_test::run_output("python3 -c 'import os,sys; print(os.path.relpath(sys.argv[1], sys.argv[2]))' " +
                                                     qor_test::quoted(picture) + " " + qor_test::quoted(dir_.path()));
    // Python's print ends its output with a newline, so one is added to the stored value before
    // comparing.
    EXPECT_EQ(on_disk("UI", "FSUIBackgroundPath").value_or("") + "\n", relpath);
    EXPECT_EQ(on_disk("UI", "FSUIBackgroundEnabled"), "true");
    EXPECT_TRUE(S().settings_changed);

    // Clearing removes the path only.
    S().has_custom_background = true;
    // The flag for a loaded background was set by hand just above, so the check at the end shows
    // that clearing resets it.
    ASSERT_TRUE(press("Clear Background Image", interface_page));
    EXPECT_EQ(on_disk("UI", "FSUIBackgroundPath"), std::nullopt);
    EXPECT_EQ(on_disk("UI", "FSUIBackgroundEnabled"), "true");
    EXPECT_FALSE(S().has_custom_background);
}

TEST_F(GeneralPages, LayoutRowsShowTheirTablesAndWriteTheBaseLayer) {
    page_frame(interface_page);
    EXPECT_EQ(value("Controller Glyph Style"), "Automatic");
    EXPECT_EQ(value("Swap OK/Cancel in Full-Screen Mode"), "Automatic");
    EXPECT_EQ(value("Use Legacy Nintendo Layout in Full-Screen Mode"), "Disabled");
    // This text is not one of the list's stored values, so the row shows Unknown and its dialog
    // opens with nothing checked.
    base().SetStringValue("UI", "FullscreenUIGlyphStyle", "Xbox");
    page_frame(interface_page);
    EXPECT_EQ(value("Controller Glyph Style"), "Unknown");
    ASSERT_TRUE(press("Controller Glyph Style", interface_page));
    EXPECT_EQ(checked_choice(), -1);
    dismiss_choice_dialog();
    // Opening and dismissing the dialog leaves the unrecognized text in the file as it was, with
    // no default written over it.
    EXPECT_EQ(on_disk("UI", "FullscreenUIGlyphStyle"), "Xbox");

    // Drawn over a game's store, the choice still lands in the global settings.
    open_game_store("SLUS-20062_000000AB.ini");
    choose("Controller Glyph Style", 2, interface_page);
    EXPECT_EQ(on_disk("UI", "FullscreenUIGlyphStyle"), "playstation");
    // These rows write to the base layer even while a game's store is open, so it is the global
    // changed flag that gets set.
    EXPECT_EQ(on_disk("UI", "FullscreenUIGlyphStyle", true), std::nullopt);
    EXPECT_TRUE(S().settings_changed);
    choose("Swap OK/Cancel in Full-Screen Mode", 1, interface_page);
    EXPECT_EQ(on_disk("UI", "SwapOKFullscreenUI"), "true");
    // The choices above set the flag, so it has to be cleared before the dismissal below can show
    // that it writes nothing.
    S().settings_changed = false;
    choose("Use Legacy Nintendo Layout in Full-Screen Mode", -1, interface_page);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_FALSE(S().settings_changed);
    EXPECT_EQ(on_disk("UI", "SDL2NintendoLayout"), std::nullopt);
}

TEST_F(GeneralPages, ThemesAreShownAndStoredAlike) {
    choose("Theme", 5, interface_page);
    EXPECT_EQ(on_disk("UI", "FullscreenUITheme"), "Brown");
    page_frame(interface_page);
    EXPECT_EQ(value("Theme"), "Brown");
    choose("Theme", 6, interface_page);
    // This theme's stored name lacks the space that the row shows, while Brown above reads the
    // same in both.
    EXPECT_EQ(on_disk("UI", "FullscreenUITheme"), "ZAMRIXBlue");
    page_frame(interface_page);
    EXPECT_EQ(value("Theme"), "ZAMRIX Blue");
}

TEST_F(GeneralPages, InterfaceTextsAreTheCurrentWording) {
    page_frame(interface_page);
    ASSERT_NE(row("Enable Rich Presence"), nullptr);
    ASSERT_TRUE(press("Enable Rich Presence", interface_page));
    EXPECT_EQ(on_disk("VizIroz", "EnableRichPresence"), "true");
    // The reset is offered for the global settings alone; with a game's store open the same row is
    // disabled.
    EXPECT_TRUE(enabled("Reset Settings"));
    open_game_store("SLUS-20062_000000AB.ini");
    page_frame(interface_page);
    EXPECT_FALSE(enabled("Reset Settings"));
}

TEST_F(GeneralPages, DecliningTheResetDoesNothing) {
    ASSERT_TRUE(press("Reset Settings", interface_page));
    ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
    // An earlier toast may still be set, so the test compares against it and does not expect an
    // empty one.
    const std::string toast_before = ImGuiFullscreen::GetToast().message;
    // This frame draws the message dialog by itself, without the page behind it.
    ASSERT_TRUE(press("No", [] { ImGuiFullscreen::DrawMessageDialog(); }, false));
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());
    // An accepted reset would be waiting in the CPU thread's queue, so an empty queue shows that
    // none was asked for.
    EXPECT_EQ(cpu_.PendingCount(), 0u);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, toast_before);
}

// ---- Summary ----

TEST_F(GeneralPages, TheSummaryShowsTheEntrysDetails) {
    open_game_store("SLUS-20062_000000AB.ini");
    // The entry is handed to the global interface state, which owns it from then on; TearDown
    // releases it.
    auto e = std::make_unique<GameList::Entry>();
    e->type = GameList::EntryType::PS2Disc;
    e->path = "/games/ring.iso";
    e->serial = "SLUS-20062";
    e->title = "Eien no Ring";
    e->title_en = "Eternal Ring";
    e->crc = 0xAB;
    S().game_settings_entry = std::move(e);
    page_frame(summary);
    ASSERT_NE(row("CRC"), nullptr);
    // The checksum is shown as eight hexadecimal digits with leading zeros, so 0xAB becomes
    // 000000AB.
    EXPECT_EQ(row("CRC")->summary, "000000AB");
    EXPECT_EQ(row("Title")->summary, "Eien no Ring");
    EXPECT_EQ(row("Serial")->summary, "SLUS-20062");
    EXPECT_EQ(row("Path")->summary, "/games/ring.iso");
    // A disc image has no separate disc path, so the row is left out for this entry; it appears
    // below once the type is ELF.
    EXPECT_EQ(row("Disc Path"), nullptr);
    EXPECT_EQ(value("Input Profile"), "Shared");
    S().prefer_english_titles = true;
    // The preference is read on each draw, so the same entry shows its English title without being
    // replaced.
    page_frame(summary);
    EXPECT_EQ(row("Title")->summary, "Eternal Ring");

    // The clipboard of this library refuses: the toast says so.
    ASSERT_TRUE(press("Serial", summary));
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Failed to copy text to clipboard.");

    S().game_settings_entry->type = GameList::EntryType::ELF;
    page_frame(summary);
    ASSERT_NE(row("Disc Path"), nullptr);
    // No disc is set for this ELF, and the row says so instead of showing an empty text.
    EXPECT_EQ(row("Disc Path")->summary, "No Disc");
}

TEST_F(GeneralPages, TheInputProfileStoresSharedAsTextAndADismissalCloses) {
    open_game_store("SLUS-20062_000000AB.ini");
    S().game_settings_entry = std::make_unique<GameList::Entry>();
    // The profile list is built from the INI files in this folder and shows their names without
    // the extension, so P1.ini appears as P1. The folder has to be set and filled before the press
    // that opens the dialog.
    EmuFolders::InputProfiles = (dir_ / "inputprofiles").string();
    std::filesystem::create_directories(EmuFolders::InputProfiles);
    std::ofstream(dir_ / "inputprofiles" / "P1.ini") << "[Pad1]\nType = DualShock2\n";
    ASSERT_TRUE(press("Input Profile", summary));
    EXPECT_EQ(choices(), (std::vector<std::string>{"Shared", "P1"}));
    // With nothing stored, Shared is the checked entry.
    EXPECT_EQ(checked_choice(), 0);
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_EQ(on_disk("VizIroz", "InputProfileName", true), "P1");
    page_frame(summary);
    EXPECT_EQ(value("Input Profile"), "P1");
    choose("Input Profile", 0, summary);
    // Unlike "Use Global Setting" on the other pages, choosing Shared writes the word itself and
    // does not delete the key.
    EXPECT_EQ(on_disk("VizIroz", "InputProfileName", true), "Shared");
    ASSERT_TRUE(press("Input Profile", summary));
    dismiss_choice_dialog();
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
}

TEST_F(GeneralPages, WithoutAnEntryTheOptionsStillWork) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    page_frame(summary);
    EXPECT_EQ(row("Title"), nullptr);
    // A message row takes the place of the details, while the copy and clear rows below it keep
    // working.
    EXPECT_NE(row("Cannot show details for games which were not scanned in the game list."), nullptr);
    // The value is set in the global store alone, so finding it in the game's file after the press
    // shows that it was copied.
    base().SetBoolValue("VizIroz", "EnableCheats", true);
    ASSERT_TRUE(press("Copy Settings", summary));
    EXPECT_EQ(on_disk("VizIroz", "EnableCheats", true), "true");
    // With no entry there is no title to name, so the toast uses the store's file name without its
    // extension.
    EXPECT_EQ(ImGuiFullscreen::GetToast().message,
              "Game settings initialized with global settings for 'SLUS-20062_000000AB'.");
    ASSERT_TRUE(press("Clear Settings", summary));
    // Clearing is checked on the open store itself, not on the file, since the pages read their
    // values from that store.
    EXPECT_FALSE(game->ContainsValue("VizIroz", "EnableCheats"));
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Game settings have been cleared for 'SLUS-20062_000000AB'.");
    EXPECT_TRUE(S().game_settings_changed);
}

} // namespace
