// The SDL source over real SDL devices: virtual game controllers and joysticks attached to SDL's joystick
// subsystem (no video), and the source's binding texts.
#include "core/Input/InputBindingTable.h"
#include "core/Input/InputManager.h"
#include "core/Input/SDLInputSource.h"

#include "common/MemorySettingsInterface.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The key is kept as the raw bits of an InputBindingKey, so one integer comparison covers source,
// index, subtype, data and modifiers. Equality on the float is exact, which works because the
// tests drive inputs only to values that come out as 0, 1 or -1.
struct Event {
    u64 key;
    float value;
    bool operator==(const Event&) const = default;
};

// Records what reaches the virtual device from the source: rumble as (low, high) motor speeds, and
// LED colours packed as 0xRRGGBB, both in call order.
struct Wire {
    std::vector<std::pair<u16, u16>> rumble;
    std::vector<u32> leds;
};

// SDL calls this with the descriptor's userdata, which attach sets to the fixture's Wire.
// Returning 0 reports success to SDL.
int rumble(void* userdata, Uint16 low, Uint16 high) {
    static_cast<Wire*>(userdata)->rumble.emplace_back(low, high);
    return 0;
}

// Red goes to the top byte, so r=FF, g=00, b=FF is stored as 0xFF00FF, the same layout as the hex
// text in the settings.
int set_led(void* userdata, Uint8 r, Uint8 g, Uint8 b) {
    static_cast<Wire*>(userdata)->leds.push_back((u32{r} << 16) | (u32{g} << 8) | b);
    return 0;
}

class SDLSource : public ::testing::Test {
protected:
    // The colour is stored before Initialize so that the settings handed to the source already
    // hold it when a pad is opened. A skip here leaves out the test body, but gtest still runs
    // TearDown.
    void SetUp() override {
        si.SetStringValue("SDLExtra", "Player0LED", "FF00FF");
        Host::SettingsLock lock(settings_mutex);
        if (!source.Initialize(si, lock)) GTEST_SKIP() << "SDL's joystick subsystem does not start here";
        // Every event the source reports is taken by the hook, so nothing else sees it.
        InputManager::SetInterceptHook([this](InputBindingKey key, float value) {
            events.push_back({key.bits, value});
            return InputInterceptHook::CallbackResult::StopProcessing;
        });
        // Whatever start-up queued is polled and thrown away, so a test begins with an empty list.
        source.PollEvents();
        events.clear();
    }
    void TearDown() override {
        // The hook's lambda holds a pointer to this fixture, so it must be gone before the fixture
        // is destroyed.
        InputManager::RemoveInterceptHook();
        source.Shutdown();
        for (int index : attached)
            SDL_JoystickDetachVirtual(index);
    }

    // Returns SDL's device index, which is what detaching takes; it is neither the instance id nor
    // the position in the source's device list.
    int attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? "Virtual Pad" : "Virtual Stick";
        desc.userdata = &wire;
        desc.Rumble = rumble;
        desc.SetLED = set_led;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        attached.push_back(index);
        // SDL announces a new device through its event queue. Polling here lets the source open it
        // before attach returns, so callers can read GetDevices at once.
        source.PollEvents();
        return index;
    }
    // Goes from a position in the source's list through the instance id to SDL's handle. SDL finds
    // only joysticks that are open, so this depends on the source having opened the device; a
    // position past the end throws from at().
    SDL_Joystick* joystick(size_t device) {
        return SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(source.GetDevices().at(device).instance_id));
    }

    SDLInputSource source;
    MemorySettingsInterface si;
    std::recursive_mutex settings_mutex;
    std::vector<Event> events;
    // Indices TearDown still has to detach. A test that detaches a device itself must also remove
    // its entry.
    std::vector<int> attached;
    Wire wire;
};

TEST_F(SDLSource, AGamepadArrivesReportsItsInputsRumblesAndLightsUp) {
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_EQ(source.GetDevices().size(), 1u);
    const auto devices = source.EnumerateDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].first, "SDL-0");
    ASSERT_NE(source.GetDevices()[0].gamepad, nullptr) << "SDL's mapping makes the virtual pad a gamepad";
    EXPECT_EQ(wire.leds, (std::vector<u32>{0xFF00FF})) << "player 0's colour at opening";

    // The virtual setters only store a value; SDL turns it into events when it next updates its
    // joysticks, hence the poll before looking at the list.
    SDL_JoystickSetVirtualButton(joystick(0), SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick(0), SDL_CONTROLLER_AXIS_LEFTX, -32768);
    source.PollEvents();
    // A and LEFTX are both number 0 in SDL's enums, so both keys carry data 0 and differ by
    // subtype. The axis minimum -32768 scales to exactly -1.
    const Event south{InputSource::MakeButtonKey(InputSourceType::SDL, 0, 0).bits, 1.0f};
    const Event left{InputSource::MakeAxisKey(InputSourceType::SDL, 0, 0).bits, -1.0f};
    EXPECT_NE(std::find(events.begin(), events.end(), south), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), left), events.end());
    // SDL reports a gamepad's input twice, as a controller event and as a raw joystick event. Raw
    // inputs are numbered after the gamepad ones, so a key at or above the bound would mean one
    // press was sent twice.
    for (const Event& e : events) {
        InputBindingKey key;
        key.bits = e.key;
        EXPECT_LT(key.data, SDLInputSource::FIRST_JOYSTICK_AXIS) << "the mapped joystick inputs stay silent";
    }

    const auto motors = source.EnumerateMotors();
    ASSERT_EQ(motors.size(), 2u);
    // Earlier rumble calls are dropped so that the comparison sees just this update. Both motors
    // travel in one call, and 0.5 * 65535 = 32767.5 is cut to 32767.
    wire.rumble.clear();
    source.UpdateMotorStatePair(motors[0], motors[1], 0.5f, 1.0f);
    EXPECT_EQ(wire.rumble, (std::vector<std::pair<u16, u16>>{{32767, 65535}}));
    // Hex reading takes lower case and stops at the first character that is no digit, so the
    // trailing xyz is ignored and 00ff00 is used. The update must also repaint the pad that is
    // already open.
    si.SetStringValue("SDLExtra", "Player0LED", "00ff00xyz");
    Host::SettingsLock lock(settings_mutex);
    source.UpdateSettings(si, lock);
    EXPECT_EQ(wire.leds.back(), 0x00FF00u);

    GenericInputBindingMapping mapping;
    ASSERT_TRUE(source.GetGenericBindingMapping("SDL-0", &mapping));
    // The ends of the list pin its order: stick halves come first and motors last.
    EXPECT_EQ(mapping.front(), (std::pair<GenericInputBinding, std::string>{GenericInputBinding::LeftStickLeft, "SDL-0/-LeftX"}));
    EXPECT_EQ(mapping.back(), (std::pair<GenericInputBinding, std::string>{GenericInputBinding::LargeMotor, "SDL-0/LargeMotor"}));

    // Detached by hand to test removal, then popped so TearDown does not detach the same index
    // again. The source learns of it at the poll.
    SDL_JoystickDetachVirtual(attached.back());
    attached.pop_back();
    source.PollEvents();
    EXPECT_TRUE(source.GetDevices().empty()) << "the removal closed it";
}

TEST_F(SDLSource, APlainJoystickSendsHatDirectionsAndNumberedInputs) {
    // The pad is attached first to take player 0, so the stick gets player 1, the index used in
    // the keys below.
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 3, 1);
    ASSERT_EQ(source.GetDevices().size(), 2u);
    const SDLInputSource::DeviceRecord& stick = source.GetDevices()[1];
    if (stick.gamepad) GTEST_SKIP() << "SDL mapped the arcade stick as a gamepad";
    EXPECT_EQ(stick.player_id, 1) << "the lowest free player id";
    EXPECT_TRUE(source.EnumerateMotors().size() == 2u) << "the stick has neither gamepad rumble nor haptic";
    // A hat direction is numbered hat * 4 + direction, clockwise from up, so hat 0 gives 0 for up
    // and 1 for right.
    const auto hat = [](u8 direction) { return InputSource::MakeHatKey(InputSourceType::SDL, 1, 0, direction, 4).bits; };
    struct Step {
        u8 value;
        std::vector<Event> expected;
    };
    // Each step builds on the hat position left by the one before, so the order matters. From up
    // to right-up only right is new; from right-up to right only up is released. The exact
    // comparison shows that a held direction is not sent again.
    const Step steps[] = {{SDL_HAT_UP, {{hat(0), 1.0f}}},
                          {SDL_HAT_RIGHTUP, {{hat(1), 1.0f}}},
                          {SDL_HAT_RIGHT, {{hat(0), 0.0f}}},
                          {SDL_HAT_CENTERED, {{hat(1), 0.0f}}}};
    for (const Step& s : steps) {
        events.clear();
        SDL_JoystickSetVirtualHat(joystick(1), 0, s.value);
        source.PollEvents();
        EXPECT_EQ(events, s.expected) << static_cast<int>(s.value);
    }
    events.clear();
    SDL_JoystickSetVirtualButton(joystick(1), 2, 1);
    SDL_JoystickSetVirtualAxis(joystick(1), 1, 32767);
    source.PollEvents();
    // SDL reports axes before buttons and may first send an axis' resting value.
    const Event third_button{InputSource::MakeButtonKey(InputSourceType::SDL, 1, 28).bits, 1.0f};
    // Raw numbers follow 6 gamepad axes and 26 gamepad buttons: axis 1 becomes 6 + 1 = 7, and
    // button 2 becomes 26 + 2 = 28.
    const Event second_axis{InputSource::MakeAxisKey(InputSourceType::SDL, 1, 7).bits, 1.0f};
    EXPECT_NE(std::find(events.begin(), events.end(), third_button), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), second_axis), events.end());
}

// The defaults let a text that must be refused give just its first three fields.
struct TextCase {
    const char* device;
    const char* binding;
    bool parses;
    InputSubtype subtype = InputSubtype::Button;
    u32 data = 0;
    InputModifier modifier = InputModifier::None;
    bool invert = false;
    bool migrate = false;
    const char* written = nullptr; // the text it is written back as while migrating
};

TEST(SDLTexts, BindingTextsParseAndOldFormsMigrate) {
    SDLInputSource source;
    // JoyButton3 is 26 + 3 = 29, JoyAxis2 is 6 + 2 = 8 and Hat1West is 1 * 4 + 3 = 7. The old
    // forms set migrate: Button21 lands on 26, the first raw button, and Axis7 on raw axis 1,
    // while Axis3 is still a gamepad axis. Text after the player number is ignored, but a negative
    // or absent number is refused.
    const TextCase cases[] = {
        {"SDL-0", "FaceSouth", true, InputSubtype::Button, 0, InputModifier::None, false, false, "SDL-0/FaceSouth"},
        {"SDL-0", "JoyButton3", true, InputSubtype::Button, 29, InputModifier::None, false, false, "SDL-0/JoyButton3"},
        {"SDL-0", "+JoyAxis2~", true, InputSubtype::Axis, 8, InputModifier::None, true, false, "SDL-0/+JoyAxis2~"},
        {"SDL-0", "FullLeftTrigger", true, InputSubtype::Axis, 4, InputModifier::FullAxis, false, false, "SDL-0/FullLeftTrigger"},
        {"SDL-0", "Hat1West", true, InputSubtype::Hat, 7, InputModifier::None, false, false, "SDL-0/Hat1West"},
        {"SDL-0", "Button21", true, InputSubtype::Button, 26, InputModifier::None, false, true, "SDL-0/JoyButton0"},
        {"SDL-0", "-Axis7~", true, InputSubtype::Axis, 7, InputModifier::Negate, true, true, "SDL-0/-JoyAxis1~"},
        {"SDL-0", "FullAxis3", true, InputSubtype::Axis, 3, InputModifier::FullAxis, false, true, "SDL-0/FullRightY"},
        {"SDL-2", "LargeMotor", true, InputSubtype::Motor, 0, InputModifier::None, false, false, "SDL-2/LargeMotor"},
        {"SDL-0", "Haptic", true, InputSubtype::Haptic, 0, InputModifier::None, false, false, "SDL-0/Haptic"},
        {"SDL-0x", "Start", true, InputSubtype::Button, 6, InputModifier::None, false, false, "SDL-0/Start"},
        {"SDL--1", "Start", false},
        {"SDL-", "Start", false},
        {"SDL-0", "MediumMotor", false},
        {"SDL-0", "Hat1Up", false},
        {"SDL-0", "Nonsense", false},
        {"SDL-0", "", false},
        {"DInput-0", "Start", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << "/" << c.binding);
        const std::optional<InputBindingKey> key = source.ParseKeyString(c.device, c.binding);
        // Fatal on purpose: past this point the key is dereferenced and compared.
        ASSERT_EQ(key.has_value(), c.parses);
        if (!key) continue;
        EXPECT_EQ(key->source_subtype, c.subtype);
        EXPECT_EQ(key->data, c.data);
        EXPECT_EQ(key->modifier, c.modifier);
        EXPECT_EQ(key->invert != 0, c.invert);
        EXPECT_EQ(key->migrate != 0, c.migrate);
        EXPECT_EQ(source.ConvertKeyToString(*key, false, true).view(), c.written);
    }
    // An old face-button name for a player without a gamepad waits for it, once.
    EXPECT_FALSE(source.ParseKeyString("SDL-3", "A").has_value());
    EXPECT_FALSE(source.ParseKeyString("SDL-3", "B").has_value());
    EXPECT_EQ(source.GetPendingMigrations(), (std::vector<s32>{3}));
    // Labels without a device.
    EXPECT_EQ(source.ConvertKeyToString(InputSource::MakeButtonKey(InputSourceType::SDL, 0, 15), true, false).view(),
              "SDL-0 Misc 1");
    // 30 - 26 is raw button 4, and the label counts from one, giving Button 5.
    EXPECT_EQ(source.ConvertKeyToString(InputSource::MakeButtonKey(InputSourceType::SDL, 0, 30), true, false).view(),
              "SDL-0 Button 5");
    EXPECT_EQ(source.ConvertKeyToString(InputSource::MakeAxisKey(InputSourceType::SDL, 0, 4), true, false).view(),
              "SDL-0 Left Trigger");
}

TEST(SDLTexts, PlayerColoursReadAsHexWithTheirDefaults) {
    MemorySettingsInterface si;
    si.SetStringValue("SDLExtra", "Player0LED", "FF00FF");
    si.SetStringValue("SDLExtra", "Player1LED", "zzz");
    si.SetStringValue("SDLExtra", "Player2LED", "FFFFFFFFF");
    EXPECT_EQ(SDLInputSource::ReadPlayerLEDColour(si, 0), 0xFF00FFu);
    // Text without a hex digit falls back to the player's own default, as does the absent entry of
    // player 3. Player 4 has no default and reads as 0.
    EXPECT_EQ(SDLInputSource::ReadPlayerLEDColour(si, 1), 0x800000u);
    // Nine digits need 36 bits; the value is rejected whole rather than cut to 32.
    EXPECT_EQ(SDLInputSource::ReadPlayerLEDColour(si, 2), 0x008000u) << "nine digits overflow";
    EXPECT_EQ(SDLInputSource::ReadPlayerLEDColour(si, 3), 0x808000u);
    EXPECT_EQ(SDLInputSource::ReadPlayerLEDColour(si, 4), 0u);
    SDLInputSource::ClearPlayerLEDSettings(si);
    EXPECT_FALSE(si.ContainsValue("SDLExtra", "Player0LED"));
}

} // namespace
