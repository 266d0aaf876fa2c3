/*
 * Moves the VM through its states and checks which of them count as valid, what a pause or resume
 * does to the rest of the emulator, and how the English title is formed. SetState puts the VM
 * straight into a state, while SetPaused is the operation under test. Its effects are read from
 * two shared records: VMNeighbours::Calls() lists the calls made to other subsystems in order, and
 * the log callback gathers the messages in g_lines. Setup steps can write to these records too, so
 * they are cleared just before the step being checked.
 */
#include "core/Input/InputPolling.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "common/Console.h"
#include "tests/core/Input/fake_input_source.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

// The view is copied into an owned string, as its text need not outlive the callback.
void sink(LogLevel, LogColour, std::string_view m) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(m);
}

class VMStateTest : public ::testing::Test {
protected:
    // Leaving the previous state may itself record calls, so the state is set before the records
    // are emptied, and the callback goes in last.
    void SetUp() override {
        VMManager::SetState(VMState::None);
        VMNeighbours::Calls().clear();
        g_lines.clear();
        SetHostLogCallback(LogLevel::Dev, sink);
    }
    void TearDown() override {
        SetHostLogCallback(LogLevel::None, nullptr);
        VMManager::SetState(VMState::None);
    }
};

TEST_F(VMStateTest, ValidityCoversRunningPausedAndResetPending) {
    const std::pair<VMState, bool> cases[] = {{VMState::None, false},        {VMState::Starting, false},
                                              {VMState::Running, true},      {VMState::Paused, true},
                                              {VMState::ResetPending, true}, {VMState::Stopping, false}};
    for (const auto& [state, valid] : cases) {
        VMManager::SetState(state);
        EXPECT_EQ(VMManager::IsVMValid(), valid) << static_cast<u32>(state);
    }
}

TEST_F(VMStateTest, PausingWithoutAValidVMDoesNothing) {
    for (VMState s : {VMState::None, VMState::Starting}) {
        VMManager::SetState(s);
        // Cleared after SetState, so that only SetPaused can fill it. g_lines is not cleared here,
        // so the check below also requires that entering these states logs nothing.
        VMNeighbours::Calls().clear();
        VMManager::SetPaused(true);
        EXPECT_EQ(VMManager::GetState(), s);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_TRUE(VMNeighbours::Calls().empty());
    }
}

TEST_F(VMStateTest, PauseAndResumeReachTheNeighboursInOrder) {
    // Running holds the screen-saver inhibition (on by default), whatever an earlier state left.
    VMManager::SetState(VMState::Paused);
    VMManager::SetState(VMState::Running);
    // A vibrating pad motor, which the pause silences.
    input_test::FakeSource motors;
    InputManager::PadMotorBinding binding;
    binding.large.key = InputSource::MakeMotorKey(InputSourceType::SDL, 0, 0);
    // The binding keeps a pointer to the local `motors`, which is why the bindings are cleared
    // again before the test ends.
    binding.large.source = &motors;
    InputManager::ClearMotorsAndPointerCallbacks();
    InputManager::AddPadMotorBinding(binding);
    InputManager::SetPadVibrationIntensity(0, 0.75f, 0.0f);
    VMNeighbours::Calls().clear();
    g_lines.clear();
    VMManager::SetPaused(true);
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_EQ(VMNeighbours::Calls(),
              (std::vector<std::string>{"HostPlatform::SetTimerResolutionIncreased(false)",
                                        "Spu2Core::SetOutputPaused(true)",
                                        "HostPlatform::SetScreensaverInhibit(false)"}));
    // back() on an empty vector is undefined, so an empty record has to stop the test here.
    ASSERT_FALSE(motors.motor_calls.empty());
    EXPECT_EQ(motors.motor_calls.back(), (input_test::FakeSource::MotorCall{binding.large.key.bits, 0.0f}))
        << "pausing stopped the vibration";
    InputManager::ClearMotorsAndPointerCallbacks();
    VMNeighbours::Calls().clear();
    VMManager::SetPaused(false);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    // Resuming makes the pause's three calls in the same order with the flags turned round, and
    // tells the fullscreen UI last.
    EXPECT_EQ(VMNeighbours::Calls(),
              (std::vector<std::string>{
                  "HostPlatform::SetTimerResolutionIncreased(true)", "Spu2Core::SetOutputPaused(false)",
                  "HostPlatform::SetScreensaverInhibit(true)", "FullscreenUI::OnVMResumed"}));
    // The log was emptied before the pause but not between the two steps, so both lines are
    // expected.
    EXPECT_EQ(g_lines, (std::vector<std::string>{"(VMManager) Pausing...", "(VMManager) Resuming..."}));
}

TEST_F(VMStateTest, AResetPendingVMResumesWithoutTheReset) {
    VMManager::SetState(VMState::ResetPending);
    VMManager::SetPaused(false);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
}

TEST_F(VMStateTest, EnglishTitleReplacesTheFirstOccurrenceOnly) {
    VMManager::Internal::SetDiscDetails("SLES-12345", "cdrom0:\\SLES_123.45;1", "1.00", "Ombrelune Ombrelune",
                                        0x1234ABCD);
    VMManager::Internal::SetEnglishTitle("Ombrelune", "Umbrella Moon");
    EXPECT_EQ(VMManager::GetGameTitle(false), "Ombrelune Ombrelune");
    EXPECT_EQ(VMManager::GetGameTitle(true), "Umbrella Moon Ombrelune");
    // A search text that does not occur leaves the title as it is, even when it is longer than the
    // title.
    VMManager::Internal::SetEnglishTitle("A much longer search text than the title", "x");
    EXPECT_EQ(VMManager::GetGameTitle(true), "Ombrelune Ombrelune");
    EXPECT_EQ(VMManager::GetDiscCRC(), 0x1234ABCDu);
    // Title and disc details are not part of the fixture's reset, so they are emptied here for
    // later tests.
    VMManager::Internal::SetEnglishTitle("", "");
    VMManager::Internal::SetDiscDetails("", "", "", "", 0);
}

} // namespace
