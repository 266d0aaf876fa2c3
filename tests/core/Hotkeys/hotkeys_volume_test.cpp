/*
 * Checks the volume hotkeys through their two visible results, the SPU2 output volume and the text
 * of the OSD message stored as VolumeChanged. A test sets the sound output through VMNeighbours,
 * calls the hotkey and reads the results back. The fixture starts with a running VM and no old
 * messages, because a step without a VM must leave both untouched.
 */
#include "core/Hotkeys/Hotkeys.h"

#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include <gtest/gtest.h>

namespace {

class VolumeStep : public ::testing::Test {
protected:
    void SetUp() override {
        VMManager::SetState(VMState::Running);
        ImGuiManager::ClearOSDMessages();
    }
    void TearDown() override {
        VMManager::SetState(VMState::None);
        VMNeighbours::SetSoundOutput(false, 0, false);
    }
    static std::string message() {
        const auto m = ImGuiManager::GetOSDMessage("VolumeChanged");
        return m ? m->text : "<none>";
    }
};

TEST_F(VolumeStep, StepsAndTheirMessages) {
    struct Case {
        u32 start;
        s32 delta;
        u32 after;
        const char* text;
    };
    // Steps are clamped, not refused: 198 + 5 would be 203 and ends at 200, and 3 - 5 ends at 0
    // instead of wrapping. A step at the limit still reports it.
    const Case cases[] = {
        {198, 5, 200, "\uF028 Volume: Maximum 200% Reached"},
        {200, 5, 200, "\uF028 Volume: Maximum 200% Reached"},
        {3, -5, 0, "\uF026 Volume: Minimum 0% Reached"},
        {100, -5, 95, "\uF027 Volume: Decreased to 95%"},
        {95, 5, 100, "\uF028 Volume: Increased to 100%"},
    };
    for (const Case& c : cases) {
        VMNeighbours::SetSoundOutput(true, c.start, false);
        Hotkeys::StepVolume(c.delta);
        EXPECT_EQ(SPU2GetOutputVolume(), c.after) << c.start << " " << c.delta;
        EXPECT_EQ(message(), c.text) << c.start << " " << c.delta;
    }
}

TEST_F(VolumeStep, MutedInSettingsOrNoVMRefuses) {
    VMNeighbours::SetSoundOutput(true, 50, true);
    Hotkeys::StepVolume(5);
    EXPECT_EQ(SPU2GetOutputVolume(), 50u);
    EXPECT_EQ(message(), "\uF6A9 Volume: Muted in Settings");
    // The refusal above left a message, which would hide whether the step without a VM adds one.
    ImGuiManager::ClearOSDMessages();
    VMNeighbours::SetSoundOutput(true, 50, false);
    VMManager::SetState(VMState::None);
    Hotkeys::StepVolume(5);
    EXPECT_EQ(SPU2GetOutputVolume(), 50u);
    EXPECT_EQ(message(), "<none>");
}

TEST_F(VolumeStep, MuteToggles) {
    VMNeighbours::SetSoundOutput(true, 120, false);
    Hotkeys::ToggleMute();
    EXPECT_EQ(message(), "\uF6A9 Volume: Muted");
    Hotkeys::ToggleMute();
    EXPECT_EQ(message(), "\uF028 Volume: Unmuted to 120%");
    VMNeighbours::SetSoundOutput(false, 0, false);
    Hotkeys::ToggleMute();
    EXPECT_EQ(message(), "\uF6A9 Volume: Muted in Settings");
}

} // namespace
