// The XInput source's own logic over a library table of the test's: state diffing, motors, texts; and the
// platform's loader, which off Windows finds no library.
#include "core/Input/InputBindingTable.h"
#include "core/Input/XInputSource.h"

#include "common/Console.h"
#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

struct Event {
    u64 key;
    float value;
    bool operator==(const Event&) const = default;
};

// Two controllers: slot 0 with both motors, slot 2 with none; the others absent.
struct FakeLibrary {
    std::array<XInput::State, 4> states{};
    std::array<bool, 4> present{true, false, true, false};
    std::vector<std::pair<u32, XInput::Vibration>> vibrations;

    // The functions capture this object's address, so it must stay in place and outlive any source
    // built from the loader.
    XInput::Loader loader() {
        XInput::Loader l;
        l.load = [this](XInput::Functions* f, const char**) {
            f->get_state = [this](u32 slot, XInput::State* s) {
                // The slot indexes four-entry arrays unchecked, so the source may pass only 0 to
                // 3.
                if (!present[slot]) return XInput::ERROR_DEVICE_NOT_CONNECTED;
                *s = states[slot];
                return 0u;
            };
            // Copies the struct, since the pointer need not stay valid after the call.
            f->set_state = [this](u32 slot, XInput::Vibration* v) {
                vibrations.emplace_back(slot, *v);
                return 0u;
            };
            f->get_capabilities = [](u32 slot, u32, XInput::Capabilities* c) {
                // Non-zero speeds mark a motor as present, which is how slot 2 comes to be a
                // controller without motors.
                c->vibration = slot == 0 ? XInput::Vibration{0xFFFF, 0xFFFF} : XInput::Vibration{0, 0};
                return 0u;
            };
            return true;
        };
        return l;
    }
};

class XInputTest : public ::testing::Test {
protected:
    // The hook is set after Initialize, so anything sent while connecting is not recorded. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        Host::SettingsLock lock(m);
        ASSERT_TRUE(source.Initialize(si, lock));
        InputManager::SetInterceptHook([this](InputBindingKey key, float value) {
            events.push_back({key.bits, value});
            return InputInterceptHook::CallbackResult::StopProcessing;
        });
    }
    void TearDown() override { InputManager::RemoveInterceptHook(); }

    static u64 axis(u32 a, u32 slot = 0) { return InputSource::MakeAxisKey(InputSourceType::XInput, slot, static_cast<s32>(a)).bits; }
    static u64 button(u32 b, u32 slot = 0) { return InputSource::MakeButtonKey(InputSourceType::XInput, slot, static_cast<s32>(b)).bits; }

    // Declared before the source, so it is built first and destroyed last; the source's function
    // table points into it.
    FakeLibrary library;
    XInputSource source{library.loader()};
    MemorySettingsInterface si;
    std::recursive_mutex m;
    std::vector<Event> events;
};

TEST_F(XInputTest, StatesSendOnlyWhatChangedUnderANewPacket) {
    EXPECT_EQ(source.EnumerateDevices().size(), 2u);
    struct Step {
        XInput::State state;
        std::vector<Event> expected;
    };
    // A state is the packet number, then buttons, two triggers and the stick axes. Y is negated,
    // so 32767 gives -1. The second step keeps packet 1 and is ignored despite its new values, so
    // the third is compared with the first: the trigger and bit 0x1000 are unchanged and stay
    // silent. In the fourth, 0x1000 is released as button 10 and 0x0400 pressed as button 14,
    // while 0x0001 stays held.
    const Step steps[] = {
        {{1, {0x1000, 0, 255, 0, 32767, 0, 0}}, {{axis(1), -1.0f}, {axis(5), 1.0f}, {button(10), 1.0f}}},
        {{1, {0x0000, 0, 0, 0, -32768, 0, 0}}, {}},
        {{2, {0x1001, 0, 255, 0, -32768, 0, 0}}, {{axis(1), 1.0f}, {button(0), 1.0f}}},
        {{3, {0x0401, 0, 255, -32768, -32768, 0, 0}}, {{axis(0), -1.0f}, {button(10), 0.0f}, {button(14), 1.0f}}},
    };
    for (const Step& s : steps) {
        events.clear();
        library.states[0] = s.state;
        source.PollEvents();
        // The whole list is compared, so order counts too: axes come before buttons.
        EXPECT_EQ(events, s.expected) << "packet " << s.state.packet;
    }
    // The next poll gets ERROR_DEVICE_NOT_CONNECTED for slot 0 and drops the controller.
    library.present[0] = false;
    source.PollEvents();
    EXPECT_FALSE(source.GetController(0).connected) << "a lost controller is disconnected";
    library.present[0] = true;
    EXPECT_TRUE(source.ReloadDevices());
    EXPECT_TRUE(source.GetController(0).connected);
}

TEST_F(XInputTest, MotorsAndTexts) {
    const auto motors = source.EnumerateMotors();
    ASSERT_EQ(motors.size(), 2u) << "slot 2 has none";
    source.UpdateMotorStatePair(motors[0], motors[1], 1.0f, 0.5f);
    ASSERT_EQ(library.vibrations.size(), 1u) << "one set state carries both";
    EXPECT_EQ(library.vibrations[0].second.left_motor_speed, 65535);
    // 0.5 * 65535 = 32767.5 is cut to 32767.
    EXPECT_EQ(library.vibrations[0].second.right_motor_speed, 32767);
    // The fake would record any slot passed to set_state, so an unchanged count shows that the
    // source stopped the call itself.
    source.UpdateMotorState(InputSource::MakeMotorKey(InputSourceType::XInput, 7, 0), 1.0f);
    EXPECT_EQ(library.vibrations.size(), 1u) << "slot 7 does not exist";

    const auto pos = source.ParseKeyString("XInput-0", "+LeftTrigger");
    // A trigger has no negative half, yet the text still parses and is written back unchanged, so
    // such a binding is kept.
    const auto neg = source.ParseKeyString("XInput-0", "-LeftTrigger");
    ASSERT_TRUE(pos && neg);
    EXPECT_FALSE(source.ConvertKeyToDisplayString(*pos).empty());
    EXPECT_TRUE(source.ConvertKeyToDisplayString(*neg).empty()) << "a negative trigger half has no glyph";
    EXPECT_EQ(source.ConvertKeyToString(*neg, false, false).view(), "XInput-0/-LeftTrigger");
    // Parsing needs no controller: slot 1 is absent and even slot 7 is accepted. Characters after
    // the slot number are ignored.
    const auto guide = source.ParseKeyString("XInput-1x", "Guide");
    ASSERT_TRUE(guide);
    EXPECT_EQ(source.ConvertKeyToString(*guide, true, false).view(), "XInput-1 Xbox");
    EXPECT_TRUE(source.ParseKeyString("XInput-7", "A").has_value());
    GenericInputBindingMapping mapping;
    EXPECT_FALSE(source.GetGenericBindingMapping("XInput-7", &mapping));
    EXPECT_TRUE(source.GetGenericBindingMapping("XInput-2", &mapping));
    // Four stick axes give two halves each and two triggers one each, 4 * 2 + 2 = 10.
    EXPECT_EQ(mapping.size(), 10u + 15u) << "ten axis halves, fifteen buttons, no motors";
    // Unlike the SDL texts, the Full prefix on a stick and the ~ suffix are refused here; names
    // are also case-sensitive.
    for (const char* bad : {"FullLeftX", "+LeftX~", "MediumMotor", "a"})
        EXPECT_FALSE(source.ParseKeyString("XInput-0", bad).has_value()) << bad;
    EXPECT_FALSE(source.ParseKeyString("XInput--1", "A").has_value());
}

// A source built without a loader argument uses the platform's own.
TEST(XInputPlatform, WithoutALibraryTheSourceStaysOff) {
    std::vector<std::string> lines;
    std::recursive_mutex mutex;
    // The log callback captures nothing, so it reaches the local list through a static pointer.
    static std::vector<std::string>* s_lines;
    s_lines = &lines;
    SetHostLogCallback(LogLevel::Info, [](LogLevel, LogColour, std::string_view m) { s_lines->emplace_back(m); });
    XInputSource source;
    MemorySettingsInterface si;
    Host::SettingsLock lock(mutex);
    EXPECT_FALSE(source.Initialize(si, lock));
    // Unhooked before the list goes out of scope, or a later log line would write through a
    // dangling pointer.
    SetHostLogCallback(LogLevel::None, nullptr);
    EXPECT_FALSE(source.IsInitialized());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to load XInput module."), lines.end());
}

} // namespace
