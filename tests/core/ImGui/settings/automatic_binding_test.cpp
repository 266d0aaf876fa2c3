// Automatic binding as it runs in the core: a GS thread drawing the interface, the test thread as the CPU
// thread, SDL's virtual game controller as the device. The steps hand over between the two queues; each
// test drains both before it looks.
#include "tests/core/ImGui/fullscreen_state/fullscreen_ui_fixture.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/automatic_binding.h"
#include "core/Input/InputManager.h"
#include "core/Input/SDLInputSource.h"

#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "common/MemorySettingsInterface.h"
#include "tests/core/core_test_settings.h"

#include <SDL.h>

#include <memory>

namespace {

// Drives automatic binding from the device dialog to the written settings. The tests start the
// binding and answer the dialog through on_gs; the mapping itself waits in the CPU thread's queue
// until the test calls drain, and its outcome shows in the settings and in the toast. The fixture
// installs an SDL source with one virtual pad and removes both in TearDown. The interface state is
// shared between threads, so it is touched inside on_gs alone.
class AutomaticBinding : public fsui_test::FullscreenUIFixture {
protected:
    void SetUp() override {
        FullscreenUIFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        auto source = std::make_unique<SDLInputSource>();
        {
            // The scope releases the settings lock before the rest of the setup runs.
            auto lock = Host::LockSettings();
            if (!source->Initialize(sdl_settings_, lock))
                GTEST_SKIP() << "SDL's joystick subsystem does not start here";
        }
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = "Virtual Pad";
        joystick_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(joystick_, 0) << SDL_GetError();
        // Lets the source see the newly attached pad before it is handed over and asked for its
        // devices.
        source->PollEvents();
        // Ownership moves to InputManager on the next line; this plain pointer stays valid until
        // TearDown removes the source.
        source_ = source.get();
        InputManager::SetInputSource(InputSourceType::SDL, std::move(source));
        // The dialog tests rely on option 2 being the virtual pad, so a real controller connected
        // to the machine fails the setup here.
        ASSERT_EQ(source_->EnumerateDevices().size(), 1u);
        // Replaces a toast left by an earlier test; the dismissal test expects an empty message.
        on_gs([] { ImGuiFullscreen::ShowToast("", "", 0.0f); });
    }
    void TearDown() override {
        on_gs([] {
            ImGuiFullscreen::CloseChoiceDialog();
            FullscreenUI::S().game_settings_interface.reset();
            ++FullscreenUI::S().game_settings_generation;
        });
        // The pointer is null if SetUp stopped early. Otherwise the source shuts down first, then
        // is removed, and the joystick it had open is detached last.
        if (source_) {
            source_->Shutdown();
            InputManager::SetInputSource(InputSourceType::SDL, nullptr);
        }
        if (joystick_ >= 0) SDL_JoystickDetachVirtual(joystick_);
        FullscreenUIFixture::TearDown();
    }

    // Starts the binding for the slot and drains until the device dialog stands; answers its options.
    ImGuiFullscreen::ChoiceDialogOptions start(u32 slot) {
        on_gs([slot] { FullscreenUI::StartAutomaticBinding(slot); });
        drain();
        ImGuiFullscreen::ChoiceDialogOptions options;
        bool open = false;
        // The lambda writes to locals by reference, so on_gs must not return before it has run.
        on_gs([&] {
            open = ImGuiFullscreen::IsChoiceDialogOpen();
            options = ImGuiFullscreen::GetChoiceDialogOptions();
        });
        // Not ASSERT, which cannot be used in a function that returns a value. The test goes on
        // with empty options.
        EXPECT_TRUE(open);
        return options;
    }
    void choose(s32 index) {
        on_gs([index] { ImGuiFullscreen::ChooseFromChoiceDialog(index); });
    }
    // Escape over the device dialog on the GS thread, as a person leaves it.
    void dismiss() {
        // The argument is -1 for a frame without a key event, 1 for Escape down and 0 for Escape
        // up. Press and release get a frame each, and two quiet frames follow.
        const auto dialog_frame = [this](int key) {
            on_gs([key] {
                ImGuiManager::SkipFrame();
                ImGuiKeys::BeginFrame();
                if (key >= 0) ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, key == 1);
                ImGuiFullscreen::DrawChoiceDialog();
            });
        };
        dialog_frame(-1);
        dialog_frame(1);
        dialog_frame(0);
        dialog_frame(-1);
        dialog_frame(-1);
    }
    std::string toast() {
        std::string message;
        on_gs([&] { message = ImGuiFullscreen::GetToast().message; });
        return message;
    }
    // A key that was never written reads as an empty string, which the tests take as proof that
    // nothing was stored.
    static std::string base_value(const char* section, const char* key) {
        std::string value;
        auto lock = Host::LockSettings();
        core_test::base_settings().GetStringValue(section, key, &value);
        return value;
    }

    // A game's settings open in the interface, its first slot a DualShock 2.
    void open_game_with_a_pad() {
        const std::string path = (dir_ / "gamesettings" / "SLUS-20062_000000AB.ini").string();
        on_gs([&] {
            auto& s = FullscreenUI::S();
            s.game_settings_interface = std::make_unique<INISettingsInterface>(path);
            // Without a type the slot would have no bindings and the mapping would fail.
            s.game_settings_interface->SetStringValue("Pad1", "Type", "DualShock2");
            // The generation changes whenever the interface is set or reset, so pending work can
            // tell that the settings it started with are gone.
            ++s.game_settings_generation;
        });
    }

    MemorySettingsInterface sdl_settings_;
    SDLInputSource* source_ = nullptr;
    int joystick_ = -1;
};

TEST_F(AutomaticBinding, ThePadOfSlotTwoIsWrittenToPad3AndTold) {
    core_test::base_settings().SetStringValue("Pad3", "Type", "DualShock2");
    // An existing binding, to show that the mapping replaces it. Slots count from 0 and sections
    // from 1, so slot 2 is Pad3.
    core_test::base_settings().SetStringValue("Pad3", "Cross", "Keyboard/K");
    const ImGuiFullscreen::ChoiceDialogOptions options = start(2);
    ASSERT_EQ(options.size(), 3u);
    // A name equal to its identifier (in any case) is shown once.
    EXPECT_EQ(options[0].first, "Keyboard");
    EXPECT_EQ(options[1].first, "Mouse");
    EXPECT_EQ(options[2].first, "SDL-0: Virtual Pad");
    for (const auto& [text, checked] : options)
        EXPECT_FALSE(checked) << text;

    choose(2);
    bool open = true;
    on_gs([&] { open = ImGuiFullscreen::IsChoiceDialogOpen(); });
    EXPECT_FALSE(open);
    // Choosing closes the dialog at once but merely queues the mapping. The settings change during
    // this drain.
    EXPECT_GE(drain(), 1u);
    EXPECT_EQ(base_value("Pad3", "Cross"), "SDL-0/FaceSouth");
    EXPECT_EQ(base_value("Pad3", "LLeft"), "SDL-0/-LeftX");
    EXPECT_EQ(base_value("Pad3", "LargeMotor"), "SDL-0/LargeMotor");
    EXPECT_EQ(base_value("Pad1", "Cross"), "");
    // Named by its identifier, not its display name.
    EXPECT_EQ(toast(), "Automatic mapping completed for SDL-0.");
}

TEST_F(AutomaticBinding, ADismissedDeviceDialogWritesNothingAndSaysNothing) {
    core_test::base_settings().SetStringValue("Pad1", "Cross", "Keyboard/K");
    start(0);
    dismiss();
    bool open = true;
    on_gs([&] { open = ImGuiFullscreen::IsChoiceDialogOpen(); });
    EXPECT_FALSE(open);
    // Zero means that dismissing the dialog queued no work, not that queued work failed.
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(base_value("Pad1", "Cross"), "Keyboard/K");
    EXPECT_EQ(toast(), "");
}

TEST_F(AutomaticBinding, ADeviceWithoutAMappingWritesNothing) {
    core_test::base_settings().SetStringValue("Pad3", "Type", "DualShock2");
    core_test::base_settings().SetStringValue("Pad3", "Cross", "Keyboard/K");
    // Seeded along with Cross to show that a failed mapping does not clear the old bindings first.
    core_test::base_settings().SetStringValue("Pad3", "LargeMotor", "SDL-0/LargeMotor");
    start(2);
    choose(1); // the mouse has no generic mapping
    drain();
    EXPECT_EQ(base_value("Pad3", "Cross"), "Keyboard/K");
    EXPECT_EQ(base_value("Pad3", "LargeMotor"), "SDL-0/LargeMotor");
    EXPECT_EQ(toast(), "Automatic mapping failed for Mouse.");
}

TEST_F(AutomaticBinding, ASlotWithoutBindingsMapsNothing) {
    // Slot 2 is not connected by default.
    start(2);
    // The same pad maps correctly in the first test, so the failure here comes from the slot.
    choose(2);
    drain();
    EXPECT_EQ(base_value("Pad3", "Cross"), "");
    EXPECT_EQ(toast(), "Automatic mapping failed for SDL-0.");
}

TEST_F(AutomaticBinding, AGamesSettingsTakeTheMappingWhileTheyStayOpen) {
    open_game_with_a_pad();
    start(0);
    choose(2);
    drain();
    std::string cross;
    bool changed = false;
    on_gs([&] {
        FullscreenUI::S().game_settings_interface->GetStringValue("Pad1", "Cross", &cross);
        changed = FullscreenUI::S().game_settings_changed;
        // Read and cleared in one step: the flag is global and TearDown does not reset it.
        FullscreenUI::S().game_settings_changed = false;
    });
    EXPECT_EQ(cross, "SDL-0/FaceSouth");
    EXPECT_TRUE(changed);
    EXPECT_EQ(base_value("Pad1", "Cross"), "");
}

TEST_F(AutomaticBinding, AGamesSettingsClosedBeforeTheMappingDropTheWrite) {
    core_test::base_settings().SetStringValue("Pad1", "Cross", "Keyboard/K");
    open_game_with_a_pad();
    start(0);
    choose(2);
    // The game's settings close while the mapping waits on the CPU thread.
    on_gs([] {
        FullscreenUI::S().game_settings_interface.reset();
        ++FullscreenUI::S().game_settings_generation;
    });
    drain();
    // The mapping must not fall back to the base settings when the game's are gone, so the old key
    // is still there.
    EXPECT_EQ(base_value("Pad1", "Cross"), "Keyboard/K");
    EXPECT_EQ(toast(), "Automatic mapping failed for SDL-0.");
}

} // namespace
