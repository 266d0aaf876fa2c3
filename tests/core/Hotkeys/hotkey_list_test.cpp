// The common hotkey list: its rows in order, actions that wait for the release, the limiter toggles and the
// held turbo, the pause cooldown of hardcore mode on an injected clock, the speed step with its floor, and
// the numbered slot loads with the library's missing CPU thread.
#include "core/Hotkeys/HotkeyList.h"

#include "core/Recording/InputRecordingControls.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"
#include "core/VMManager/VMStateNeighbours.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace Host {
// While true, work meant for the CPU thread is turned down. The tests set it and TearDown clears
// it.
extern bool g_cpu_thread_refuses;
}

namespace {

// The only source of time for the code under test here: it stands still until a test adds to it,
// so the cooldown can be checked without sleeping.
u64 g_now = 0;
u64 fake_now() {
    return g_now;
}
u64 fake_frequency() {
    return 1000;
} // milliseconds

// Calls the handler directly, with 1 for a press, 0 for a release and -1 for a cancel. A failed
// ASSERT leaves only this function, so after an unknown name the test itself carries on.
void press(const char* name, s32 value) {
    const Hotkeys::HotkeyInfo* h = Hotkeys::FindHotkey(name);
    ASSERT_NE(h, nullptr) << name;
    h->handler(value);
}

std::string message(const char* key) {
    const auto m = ImGuiManager::GetOSDMessage(key);
    return m ? m->text : "<none>";
}

class HotkeyList : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is global, and a speed set by one test would change the next.
        EmuConfig = ZamrixConfig();
        g_now = 100'000;
        VMManager::Internal::SetPacingSources({fake_now, fake_frequency, nullptr, nullptr, nullptr});
        VMManager::SetState(VMState::Running);
        VMManager::SetLimiterMode(LimiterModeType::Nominal);
        // Forgets a hold that an earlier test may have left without its release, which would make
        // the next press act as one.
        Hotkeys::ResetHoldTurbo();
        ImGuiManager::ClearOSDMessages();
        VMNeighbours::Calls().clear();
    }
    // Everything the tests change is shared by the whole process, so it is put back here, where it
    // also happens after a failed ASSERT in a test body.
    void TearDown() override {
        VMNeighbours::SetHardcoreMode(false);
        Host::g_cpu_thread_refuses = false;
        VMManager::SetLimiterMode(LimiterModeType::Nominal);
        VMManager::SetState(VMState::None);
        VMManager::Internal::SetPacingSources({});
        VMManager::Internal::SetDiscDetails("", "", "", "", 0);
    }
};

TEST_F(HotkeyList, TheRowsInTheirOrder) {
    size_t count = 0;
    while (Hotkeys::g_common_hotkeys[count].name)
        ++count;
    // An ASSERT, because with another count the fixed indices below could point at the wrong rows
    // or past the end.
    ASSERT_EQ(count, 48u);
    // The closing row is all null: the loop above stops at its missing name, and the other
    // pointers are checked here.
    const Hotkeys::HotkeyInfo& end = Hotkeys::g_common_hotkeys[48];
    EXPECT_TRUE(!end.category && !end.display_name && !end.handler);
    struct Row {
        size_t index;
        const char* name;
        const char* category;
        const char* display;
    };
    // Slots come in pairs from row 24, so slot n saves at 24 + 2 * (n - 1) and loads one row
    // later: slot 10 has rows 42 and 43.
    const Row rows[] = {
        {0, "ToggleFullscreen", "Navigation", "Toggle Fullscreen"},
        {8, "HoldTurbo", "Speed", "Turbo / Fast Forward (Hold)"},
        {12, "ShutdownVM", "System", "Shut Down Virtual Machine"},
        {23, "SelectNextSlotAndSaveState", "Save States", "Select Next Slot and Save State"},
        {24, "SaveStateToSlot1", "Save States", "Save State To Slot 1"},
        {25, "LoadStateFromSlot1", "Save States", "Load State From Slot 1"},
        {42, "SaveStateToSlot10", "Save States", "Save State To Slot 10"},
        {43, "LoadStateFromSlot10", "Save States", "Load State From Slot 10"},
        {44, "Mute", "Audio", "Toggle Mute"},
        {47, "ToggleMouseLock", "System", "Toggle Mouse Lock"},
    };
    for (const Row& r : rows) {
        const Hotkeys::HotkeyInfo& h = Hotkeys::g_common_hotkeys[r.index];
        EXPECT_STREQ(h.name, r.name);
        EXPECT_STREQ(h.category, r.category);
        EXPECT_STREQ(h.display_name, r.display);
    }
    // The graphics list follows.
    EXPECT_NE(Hotkeys::FindHotkey("Screenshot"), nullptr);
    EXPECT_EQ(Hotkeys::FindHotkey("ZoomIn"), nullptr);
}

TEST_F(HotkeyList, APressOrACancelDoesNothingUntilTheRelease) {
    press("TogglePause", 1);
    press("TogglePause", -1);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    press("TogglePause", 0);
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    press("TogglePause", 0);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
}

// Each toggle switches to its own mode from any other one shown here, and back to Nominal when its
// mode is already on. Slomo therefore goes straight to Turbo without passing through Nominal.
TEST_F(HotkeyList, LimiterToggles) {
    struct Case {
        LimiterModeType start;
        const char* hotkey;
        LimiterModeType after;
    };
    const Case cases[] = {
        {LimiterModeType::Slomo, "ToggleTurbo", LimiterModeType::Turbo},
        {LimiterModeType::Turbo, "ToggleTurbo", LimiterModeType::Nominal},
        {LimiterModeType::Nominal, "ToggleFrameLimit", LimiterModeType::Unlimited},
        {LimiterModeType::Unlimited, "ToggleFrameLimit", LimiterModeType::Nominal},
        {LimiterModeType::Turbo, "ToggleSlowMotion", LimiterModeType::Slomo},
        {LimiterModeType::Slomo, "ToggleSlowMotion", LimiterModeType::Nominal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotkey);
        VMManager::SetLimiterMode(c.start);
        press(c.hotkey, 0);
        EXPECT_EQ(VMManager::GetLimiterMode(), c.after);
    }
    // Without a VM nothing changes.
    VMManager::SetState(VMState::None);
    press("ToggleTurbo", 0);
    EXPECT_EQ(VMManager::GetLimiterMode(), LimiterModeType::Nominal);
}

// Holding the key while Turbo is already on does the reverse and drops to Nominal. The mode from
// before the press is remembered and comes back on release; a cancel leaves the hold in place.
TEST_F(HotkeyList, HoldingTurboInTurboRunsNominalUntilTheRelease) {
    VMManager::SetLimiterMode(LimiterModeType::Turbo);
    press("HoldTurbo", 1);
    EXPECT_EQ(VMManager::GetLimiterMode(), LimiterModeType::Nominal);
    press("HoldTurbo", 1); // a repeat of the press restores as a release does
    EXPECT_EQ(VMManager::GetLimiterMode(), LimiterModeType::Turbo);
    press("HoldTurbo", 1);
    press("HoldTurbo", -1);
    EXPECT_EQ(VMManager::GetLimiterMode(), LimiterModeType::Nominal);
    press("HoldTurbo", 0);
    EXPECT_EQ(VMManager::GetLimiterMode(), LimiterModeType::Turbo);
}

// The first pause is at 100000 ms and the resume at 101200. A pause at 102200 is refused, and one
// at 103000 is allowed. The wait is counted from the last pause, 3000 ms earlier by then, and the
// refused try does not start it afresh.
TEST_F(HotkeyList, HardcoreModeCoolsDownBetweenPauses) {
    VMNeighbours::SetHardcoreMode(true);
    press("TogglePause", 0);
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    g_now += 1200;
    press("TogglePause", 0); // paused: allowed, resumes
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    g_now += 1000;
    press("TogglePause", 0);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    EXPECT_EQ(message("PauseCooldown"), "\uF017  You cannot pause until another 1 second(s) have passed.");
    g_now += 800;
    press("TogglePause", 0);
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
}

// A step is 0.1. From 0.15 it would lead to 0.05 and is held at 0.1; in hardcore mode 1.05 would
// lead to 0.95 and is held at 1.0, so the game cannot be slowed below full speed.
TEST_F(HotkeyList, TheSpeedStepStopsAtItsFloor) {
    struct Case {
        bool hardcore;
        float scalar;
        const char* hotkey;
        float after;
        const char* text;
    };
    const Case cases[] = {
        {false, 0.15f, "DecreaseSpeed", 0.1f, "\uF017  Target speed set to 10%."},
        {true, 1.05f, "DecreaseSpeed", 1.0f, "\uF017  Target speed set to 100%."},
        {false, 1.0f, "IncreaseSpeed", 1.1f, "\uF017  Target speed set to 110%."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scalar);
        VMNeighbours::SetHardcoreMode(c.hardcore);
        EmuConfig.Framerate.NominalScalar = c.scalar;
        // Starts from Turbo so that the checks can see the step return to Nominal, where the
        // target speed follows the new scalar.
        VMManager::SetLimiterMode(LimiterModeType::Turbo);
        press(c.hotkey, 0);
        // Compared with a tolerance of a few units in the last place, since 0.1 has no exact float
        // form.
        EXPECT_FLOAT_EQ(EmuConfig.Framerate.NominalScalar, c.after);
        EXPECT_EQ(VMManager::GetLimiterMode(), LimiterModeType::Nominal);
        EXPECT_FLOAT_EQ(VMManager::GetTargetSpeed(), c.after);
        EXPECT_EQ(message("SpeedChanged"), c.text);
    }
}

TEST_F(HotkeyList, NumberedSlotsReportWhatTheyCouldNotDo) {
    // A serial is needed to form the name of a state file. With one set, the load gets as far as
    // looking for slot 3 and finds it empty.
    VMManager::Internal::SetDiscDetails("SLUS-20001", "", "", "", 0xBEEF);
    press("LoadStateFromSlot3", 0);
    // The key carries no slot number, so a load from another slot uses the same message entry.
    const auto shown = ImGuiManager::GetOSDMessage("LoadStateFromSlot");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "\uF071  No save state found in slot 3.");
    EXPECT_EQ(shown->duration, 5.0f);

    // From here the hotkeys that need the CPU thread report their own display name as unavailable,
    // under a key they share.
    Host::g_cpu_thread_refuses = true;
    press("LoadStateFromSlot4", 0);
    EXPECT_EQ(message("CPUThreadUnavailable"), "\uF071  Load State From Slot 4 is not available here.");
    press("SwapMemCards", 0);
    EXPECT_EQ(message("CPUThreadUnavailable"), "\uF071  Swap Memory Cards is not available here.");

    // Without a serial the save is refused, and the refusal reaches the full-screen UI.
    VMManager::Internal::SetDiscDetails("", "", "", "", 0);
    press("SaveStateToSlot2", 0);
    const auto& calls = VMNeighbours::Calls();
    // The call log keeps each call as text, with the slot as its first argument.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "FullscreenUI::ReportStateSaveError(2): Cannot generate filename for save state."),
              calls.end());
}

// The busy card is cleared right after the refused press, so the second one differs from it in
// nothing else.
TEST_F(HotkeyList, ResetIsRefusedWhileACardIsWritten) {
    FileMcd::SetBusy();
    press("ResetVM", 0);
    FileMcd::ClearBusy();
    EXPECT_EQ(
        message("RequestReset"),
        "\uF071  The memory card is busy, so the reset operation has been cancelled to prevent data loss.");
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    press("ResetVM", 0); // a running machine resets when its loop comes round
    EXPECT_EQ(VMManager::GetState(), VMState::ResetPending);
}

// The recording mode's toggle: deferred to a frame of an active recording while the VM runs (none is active
// here, so it waits), at once while it is paused.
TEST_F(HotkeyList, TheRecordingModeToggleWaitsForAFrameUnlessPaused) {
    // Puts the controls back in replay mode, the state the running half of the test expects to
    // find unchanged.
    InputRecordingControls::reset();
    press("InputRecToggleMode", 1);
    press("InputRecToggleMode", 0);
    EXPECT_TRUE(InputRecordingControls::isReplaying());
    EXPECT_EQ(message("input_rec_log"), "<none>");
    // Starts the paused half from replay mode again, so the switch to recording comes from the
    // press that follows.
    InputRecordingControls::reset();
    VMManager::SetState(VMState::Paused);
    press("InputRecToggleMode", 0);
    EXPECT_TRUE(InputRecordingControls::isRecording());
    EXPECT_EQ(message("input_rec_log"), "\u21D4  Record Mode Enabled");
    // The controls are shared state that TearDown does not touch, so the test puts them back
    // itself.
    InputRecordingControls::reset();
}

} // namespace
