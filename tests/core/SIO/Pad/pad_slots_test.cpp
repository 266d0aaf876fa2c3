/*
 * Checks how pad settings become emulated controllers. Each test fills the configured types or an
 * in-memory settings section, calls Pad::ApplyConfiguration and reads the resulting devices back
 * through Pad::GetPadDevice. Configuration, pads, macros and VM state are shared by the whole
 * process, so the fixture resets them around each test. Log text reaches the tests through a host
 * callback that appends to a shared vector. The macro test goes on to feed key events and frame
 * ticks to the applied configuration.
 */
#include "core/Input/VMStateMirror.h"
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadMacro.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/StateWrapper/StateWrapper.h"
#include "tests/core/core_test_settings.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

std::mutex g_log_mutex;
std::vector<std::string> g_log;
void log_sink(LogLevel, LogColour, std::string_view m) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // Copies the text, since a string_view does not own the characters it points to.
    g_log.emplace_back(m);
}

class PadSlots : public ::testing::Test {
protected:
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        Pad::DestroyAllPads();
        VMStateMirror::Set(0);
        core_test::base_settings().Clear();
        // Emptied before the sink goes in, so a test's searches see neither an earlier test's
        // lines nor those of the resets above.
        g_log.clear();
        SetHostLogCallback(LogLevel::Info, log_sink);
    }
    void TearDown() override {
        SetHostLogCallback(LogLevel::None, nullptr);
        Pad::DestroyAllPads();
        Pad::ResetMacroButtons();
        VMStateMirror::Set(0);
        core_test::base_settings().Clear();
        EmuConfig = ZamrixConfig();
    }
    // Needs no clearing in SetUp, unlike the base settings: gtest builds a new fixture object for
    // each test.
    MemorySettingsInterface si;
};

TEST_F(PadSlots, TurningAMultitapOnRecreatesOnlyTheSlotsOfItsPort) {
    // All eight slots ask for a DualShock 2, so a NotConnected slot below can only come from its
    // multitap being off.
    for (u32 slot = 0; slot < 8; ++slot)
        EmuConfig.Pad.Types[slot] = static_cast<u8>(Pad::ControllerType::DualShock2);
    Pad::ApplyConfiguration(si);
    std::array<PadBase*, 8> before{};
    for (u32 slot = 0; slot < 8; ++slot) {
        // A slot with no controller still holds a device, of type NotConnected, so the pointer is
        // usable for all eight.
        before[slot] = Pad::GetPadDevice(slot);
        ASSERT_NE(before[slot], nullptr);
        EXPECT_EQ(before[slot]->GetType(),
                  slot < 2 ? Pad::ControllerType::DualShock2 : Pad::ControllerType::NotConnected)
            << "slot " << slot << ": the multitaps are off";
    }
    // A device that stays keeps its state: press a button on each.
    for (u32 slot = 0; slot < 8; ++slot)
        Pad::SetPadInput(slot, PadDualshock2::PAD_CROSS, 1.0f);
    EmuConfig.Pad.MultitapPort1 = true;
    Pad::ApplyConfiguration(si);
    for (u32 slot = 0; slot < 8; ++slot) {
        // Linear slots 0 and 1 are the first slots of the two ports; the first port's multitap
        // adds 2 to 4, which is why port 0, slot 2 is linear slot 3.
        const bool port0 = slot == 0 || (slot >= 2 && slot <= 4);
        PadBase* pad = Pad::GetPadDevice(slot);
        // A recreated pad starts with nothing pressed, so only slot 1 still reads the press. Slots
        // 5 to 7 stay unconnected and read 0.
        EXPECT_EQ(pad->GetRawInput(PadDualshock2::PAD_CROSS) != 0, !port0 && slot < 2) << "slot " << slot;
        if (slot >= 2) {
            EXPECT_EQ(pad->GetType(), slot <= 4 ? Pad::ControllerType::DualShock2 : Pad::ControllerType::NotConnected)
                << slot;
        }
    }
    EXPECT_EQ(Pad::GetPadDevice(0, 2), Pad::GetPadDevice(3)) << "port 1, slot 3";
}

TEST_F(PadSlots, EjectTicksFollowTheVMAndTuningComesFromTheSection) {
    struct Case {
        u32 state;
        size_t ticks;
    };
    for (const Case c : {Case{0, 0}, Case{2, 50}, Case{3, 50}}) {
        SCOPED_TRACE(c.state);
        // Forces a new pad for each case; one whose type is unchanged would be kept along with its
        // old tick count.
        Pad::DestroyAllPads();
        // Must precede ApplyConfiguration, because a new pad takes its ticks from the state at its
        // creation: 0 gives none, 2 and 3 give 50.
        VMStateMirror::Set(c.state);
        Pad::ApplyConfiguration(si);
        EXPECT_EQ(Pad::GetPadDevice(0)->ejectTicks, c.ticks);
    }
    si.SetFloatValue("Pad1", "PressureModifier", 0.25f);
    Pad::ApplyConfiguration(si);
    EXPECT_FLOAT_EQ(Pad::GetPadDevice(0)->GetPressureModifier(), 0.25f);
    // Applying again after the delete must bring back the default, not leave the earlier 0.25 in
    // the pad.
    si.DeleteValue("Pad1", "PressureModifier");
    Pad::ApplyConfiguration(si);
    EXPECT_FLOAT_EQ(Pad::GetPadDevice(0)->GetPressureModifier(), 1.0f) << "an absent key reads as 1.0";
    // Slot 8 is one past the last valid index, 7; the call has to return without touching a pad.
    Pad::SetPadInput(8, 0, 1.0f);
    EXPECT_FALSE(Pad::IsPadConnected(8));
    // This test sets no types, so these two lines show the defaults: a controller in slot 0 and
    // none in slot 1.
    EXPECT_TRUE(Pad::IsPadConnected(0));
    EXPECT_FALSE(Pad::IsPadConnected(1));
}

TEST_F(PadSlots, AStateWithAnotherControllerEjectsTheConfiguredOne) {
    EmuConfig.Pad.Types[0] = static_cast<u8>(Pad::ControllerType::Guitar);
    EmuConfig.Pad.Types[1] = static_cast<u8>(Pad::ControllerType::DualShock2);
    Pad::ApplyConfiguration(si);
    StateWrapper::VectorMemoryStream stream;
    StateWrapper save(&stream, StateWrapper::Mode::Write, 1);
    ASSERT_TRUE(Pad::FreezePads(save));

    // Changed after the save, so slot 0 differs from the state while slot 1 still matches it.
    EmuConfig.Pad.Types[0] = static_cast<u8>(Pad::ControllerType::DualShock2);
    Pad::ApplyConfiguration(si);
    PadBase* const second = Pad::GetPadDevice(1);
    ImGuiManager::ClearOSDMessages();
    // The write position gives the number of bytes saved, which the buffer's own size may exceed.
    StateWrapper::ReadOnlyMemoryStream in(stream.GetBuffer().data(), static_cast<u32>(stream.GetPosition()));
    StateWrapper load(&in, StateWrapper::Mode::Read, 1);
    // A different controller type is not a failed load: the call succeeds and the mismatch shows
    // up as an ejection and a message.
    ASSERT_TRUE(Pad::FreezePads(load));
    PadBase* pad = Pad::GetPadDevice(0);
    EXPECT_EQ(pad->GetType(), Pad::ControllerType::DualShock2) << "the configured controller stays";
    EXPECT_EQ(pad->ejectTicks, Pad::DEFAULT_EJECT_TICKS) << "and the game sees it plugged in again";
    const auto message = ImGuiManager::GetOSDMessage("UnfreezePad0Changed");
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->text.find("Controller port 1, slot 1 has a DualShock 2 connected, but the save state has a "
                                 "Guitar.\nEjecting DualShock 2 and replacing it with Guitar."),
              std::string::npos)
        << message->text;
    EXPECT_EQ(Pad::GetPadDevice(1), second) << "the next slot's own state was read into its device";

    StateWrapper::ReadOnlyMemoryStream bad("XXXX", 4);
    StateWrapper wrong(&bad, StateWrapper::Mode::Read, 1);
    EXPECT_FALSE(Pad::FreezePads(wrong));
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "PAD state is invalid! Leaving the current state in place."),
              g_log.end());
}

TEST_F(PadSlots, MacroButtonsLoadTheirBindsAndPulse) {
    // An unknown name drops only itself: Cross stays bound and the log names the other.
    si.SetStringValue("Pad1", "Macro1Binds", "Cross & Nonsense");
    si.SetStringValue("Pad1", "Macro2Binds", "Cross  &  Circle");
    // Too large for 16 bits, so it is clamped to 65535; plain truncation would give 34464.
    si.SetUIntValue("Pad1", "Macro2Frequency", 100000);
    si.SetStringValue("Pad1", "Macro3Binds", "Square");
    si.SetUIntValue("Pad1", "Macro3Frequency", 3);
    si.SetFloatValue("Pad1", "Macro3Pressure", 0.5f);
    si.SetStringValue("Pad1", "Macro4Binds", "Triangle");
    si.SetBoolValue("Pad1", "Macro4Toggle", true);
    si.SetStringValue("Pad1", "Macro5Binds", "L1");
    Pad::ApplyConfiguration(si);
    // Keys count macros from 1 and calls from 0, so Macro1Binds fills index 0.
    EXPECT_EQ(Pad::GetMacroButton(0, 0).buttons, (std::vector<u32>{PadDualshock2::PAD_CROSS}));
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "Invalid bind 'Nonsense' in macro button 0 for pad 0"), g_log.end());
    EXPECT_EQ(Pad::GetMacroButton(0, 1).buttons, (std::vector<u32>{PadDualshock2::PAD_CROSS, PadDualshock2::PAD_CIRCLE}));
    EXPECT_EQ(Pad::GetMacroButton(0, 1).frequency, 65535);

    // The triggers: macro 3 on one key, macro 4 toggled by one key, macro 5 on a chord of two.
    core_test::base_settings().SetStringList("Pad1", "Macro3", {"SDL-0/Button1"});
    core_test::base_settings().SetStringList("Pad1", "Macro4", {"SDL-0/Button2"});
    core_test::base_settings().SetStringList("Pad1", "Macro5", {"SDL-0/Button3 & SDL-0/Button4"});
    PadBase* pad = Pad::GetPadDevice(0);
    // Builds the key that the text "SDL-0/Button<n>" stands for, so events match the bindings set
    // above.
    const auto key = [](u32 n) { return MakeInputBindingKey(InputSourceType::SDL, 0, InputSubtype::Button, n); };
    const auto held = [pad](u32 index) { return pad->GetRawInput(index); };

    Pad::SetMacroTriggerState(key(1), 0, 2, true);
    // Half of the full range: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(held(PadDualshock2::PAD_SQUARE), 127) << "at the macro's pressure";
    std::vector<bool> square;
    for (int frame = 0; frame < 9; ++frame) {
        // Sampled before the tick, so the press itself counts as the first frame on; the third
        // tick turns the button off and the sixth turns it on again.
        square.push_back(held(PadDualshock2::PAD_SQUARE) != 0);
        Pad::TickMacroButtons();
    }
    EXPECT_EQ(square, (std::vector<bool>{true, true, true, false, false, false, true, true, true}))
        << "three frames on, three off";
    Pad::SetMacroTriggerState(key(1), 0, 2, false);
    Pad::TickMacroButtons();
    EXPECT_EQ(held(PadDualshock2::PAD_SQUARE), 0);

    for (bool pressed : {true, false}) {
        Pad::SetMacroTriggerState(key(2), 0, 3, pressed);
        EXPECT_NE(held(PadDualshock2::PAD_TRIANGLE), 0) << "the toggle stays on over its release";
    }
    Pad::SetMacroTriggerState(key(2), 0, 3, true);
    EXPECT_EQ(held(PadDualshock2::PAD_TRIANGLE), 0) << "the next press turns it off";

    Pad::SetMacroTriggerState(key(3), 0, 4, true);
    EXPECT_EQ(held(PadDualshock2::PAD_L1), 0) << "one key of the chord";
    Pad::SetMacroTriggerState(key(4), 0, 4, true);
    EXPECT_NE(held(PadDualshock2::PAD_L1), 0);
    // Releasing either key breaks the chord, even with the other still down.
    Pad::SetMacroTriggerState(key(3), 0, 4, false);
    EXPECT_EQ(held(PadDualshock2::PAD_L1), 0);

    Pad::SetMacroTriggerState(key(9), 0, 9, true);
    EXPECT_TRUE(Pad::GetMacroButton(0, 9).buttons.empty());
    EXPECT_FALSE(Pad::GetMacroButton(0, 9).trigger_state) << "an empty macro ignores its triggers";
}

} // namespace
