// The settings enforcement: hardcore mode's limits on the settings read, the fixes before the game's ELF
// runs, and the two on-screen lists with their console copy.
#include "core/VMManager/VMEnforcement.h"
#include "core/VMManager/VMNeighbours.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Feeds settings to VMManager through an in-memory store or directly through EmuConfig, then
// checks the adjusted EmuConfig, the on-screen messages and the warnings sent to the log. The log
// callback gathers those warnings in a shared vector under this lock. EmuConfig, hardcore mode,
// the messages and the callback are process-wide, so the fixture sets them up before a test and
// puts back what would reach the next.
std::mutex g_log_lock;
std::vector<std::string> g_warnings;
// Warnings are info lines in the warning colour.
void capture(LogLevel, LogColour colour, std::string_view text) {
    std::lock_guard lock(g_log_lock);
    // The callback is registered for info lines, so ordinary ones arrive here too and the colour
    // alone tells them apart.
    if (colour == kLogWarningColour) g_warnings.emplace_back(text);
}

class Enforcement : public ::testing::Test {
protected:
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        ImGuiManager::ClearOSDMessages();
        // Emptied before the callback is installed, while this fixture has nothing writing to the
        // vector.
        g_warnings.clear();
        SetHostLogCallback(LogLevel::Info, capture);
    }
    void TearDown() override {
        // Removed first, so that nothing logged during the rest of the teardown reaches the
        // vector.
        SetHostLogCallback(LogLevel::None, nullptr);
        VMNeighbours::SetHardcoreMode(false);
        EmuConfig = ZamrixConfig();
    }
    // Gives an empty string for a message that is not on screen, so a comparison fails with
    // readable output instead of reading an empty optional. Tests that must prove absence ask
    // has_value() instead.
    static std::string shown(const char* key) {
        const auto m = ImGuiManager::GetOSDMessage(key);
        return m ? m->text : std::string();
    }
};

TEST_F(Enforcement, HardcoreModeLimitsTheSettingsRead) {
    MemorySettingsInterface si;
    // The values lie on both sides of the limits: 0.5 is raised to 1.0, the cycle rate -2 to 0,
    // and 60 Hz goes back to 59.94, while a turbo of 0 is kept.
    si.SetFloatValue("Framerate", "SlomoScalar", 0.5f);
    si.SetFloatValue("Framerate", "TurboScalar", 0.0f);
    si.SetIntValue("VizIroz/Speedhacks", "EECycleRate", -2);
    si.SetBoolValue("VizIroz", "EnableCheats", true);
    si.SetBoolValue("VizIroz", "EnableRemoteAccess", true);
    si.SetFloatValue("VizIroz/GS", "FramerateNTSC", 60.0f);
    // Set before the load, because the limits are applied while the settings are read.
    VMNeighbours::SetHardcoreMode(true);
    VMManager::LoadCoreSettings(si);
    EXPECT_EQ(EmuConfig.Framerate.SlomoScalar, 1.0f);
    EXPECT_EQ(EmuConfig.Framerate.TurboScalar, 0.0f) << "0 is unlimited, not slow";
    EXPECT_EQ(EmuConfig.Speedhacks.EECycleRate, 0);
    EXPECT_FALSE(EmuConfig.EnableCheats);
    EXPECT_FALSE(EmuConfig.EnableRemoteAccess);
    EXPECT_EQ(EmuConfig.GS.FramerateNTSC, 59.94f);
    EXPECT_NE(shown("ChallengeDisableCheats").find("Cheats have been disabled due to achievements hardcore mode."),
              std::string::npos);

    si.SetIntValue("VizIroz/Speedhacks", "EECycleRate", 2);
    VMManager::LoadCoreSettings(si);
    EXPECT_EQ(EmuConfig.Speedhacks.EECycleRate, 2) << "a faster rate stays";
    VMNeighbours::SetHardcoreMode(false);
    // The same store now yields 0.5 and cheats on, which shows that the limits changed EmuConfig
    // and never the stored settings.
    VMManager::LoadCoreSettings(si);
    EXPECT_EQ(EmuConfig.Framerate.SlomoScalar, 0.5f);
    EXPECT_TRUE(EmuConfig.EnableCheats);
}

TEST_F(Enforcement, BeforeTheElfRunsOnlyTheBootFixApplies) {
    // Switched on first, so that the function can be seen to clear it.
    EmuConfig.GS.UserHacks = true;
    // No ELF is started in this test, so this takes the path before the game runs: fix 6 goes on
    // and the user hacks go off.
    VMManager::ApplyGameFixes();
    EXPECT_TRUE(EmuConfig.Gamefixes.Get(6)) << "InstantDMAHack";
    EXPECT_FALSE(EmuConfig.GS.UserHacks);
}

TEST_F(Enforcement, DefaultsWarnOfNothing) {
    // An old message is planted so that its absence afterwards proves the function removes a stale
    // list, not merely that it adds none.
    ImGuiManager::QueueOSDMessageString("unsafe_settings_warning", "old", 10.0f);
    VMManager::WarnAboutUnsafeSettings();
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("unsafe_settings_warning").has_value()) << shown("unsafe_settings_warning");
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("performance_settings_warning").has_value())
        << shown("performance_settings_warning");

    EmuConfig.WarnAboutUnsafeSettings = false;
    // This would earn a row if warnings were on, so the surviving "old" text shows that the
    // function left the screen alone.
    EmuConfig.Speedhacks.fastCDVD = true;
    ImGuiManager::QueueOSDMessageString("unsafe_settings_warning", "old", 10.0f);
    VMManager::WarnAboutUnsafeSettings();
    EXPECT_EQ(shown("unsafe_settings_warning"), "old") << "switched off, what is on screen stays";
}

TEST_F(Enforcement, TheListsFollowTheRendererAndGoToTheConsole) {
    // Fast CDVD, the two filter settings and the clamp mode feed the unsafe list; the wait loop
    // feeds the performance list.
    EmuConfig.Speedhacks.fastCDVD = true;
    EmuConfig.GS.TriFilter = 1;
    EmuConfig.GS.filter = 1;
    EmuConfig.Cpu.Recompiler.vu1SignOverflow = true;
    EmuConfig.Speedhacks.WaitLoop = false;
    struct Case {
        s8 renderer;
        bool trilinear_row;
    };
    for (const Case c : {Case{13, false}, Case{-1, true}}) {
        SCOPED_TRACE(c.renderer);
        EmuConfig.GS.Renderer = c.renderer;
        // Each pass counts its own lines: four for renderer 13 (Fast CDVD, texture filtering,
        // clamp mode, wait loop) and five for -1, which adds the trilinear row.
        g_warnings.clear();
        VMManager::WarnAboutUnsafeSettings();
        const std::string unsafe = shown("unsafe_settings_warning");
        // A result of 0 means that the text starts with this row, so Fast CDVD leads the list.
        EXPECT_EQ(unsafe.rfind("\uF51F Fast CDVD is enabled, this may break games.\n", 0), 0u) << unsafe;
        EXPECT_EQ(unsafe.find("Trilinear filtering") != std::string::npos, c.trilinear_row);
        EXPECT_NE(unsafe.find("\uF0B0 Texture filtering is not set to Bilinear (PS2)."), std::string::npos);
        EXPECT_NE(unsafe.find("\u235E VU Clamp Mode is not set to default"), std::string::npos);
        EXPECT_NE(unsafe.back(), '\n') << "the last newline is dropped";
        EXPECT_EQ(shown("performance_settings_warning"),
                  "\uF06A EE Wait Loop Detection is not enabled, this may reduce performance.");
        // The console copy names the rows that have an icon of the icon font; the log shows it line by line.
        ASSERT_EQ(g_warnings.size(), c.trilinear_row ? 5u : 4u) << ::testing::PrintToString(g_warnings);
        EXPECT_EQ(g_warnings[0], "[Unsafe Settings] Fast CDVD is enabled, this may break games.");
        // The last row of the unsafe list, just before the single performance line. Its symbol is
        // kept as it is, whereas the Fast CDVD icon was replaced by the [Unsafe Settings] tag.
        EXPECT_EQ(g_warnings[g_warnings.size() - 2], "\u235E VU Clamp Mode is not set to default, this may break some games.");
        EXPECT_EQ(g_warnings.back(), "[Unsafe Settings] EE Wait Loop Detection is not enabled, this may reduce performance.");
    }
}

TEST_F(Enforcement, TheGraphicsApiRowIsShownOncePerProcess) {
    // The row is remembered beyond the test, so this relies on no earlier test in the process
    // having shown it.
    EmuConfig.GS.Renderer = 14;
    VMManager::WarnAboutUnsafeSettings();
    EXPECT_NE(shown("unsafe_settings_warning").find("Graphics API is not set to Automatic."), std::string::npos);
    // The row is now left out and the other settings are defaults, so the list is empty and the
    // message goes away.
    VMManager::WarnAboutUnsafeSettings();
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("unsafe_settings_warning").has_value());
}

} // namespace
