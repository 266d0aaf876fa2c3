// The limiter on an injected clock: the host-sync decision at 60 Hz and 144 Hz, the sleep and spin of an
// early frame, the jump of a late one, unlimited and turbo speeds, and frame advance from a pause.
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadMacro.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"

#include "common/Config.h"
#include "common/MemorySettingsInterface.h"
#include "tests/core/core_test_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// 1 MHz ticks; every read moves the clock a little, so that a spin ends.
constexpr u64 kFrequency = 1'000'000;
// A read adds 10 ticks and a sleep of n ms adds n * 1000, so any waiting the limiter does shows up
// as movement of this one variable.
u64 g_now = 0;
std::vector<u32> g_sleeps;
float g_host_rate = 60.0f;
bool g_host_known = true;

u64 fake_now() {
    return g_now += 10;
}
u64 fake_frequency() {
    return kFrequency;
}
void fake_sleep(u32 ms) {
    g_sleeps.push_back(ms);
    g_now += static_cast<u64>(ms) * 1000;
}
double guest_ntsc() {
    return 59.94;
}
std::optional<float> host_rate() {
    return g_host_known ? std::optional<float>(g_host_rate) : std::nullopt;
}

class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        g_now = 1'000'000;
        g_sleeps.clear();
        g_host_known = true;
        VMManager::Internal::SetPacingSources({fake_now, fake_frequency, fake_sleep, guest_ntsc, host_rate});
        VMManager::SetLimiterMode(LimiterModeType::Nominal);
        VMManager::UpdateTargetSpeed();
    }
    // Sources, mode and state live in VMManager, not in the fixture; without this the next test
    // would run on this clock.
    void TearDown() override {
        VMManager::SetState(VMState::None);
        VMManager::Internal::SetPacingSources({});
        VMManager::SetLimiterMode(LimiterModeType::Nominal);
    }
    static void sync(float host, bool vsync) {
        g_host_rate = host;
        EmuConfig.Framerate.SyncToHostRefreshRate = true;
        EmuConfig.Framerate.UseVSyncForTiming = vsync;
        EmuConfig.GS.VsyncEnable = vsync;
        EmuConfig.GS.SkipDuplicateFrames = false;
        VMManager::UpdateTargetSpeed();
    }
};

TEST_F(Pacing, TheHostRefreshRateLocksOnlyWhenClose) {
    struct Case {
        float host;
        LimiterModeType mode;
        bool synced;
        float speed;
    };
    // 60 / 59.94 is a speed of about 1.001, near enough to lock; 144 / 59.94 is about 2.4, so the
    // speed stays at 1. Turbo and Unlimited do not lock even at 60 Hz. Unlimited has to stay the
    // last row, as the checks after the loop run in the mode it leaves behind.
    const Case cases[] = {
        {60.0f, LimiterModeType::Nominal, true, 60.0f / 59.94f},
        {144.0f, LimiterModeType::Nominal, false, 1.0f},
        {60.0f, LimiterModeType::Turbo, false, 2.0f},
        {60.0f, LimiterModeType::Unlimited, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        VMManager::SetLimiterMode(c.mode);
        sync(c.host, false);
        EXPECT_EQ(VMManager::IsSpeedSyncedToHost(), c.synced);
        EXPECT_FLOAT_EQ(VMManager::GetTargetSpeed(), c.speed);
    }
    // Unlimited: the period guard divides by 1, and the limiter never waits.
    EXPECT_EQ(VMManager::Internal::GetTicksPerFrame(), kFrequency);
    // An unchanged clock proves that not even one read was made, as each read would add 10.
    const u64 before = g_now;
    VMManager::ThrottleFrame();
    EXPECT_EQ(g_now, before);
}

TEST_F(Pacing, ASyncedHostWithVsyncPacesByVsyncAlone) {
    sync(60.0f, true);
    ASSERT_TRUE(VMManager::IsSpeedSyncedToHost());
    EXPECT_EQ(VMManager::GetEffectiveVSyncMode(), 1);
    // The reference staying put shows that the limiter skipped its frame accounting, not merely
    // that no sleep was needed.
    const u64 reference = VMManager::Internal::GetNextFrameReference();
    VMManager::ThrottleFrame();
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_EQ(VMManager::Internal::GetNextFrameReference(), reference);
}

TEST_F(Pacing, AnEarlyFrameSleepsThenSpinsToItsPeriod) {
    VMManager::Internal::ResetFrameReference();
    const u64 period = VMManager::Internal::GetTicksPerFrame();
    ASSERT_EQ(period, static_cast<u64>(kFrequency / 59.94f));
    const u64 reference = VMManager::Internal::GetNextFrameReference();
    VMManager::ThrottleFrame();
    // The period is 16683 ticks. A read or two later some 16.6 ms are left, 15 of which are slept;
    // the last 1.6 ms or so pass in reads of 10 ticks.
    ASSERT_EQ(g_sleeps.size(), 1u);
    EXPECT_EQ(g_sleeps[0], 15u); // 16 whole milliseconds left, one kept for the spin
    EXPECT_GE(g_now, reference + period);
    // The reference moves by exactly one period and not to the clock, so the spin's overshoot does
    // not add up over frames.
    EXPECT_EQ(VMManager::Internal::GetNextFrameReference(), reference + period);
}

TEST_F(Pacing, ThreeFramesLateJumpsThreePeriodsWithoutSleeping) {
    VMManager::Internal::ResetFrameReference();
    const u64 period = VMManager::Internal::GetTicksPerFrame();
    const u64 reference = VMManager::Internal::GetNextFrameReference();
    // That is 58390 ticks late, or 3.5 periods of 16683, of which the 3 whole ones are jumped. The
    // half keeps the count off a rounding edge, where the 10 ticks of a read could change it.
    g_now = reference + 4 * period + period / 2; // the frame due at one period is three and a half late
    VMManager::ThrottleFrame();
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_EQ(VMManager::Internal::GetNextFrameReference(), reference + 3 * period);
}

TEST_F(Pacing, FrameAdvanceRunsOneFrameFromAPause) {
    VMManager::SetState(VMState::Paused);
    VMManager::FrameAdvance(1);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    EXPECT_FALSE(VMManager::ShouldExitExecution());
    VMManager::OnVSyncFrame();
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_TRUE(VMManager::ShouldExitExecution());
    VMManager::OnVSyncFrame();
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
}

TEST_F(Pacing, EachFrameAdvancesThePulsedMacroButtons) {
    MemorySettingsInterface si;
    si.SetStringValue("Pad1", "Macro1Binds", "Cross");
    si.SetUIntValue("Pad1", "Macro1Frequency", 2);
    Pad::ApplyConfiguration(si);
    // The trigger's binding goes into the shared base settings, not into `si`, and must name the
    // same input as the key passed below: SDL device 0, button 1.
    core_test::base_settings().SetStringList("Pad1", "Macro1", {"SDL-0/Button1"});
    Pad::SetMacroTriggerState(MakeInputBindingKey(InputSourceType::SDL, 0, InputSubtype::Button, 1), 0, 0, true);
    std::vector<bool> cross;
    for (int frame = 0; frame < 5; ++frame) {
        // Sampled before the frame's vsync, so the first entry is the press itself; a frequency of
        // 2 then gives two frames held and two released.
        cross.push_back(Pad::GetPadDevice(0)->GetRawInput(PadDualshock2::PAD_CROSS) != 0);
        VMManager::OnVSyncFrame();
    }
    EXPECT_EQ(cross, (std::vector<bool>{true, true, false, false, true}));
    core_test::base_settings().DeleteValue("Pad1", "Macro1");
    Pad::ResetMacroButtons();
    Pad::DestroyAllPads();
}

} // namespace
