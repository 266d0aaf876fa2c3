// Binding capture from a pad that SDL itself reports: SDL2's virtual joysticks (one game controller, one
// plain joystick with a trigger resting at its top) seen by the core's SDL source, each capture read back
// from a real INI file.
#include "core/FullscreenUI/FullscreenUIBindings.h"

#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/Input/InputBindingTable.h"
#include "core/Input/InputManager.h"
#include "core/Input/InputPolling.h"
#include "core/Input/SDLInputSource.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Each step travels the full path: state set on a virtual device, SDL's event, the source's poll,
// the intercept hook, then the settings store. The helpers poll after every change, so a capture
// has already reacted when they return.
class CaptureFromSDL : public ::testing::Test {
protected:
    void SetUp() override {
        old_base = Host::GetBaseSettingsLayer();
        SetBaseSettingsLayer(&ini);
        // Only the SDL source is enabled, so no other source can feed events into a capture.
        ini.SetBoolValue("InputSources", "SDL", true);
        ini.SetBoolValue("InputSources", "DInput", false);
        ini.SetBoolValue("InputSources", "XInput", false);
        {
            // The inner scope releases the settings lock as soon as the sources are updated.
            auto lock = Host::LockSettings();
            InputManager::UpdateInputSources(ini, lock);
        }
        source = static_cast<SDLInputSource*>(InputManager::GetInputSource(InputSourceType::SDL));
        ASSERT_TRUE(source && source->IsInitialized()) << "the SDL source did not start";
    }
    void TearDown() override {
        // A test that failed half way may leave a capture running that still refers to ini. The
        // hook is removed and the capture expired before that member is destroyed.
        InputManager::RemoveInterceptHook();
        FullscreenUI::ExpireInputBinding(FullscreenUI::kBindingCaptureSeconds);
        for (SDL_Joystick* j : joysticks) SDL_JoystickClose(j);
        // Counts down because detaching a device shifts the indices of those after it. Real
        // joysticks on the machine are left alone.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        // Lets the source handle the removals before it is dropped. TearDown also runs when
        // SetUp's assertion failed, so the source may be null here.
        if (source) source->PollEvents();
        InputManager::SetInputSource(InputSourceType::SDL, nullptr);
        SetBaseSettingsLayer(old_base);
    }

    // A virtual device, opened by the source as SDL announces it; its player index.
    SDL_Joystick* attach(const SDL_VirtualJoystickDesc& desc) {
        // Gives a device index, negative on failure. The caller then gets null and prints SDL's
        // error.
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return nullptr;
        // The test needs a handle of its own to set the device's state. SDL counts the opens, so
        // closing it in TearDown doesn't take away the source's.
        SDL_Joystick* j = SDL_JoystickOpen(index);
        if (j) joysticks.push_back(j);
        // The source learns of the device from SDL's event, so GetDevices lists it only after this
        // poll.
        source->PollEvents();
        return j;
    }
    // The state set on the device reaches the source as SDL's events.
    void button(SDL_Joystick* j, int b, bool down) {
        // Setting the state only stores it; SDL compares it with the last one when polled. A press
        // and release without a poll between them would yield no event at all.
        SDL_JoystickSetVirtualButton(j, b, down ? 1 : 0);
        source->PollEvents();
    }
    void axis(SDL_Joystick* j, int a, Sint16 v) {
        SDL_JoystickSetVirtualAxis(j, a, v);
        source->PollEvents();
    }
    std::string captured(const char* key) {
        std::string value;
        ini.GetStringValue("Pad1", key, &value);
        return value;
    }

    qor_test::TempDir tmp{"fsui-bindings-sdl"};
    // Built on a path inside tmp, so it comes after it and is destroyed before the folder is.
    INISettingsInterface ini{tmp.file("base.ini")};
    SettingsInterface* old_base = nullptr;
    SDLInputSource* source = nullptr;
    std::vector<SDL_Joystick*> joysticks;
};

SDL_VirtualJoystickDesc gamepad_desc() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One bit for each button, and likewise for each axis below: with 6 axes, (1 << 6) - 1 = 63
    // marks all six as present.
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "qor test pad";
    return d;
}

TEST_F(CaptureFromSDL, ButtonsChordsAndAxesOfAGamepad) {
    SDL_Joystick* pad = attach(gamepad_desc());
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // Exactly one device, so index 0 below is certain to be the virtual pad and not a real one.
    ASSERT_EQ(source->GetDevices().size(), 1u);
    ASSERT_NE(source->GetDevices()[0].gamepad, nullptr) << "not opened as a game controller";
    // The player id is chosen by the source, so the prefix is read back; id 0 gives "SDL-0/".
    const std::string p = "SDL-" + std::to_string(source->GetDevices()[0].player_id) + "/";

    // One button alone.
    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Button, "Pad1", "Cross", "Cross");
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    // The press only collects the input; it is the release that commits and writes the binding.
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_FALSE(FullscreenUI::IsInputBindingActive());
    EXPECT_EQ(captured("Cross"), p + "FaceSouth");

    // Two buttons held together, committed when the first is let go.
    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Button, "Pad1", "Circle", "Circle");
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    button(pad, SDL_CONTROLLER_BUTTON_B, true);
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    // The capture ended with A's release. B is let go so that the pad is at rest when the next
    // capture begins.
    button(pad, SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_EQ(captured("Circle"), p + "FaceSouth & " + p + "FaceEast");

    // The left stick pushed left and let back.
    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Axis, "Pad1", "LLeft", "Left Stick Left");
    // The lowest Sint16 value is a full push to the negative side, which becomes the minus sign in
    // "-LeftX". The return to 0 commits it.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_FALSE(FullscreenUI::IsInputBindingActive());
    EXPECT_EQ(captured("LLeft"), p + "-LeftX");
}

TEST_F(CaptureFromSDL, ATriggerRestingAtItsTopIsInverted) {
    // Zeroed masks and an unknown type give SDL no controller layout, so the source opens this as
    // a plain joystick and its gamepad pointer stays null.
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    d.naxes = 1;
    d.nbuttons = 1;
    d.name = "qor test wheel";
    SDL_Joystick* wheel = attach(d);
    ASSERT_NE(wheel, nullptr) << SDL_GetError();
    ASSERT_EQ(source->GetDevices().size(), 1u);
    EXPECT_EQ(source->GetDevices()[0].gamepad, nullptr);
    const std::string p = "SDL-" + std::to_string(source->GetDevices()[0].player_id) + "/";

    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Axis, "Pad1", "L2", "L2");
    // The capture must already be running here, as the first value it sees is taken as the rest
    // position. The axis then goes from about 1.0 to 0.0, a travel of 1.0 and more than half way,
    // and coming back to 1.0 commits it as inverted.
    axis(wheel, 0, 32767); // at rest
    axis(wheel, 0, 0);     // pressed half way
    axis(wheel, 0, 32767); // back
    EXPECT_FALSE(FullscreenUI::IsInputBindingActive());
    const InputBindingKey expected = [] {
        // The key is built for player 0 and for the first axis of a plain joystick, which is
        // numbered from FIRST_JOYSTICK_AXIS.
        InputBindingKey k = InputSource::MakeAxisKey(InputSourceType::SDL, 0, SDLInputSource::FIRST_JOYSTICK_AXIS);
        k.invert = 1;
        return k;
    }();
    EXPECT_EQ(captured("L2"), InputManager::BindingKeysToString(InputBindingInfo::Type::Axis, &expected, 1, false));
    // The comparison above uses the manager's own formatter on both sides; this one checks the
    // readable device and axis name as literal text.
    EXPECT_NE(captured("L2").find(p + "+JoyAxis0"), std::string::npos) << captured("L2");
}

TEST_F(CaptureFromSDL, NothingWrittenWhenThePadStaysStillUntilTheTimeOut) {
    SDL_Joystick* pad = attach(gamepad_desc());
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // An existing value makes both an overwrite and a removal show up.
    ini.SetStringValue("Pad1", "Square", "old");
    FullscreenUI::BeginInputBinding(&ini, InputBindingInfo::Type::Button, "Pad1", "Square", "Square");
    // 3000 of 32767 is about 0.09, far from the 0.5 that counts as a push, so no input is
    // collected.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 3000); // a drift below half way
    // The elapsed time is passed in, so the time-out is reached without waiting.
    EXPECT_TRUE(FullscreenUI::ExpireInputBinding(FullscreenUI::kBindingCaptureSeconds));
    EXPECT_FALSE(InputManager::HasInterceptHook());
    EXPECT_EQ(captured("Square"), "old");
}

} // namespace
