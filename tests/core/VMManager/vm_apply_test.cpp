// Applying settings: each changed setting's effect on the machine, the input bindings' three store
// arrangements, patch reloads, and the rich-presence status with a client of the test's own.
#include "core/Input/InputManager.h"
#include "core/Patch/Patch.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMRichPresence.h"
#include "core/VMManager/VMSpeed.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "tests/core/Input/fake_input_source.h"
#include "tests/core/SIO/card_folder.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace {

// A client that talks to no service: it writes each call into `calls` in the order received, so a
// test can compare whole sequences, and keeps only the newest record in `last`, so an earlier
// update is seen in the list but its contents are gone.
struct RecordingPresence final : RichPresenceClient {
    std::vector<std::string> calls;
    RichPresenceRecord last;
    void Initialize(const char* id) override { calls.push_back(std::string("Initialize(") + id + ")"); }
    void UpdatePresence(const RichPresenceRecord& r) override {
        calls.push_back("UpdatePresence");
        last = r;
    }
    void ClearPresence() override { calls.push_back("ClearPresence"); }
    void RunCallbacks() override { calls.push_back("RunCallbacks"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
};

// Counts calls of the vsync hook. It sits outside the fixture because the hook's lambda captures
// nothing, so SetUp and the table's loop have to zero it by hand.
int g_vsync_rate_updates = 0;

class ApplySettings : public ::testing::Test {
protected:
    // The patch folder and its file must be in place before the patches are loaded, and the call
    // log is emptied last, so that a test sees only the calls its own steps cause.
    void SetUp() override {
        core_test::base_settings().Clear();
        EmuConfig = ZamrixConfig();
        // The running game's patch file: a widescreen group that asks for its aspect ratio.
        EmuFolders::Patches = patches.path().string();
        qor_test::write_file(patches.file("SLUS-20001_00000000.patch"),
                             "[Widescreen 16:9]\ngsaspectratio=16:9\npatch=1,EE,00100000,word,1\n");
        Patch::Unload();
        // The serial and the zero passed here match the name of the file written above. The disc
        // details below carry another number, which plays no part in that name.
        Patch::ReloadForGame("SLUS-20001", 0, true, true, false, false);
        VMManager::Internal::SetDiscDetails("SLUS-20001", "", "", "A Game", 0x1234ABCD);
        // Paused counts as having a VM, so changes reach the machine, yet nothing that waits for
        // Running starts. Tests that need either of the other states set it themselves.
        VMManager::Internal::SetStateDirectly(VMState::Paused);
        g_vsync_rate_updates = 0;
        VMConfigHooks hooks;
        hooks.update_vsync_rate = [](bool) { g_vsync_rate_updates++; };
        VMManager::Internal::SetConfigHooks(hooks);
        VMManager::Internal::SetRichPresenceClient(&presence);
        VMNeighbours::Calls().clear();
    }
    // Undoes the process-wide state that SetUp and the tests touch. Rich presence is switched off
    // while the fake client is still set, and the pointer is dropped after that, because
    // `presence` dies with the fixture.
    void TearDown() override {
        Patch::Unload();
        EmuFolders::Patches = saved_patches;
        VMManager::SetRichPresenceEnabled(false);
        VMManager::Internal::SetRichPresenceClient(nullptr);
        VMManager::Internal::SetConfigHooks({});
        VMManager::Internal::SetCpuExecutorChanged(false);
        VMManager::Internal::SetDiscDetails("", "", "", "", 0);
        VMManager::Internal::SetStateDirectly(VMState::None);
        core_test::base_settings().Clear();
        EmuConfig = ZamrixConfig();
    }
    // Matches the whole recorded text, arguments included: a call logged as
    // "HostPlatform::SetScreensaverInhibit(true)" is not found by its bare name.
    static bool called(const std::string& name) {
        const auto& c = VMNeighbours::Calls();
        return std::find(c.begin(), c.end(), name) != c.end();
    }
    static size_t count(const std::string& prefix) {
        const auto& c = VMNeighbours::Calls();
        return static_cast<size_t>(
            std::count_if(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    RecordingPresence presence;
    qor_test::TempDir patches{"qor-vm-patches"};
    // Filled when the fixture is constructed, which is before SetUp points the global at the
    // temporary folder, so it holds the path from before the test.
    std::string saved_patches = EmuFolders::Patches;
    sio_test::CardFolder cards;
};

// Runs one change at a time from default settings, so an effect seen in a row comes from that
// row's change alone. A new row needs a change that differs from the defaults and a check that
// leaves the VM paused again.
TEST_F(ApplySettings, EachChangedSettingReachesItsPartOfTheMachine) {
    struct Case {
        const char* name;
        std::function<void(ZamrixConfig&)> change;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the EE recompiler switch restarts the executors and ends the EE's loop",
         [](ZamrixConfig& c) { c.Cpu.Recompiler.EnableEE = !c.Cpu.Recompiler.EnableEE; },
         [] {
             // The log shows the restart, but leaving the EE's loop is a separate request, asked
             // for here in the Running state. The state goes back to Paused for the rows that
             // follow.
             EXPECT_TRUE(called("IopCpu::Reset"));
             VMManager::Internal::SetStateDirectly(VMState::Running);
             EXPECT_TRUE(VMManager::ShouldExitExecution());
             VMManager::Internal::SetStateDirectly(VMState::Paused);
         }},
        {"a game fix restarts the executors, the executors stay",
         [](ZamrixConfig& c) { c.Gamefixes.bitset ^= 1; },
         [] {
             // The counterpart of the row above: the same reset is logged, but the loop is not
             // told to end, since the choice of executors did not change.
             EXPECT_TRUE(called("IopCpu::Reset"));
             VMManager::Internal::SetStateDirectly(VMState::Running);
             EXPECT_FALSE(VMManager::ShouldExitExecution());
             VMManager::Internal::SetStateDirectly(VMState::Paused);
         }},
        {"the nominal speed", [](ZamrixConfig& c) { c.Framerate.NominalScalar = 0.5f; },
         [] { EXPECT_EQ(VMManager::GetTargetSpeed(), 0.5f); }},
        {"the patch switches reload the patches for the running game",
         [](ZamrixConfig& c) { c.EnableWideScreenPatches = true; },
         [] { EXPECT_EQ(Patch::GetGamePatchCount(), 1u); }},
        {"one card's file ejects that slot and reopens every card",
         [](ZamrixConfig& c) { c.Mcd[2].Filename = "Other.ps2"; },
         [] {
             // Setting index 2 shows up as port 0, slot 1 here, counted from zero. The last check
             // looks at a different card, port 1, slot 0: the loop closed every card beforehand,
             // so its presence shows that the reopening was not limited to the changed one.
             EXPECT_EQ(mcds[0][1].autoEjectTicks, AutoEject::kEjectTicks);
             EXPECT_EQ(sio_test::CardFolder::filter(), "SLUS-20001");
             EXPECT_TRUE(FileMcd::IsPresent(1, 0)) << "port 2's file card made and opened";
         }},
        {"the NTSC frame rate recomputes the vsync timing", [](ZamrixConfig& c) { c.GS.FramerateNTSC = 50.0f; },
         [] { EXPECT_EQ(g_vsync_rate_updates, 1); }},
        {"DEV9", [](ZamrixConfig& c) { c.DEV9.EthEnable = !c.DEV9.EthEnable; },
         [] { EXPECT_TRUE(called("Dev9::ApplyConfigChanges")); }},
        {"nothing that the machine acts on", [](ZamrixConfig& c) { c.RtcYear = 12; },
         [] {
             // The negative row: the settings do differ, so this shows that a difference alone
             // sets off none of these effects.
             EXPECT_FALSE(called("IopCpu::Reset"));
             EXPECT_FALSE(called("Dev9::ApplyConfigChanges"));
             EXPECT_FALSE(AutoEject::AnyRunning());
             EXPECT_EQ(g_vsync_rate_updates, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmuConfig = ZamrixConfig();
        // Brings the speed back in line with the default settings, otherwise the 0.5 left by the
        // nominal speed row would carry over into the later ones.
        VMManager::UpdateTargetSpeed();
        // Without this, the request left by the recompiler row could make the game fix row see an
        // exit that it did not cause.
        VMManager::Internal::SetCpuExecutorChanged(false);
        VMNeighbours::Calls().clear();
        g_vsync_rate_updates = 0;
        // The cards start closed and no ejection is running, so an open card or a running
        // countdown after the change must come from applying it.
        FileMcd::CloseAll();
        AutoEject::ClearAll();
        // The copy has to be taken before the change: ApplyConfigChanges gets only the old
        // settings and compares them with the global ones, so a later copy would show no
        // difference.
        const ZamrixConfig old = EmuConfig;
        c.change(EmuConfig);
        VMManager::ApplyConfigChanges(old);
        c.check();
        // The units that compare their own sections always hear of it.
        EXPECT_TRUE(called("Spu2Core::ApplyConfigChanges"));
        EXPECT_TRUE(called("UsbPorts::ApplyConfigChanges"));
    }
}

// Makes the same recompiler change as the table and also renames a card, but with no VM. Neither
// may act, while rich presence, which does not depend on a machine, still starts.
TEST_F(ApplySettings, WithoutAVmOnlyTheMachineIndependentPartsAct) {
    VMManager::Internal::SetStateDirectly(VMState::None);
    const ZamrixConfig old = EmuConfig;
    EmuConfig.Cpu.Recompiler.EnableEE = !EmuConfig.Cpu.Recompiler.EnableEE;
    EmuConfig.Mcd[0].Filename = "Other.ps2";
    EmuConfig.EnableRichPresence = true;
    VMManager::ApplyConfigChanges(old);
    EXPECT_FALSE(called("IopCpu::Reset"));
    EXPECT_FALSE(AutoEject::AnyRunning());
    EXPECT_FALSE(called("Spu2Core::ApplyConfigChanges"));
    EXPECT_TRUE(VMManager::IsRichPresenceStarted());
}

TEST_F(ApplySettings, TheScreensaverFollowsTheSettingOnlyWhileRunning) {
    // The inhibit outlives a single test, so it is released first. The log is cleared only after
    // that, which keeps this release out of what the test looks at.
    VMManager::Internal::ReleaseScreensaverInhibit();
    ZamrixConfig old = EmuConfig;
    old.InhibitScreensaver = false;
    EmuConfig.InhibitScreensaver = true;
    VMNeighbours::Calls().clear();
    VMManager::ApplyConfigChanges(old);
    EXPECT_FALSE(called("HostPlatform::SetScreensaverInhibit(true)")) << "paused: nothing until the VM runs";
    VMManager::Internal::SetStateDirectly(VMState::Running);
    // Passes the same `old` again, so the difference in settings is exactly that of the first call
    // and the VM's state is the only thing that changed between the two.
    VMManager::ApplyConfigChanges(old);
    EXPECT_TRUE(called("HostPlatform::SetScreensaverInhibit(true)"));
    // Gives the inhibit back, since TearDown does not do it.
    VMManager::Internal::ReleaseScreensaverInhibit();
}

TEST_F(ApplySettings, AppliedSettingsComeFromTheStoreWithTheRunTimePartsKept) {
    core_test::base_settings().SetBoolValue("VizIroz/CPU/Recompiler", "EnableEE", false);
    core_test::base_settings().SetFloatValue("Framerate", "NominalScalar", 2.0f);
    // Set to the opposite of the stored value, so that reading the store is a real change; the
    // executor restart checked below depends on it.
    EmuConfig.Cpu.Recompiler.EnableEE = true;
    // This value is not put in the store, so it can survive only if ApplySettings carries it over
    // from the settings in memory.
    EmuConfig.CurrentIRX = "rom0:TEST";
    VMManager::ApplySettings();
    EXPECT_FALSE(EmuConfig.Cpu.Recompiler.EnableEE);
    EXPECT_EQ(EmuConfig.Framerate.NominalScalar, 2.0f);
    EXPECT_EQ(EmuConfig.CurrentIRX, "rom0:TEST");
    EXPECT_TRUE(called("IopCpu::Reset")) << "the recompiler switch changed";
    EXPECT_EQ(VMManager::GetTargetSpeed(), 2.0f);
    ASSERT_NE(Pad::GetPadDevice(0), nullptr) << "the pads were configured";
    EXPECT_EQ(Pad::GetPadDevice(0)->GetType(), static_cast<Pad::ControllerType>(EmuConfig.Pad.Types[0]));
    // The warnings and the fixes follow the settings just read: the recompiler switch is warned about, and
    // before the game's ELF runs only the boot-time fix is on.
    const auto slow = ImGuiManager::GetOSDMessage("performance_settings_warning");
    ASSERT_TRUE(slow.has_value());
    EXPECT_NE(slow->text.find("EE Recompiler is not enabled"), std::string::npos);
    EXPECT_TRUE(EmuConfig.Gamefixes.Get(6));
}

// Each button number tells which store a binding came from, so asking about all four shows both
// what was taken and what was left out.
TEST_F(ApplySettings, BindingsComeFromTheProfileAsItAsks) {
    // Pad and hotkey bindings on buttons of a scripted device: 1 and 7 in the main settings, 2 and 8 in the
    // profile. A released button reaches the table without firing anything; the table says whether it is bound.
    InputManager::SetInputSource(InputSourceType::SDL, std::make_unique<input_test::FakeSource>());
    core_test::base_settings().SetStringValue("Pad1", "Cross", "SDL-0/Button1");
    core_test::base_settings().SetStringValue("Hotkeys", "Screenshot", "SDL-0/Button7");
    // The value 0.0 stands for a released button, and the returned flag is what the test reads.
    const auto bound = [](s32 button) {
        return InputManager::DispatchBindings(InputSource::MakeButtonKey(InputSourceType::SDL, 0, button), 0.0f,
                                              false);
    };
    struct Case {
        const char* name;
        bool profile;
        bool profile_hotkeys;
        s32 pad_button;
        s32 hotkey_button;
    };
    const Case cases[] = {
        {"no profile", false, false, 1, 7},
        {"a profile with its hotkeys", true, true, 2, 8},
        {"a profile without hotkeys", true, false, 2, 7},
    };
    MemorySettingsInterface profile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.Clear();
        profile.SetBoolValue("Pad", "UseProfileHotkeyBindings", c.profile_hotkeys);
        profile.SetStringValue("Pad1", "Cross", "SDL-0/Button2");
        // The profile has its own hotkey in every row, even where its flag is off. In the last row
        // button 8 must therefore be ignored although it is there, and 7 from the main settings
        // used.
        profile.SetStringValue("Hotkeys", "Screenshot", "SDL-0/Button8");
        {
            // The inner braces release the settings lock before the bindings are read again.
            auto lock = Host::LockSettings();
            Host::SetInputSettingsLayer(c.profile ? &profile : nullptr, lock);
        }
        VMManager::RereadInputBindings(false);
        // For "a profile without hotkeys" buttons 2 and 7 must be bound, 1 and 8 not. Button 1 is
        // unbound whenever a profile is set: the profile's pad bindings replace the main ones and
        // are not added to them.
        for (s32 button : {1, 2, 7, 8})
            EXPECT_EQ(bound(button), button == c.pad_button || button == c.hotkey_button) << button;
        EXPECT_EQ(Host::GetInputSettingsLayer(), c.profile ? &profile : nullptr) << "the profile layer is back";
    }
    // The layer is a bare pointer to the local `profile`, so it has to be taken out before this
    // function returns.
    auto lock = Host::LockSettings();
    Host::SetInputSettingsLayer(nullptr, lock);
    InputManager::SetInputSource(InputSourceType::SDL, nullptr);
    InputManager::ClearBindingTables();
}

TEST_F(ApplySettings, APatchReloadThatChangesACoreSettingReadsTheCoreSettingsAgain) {
    VMManager::ReloadPatches(true, true, false, true);
    // The group is read and counted although the widescreen switch is off; being listed does not
    // make it active.
    EXPECT_EQ(Patch::GamePatchGroups().size(), 1u);
    EXPECT_FALSE(called("Spu2Core::ApplyConfigChanges")) << "no active group asks for anything";
    // The switch goes into the store as well as into the live settings, because the second reload
    // reads the core settings from the store again and would otherwise find it off.
    core_test::base_settings().SetBoolValue("VizIroz", "EnableWideScreenPatches", true);
    EmuConfig.EnableWideScreenPatches = true;
    VMManager::ReloadPatches(false, true, false, true);
    EXPECT_TRUE(called("Spu2Core::ApplyConfigChanges")) << "the core settings were applied again";
    // The ratio is kept as the bit pattern of a float, so it is turned back before comparing: 16:9
    // must come out as about 1.778.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(EmuConfig.CurrentCustomAspectRatio), 16.0f / 9.0f)
        << "the settings read again keep the patch's ratio";

    VMManager::Internal::SetStateDirectly(VMState::None);
    VMNeighbours::Calls().clear();
    VMManager::ReloadPatches(true, true, false, true);
    EXPECT_TRUE(VMNeighbours::Calls().empty()) << "no VM, no patches";
}

TEST_F(ApplySettings, ARunningGameFollowsItsPatchAndCardFolders) {
    qor_test::TempDir dir{"qor-vm-folders"};
    // Every folder comes back as it was when the test ends.
    std::string* const folders[] = {&EmuFolders::DataRoot, &EmuFolders::AppRoot, &EmuFolders::Settings,
                                    &EmuFolders::Bios, &EmuFolders::Snapshots, &EmuFolders::Savestates,
                                    &EmuFolders::MemoryCards, &EmuFolders::Logs, &EmuFolders::Cheats,
                                    &EmuFolders::Patches, &EmuFolders::Covers, &EmuFolders::GameSettings,
                                    &EmuFolders::UserResources, &EmuFolders::Cache, &EmuFolders::Textures,
                                    &EmuFolders::InputProfiles, &EmuFolders::Videos, &EmuFolders::DebuggerLayouts,
                                    &EmuFolders::DebuggerSettings};
    // Copied before SetDefaults and UpdateEmuFolders can change the paths. The copy of Patches is
    // the fixture's temporary folder; TearDown later puts back the one from before the test.
    std::vector<std::string> saved;
    for (std::string* f : folders) saved.push_back(*f);
    // A destructor does the restoring so that it also happens when a failed ASSERT returns early.
    // The array's length is part of the reference's type, so a folder added to the list needs the
    // 19 changed too.
    struct Restore {
        std::string* const (&folders)[19];
        std::vector<std::string>& saved;
        ~Restore() {
            for (size_t i = 0; i < saved.size(); ++i) *folders[i] = saved[i];
        }
    } restore{folders, saved};
    // The defaults go in first; the two folder settings written after them would be overwritten in
    // the other order.
    EmuFolders::SetDefaults(core_test::base_settings());
    core_test::base_settings().SetStringValue("Folders", "Patches", dir.file("patches").c_str());
    std::filesystem::create_directories(dir.file("patches"));
    qor_test::write_file(dir.file("patches") + "/SLUS-20001_00000000.patch", "[Moved]\npatch=1,EE,00100000,word,1\n");
    core_test::base_settings().SetStringValue("Folders", "MemoryCards", dir.file("cards").c_str());
    // The roots move into the temporary folder before the update, so that folders resolved from
    // them are made there and not among the user's own.
    EmuFolders::DataRoot = dir.path().string();
    EmuFolders::AppRoot = dir.path().string();
    EmuFolders::Settings = dir.path().string();
    VMManager::Internal::UpdateEmuFolders();
    EXPECT_EQ(EmuFolders::Patches, dir.file("patches"));
    // The test made the patch folder itself but not this one, so its existence is the work of
    // UpdateEmuFolders.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("cards"))) << "the folders are made";
    ASSERT_EQ(Patch::GamePatchGroups().size(), 1u) << "the moved folder's patches are read";
    EXPECT_EQ(Patch::GamePatchGroups()[0].name, "Moved");
    EXPECT_TRUE(sio_test::CardFolder::all_ejected());
    EXPECT_TRUE(std::filesystem::exists(dir.file("cards") + "/Mcd001.ps2")) << "the cards reopened in the new folder";

    VMNeighbours::Calls().clear();
    FileMcd::CloseAll();
    AutoEject::ClearAll();
    // A second group that a new read of the folder would pick up. The count staying at 1 shows
    // that an unchanged path causes no reload, even when the contents differ.
    qor_test::write_file(dir.file("patches") + "/SLUS-20001_00000000b.patch", "[Second]\npatch=1,EE,00100000,word,1\n");
    VMManager::Internal::UpdateEmuFolders();
    EXPECT_FALSE(AutoEject::AnyRunning()) << "nothing moved";
    EXPECT_EQ(Patch::GamePatchGroups().size(), 1u) << "the same folder is not read again";
}

TEST_F(ApplySettings, RichPresenceShowsTheGameWhileItsClientIsStarted) {
    // An update before the client is started must be dropped and must not start it.
    VMManager::UpdateRichPresence(true);
    EXPECT_TRUE(presence.calls.empty()) << "the client is not started";

    const ZamrixConfig old = EmuConfig;
    EmuConfig.EnableRichPresence = true;
    VMManager::ApplyConfigChanges(old);
    ASSERT_TRUE(VMManager::IsRichPresenceStarted());
    // Initialize has to be the first call. The record checked below was sent by the start itself,
    // as the test asks for no update in between.
    EXPECT_EQ(presence.calls.front(), std::string("Initialize(") + VMManager::kRichPresenceApplicationId + ")");
    EXPECT_EQ(std::strlen(VMManager::kRichPresenceApplicationId), 19u);
    EXPECT_EQ(presence.last.details, "A Game");
    EXPECT_EQ(presence.last.large_image_key, "4k-zamrix");
    EXPECT_EQ(presence.last.large_image_text, "ZAMRIX PS2 Emulator");
    EXPECT_GT(presence.last.start_timestamp, 0);

    // With an empty title the status falls back to a fixed text; the change shows only after the
    // update is asked for.
    VMManager::Internal::SetDiscDetails("", "", "", "", 0);
    VMManager::UpdateRichPresence(false);
    EXPECT_EQ(presence.last.details, "No Game Running");

    presence.calls.clear();
    // The exact comparison also shows that a frame does not send the record again.
    VMManager::OnVSyncFrame();
    EXPECT_EQ(presence.calls, std::vector<std::string>{"RunCallbacks"}) << "once per frame while started";

    presence.calls.clear();
    const ZamrixConfig on = EmuConfig;
    EmuConfig.EnableRichPresence = false;
    VMManager::ApplyConfigChanges(on);
    EXPECT_FALSE(VMManager::IsRichPresenceStarted());
    // The order matters: the clearing is followed by one more run of the callbacks before the
    // client shuts down.
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"ClearPresence", "RunCallbacks", "Shutdown"}));
    presence.calls.clear();
    // A frame after the stop must not touch the client that has been shut down, even though its
    // pointer is still set.
    VMManager::OnVSyncFrame();
    EXPECT_TRUE(presence.calls.empty());
}

} // namespace
