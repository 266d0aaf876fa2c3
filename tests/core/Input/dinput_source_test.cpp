// The DirectInput source's own logic over a library of the test's: POV directions, state changes, devices
// lost and renumbered, binding texts; and the platform's loader, which off Windows finds no library.
#include "core/Input/DInputSource.h"
#include "core/Input/InputBindingTable.h"

#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Drives the source without hardware: a test edits the joystick state held by a fake library,
// calls PollEvents, and compares the events caught by an intercept hook with the expected list.
// The fake devices point into that library, so an edit or an error code set there is seen at the
// next poll. Separate tests check the POV conversion and the binding texts, which need no device.
// Events compare by exact key bits and value, and in order.
struct Event {
    u64 key;
    float value;
    bool operator==(const Event&) const = default;
};

struct FakeDevice final : DInput::Device {
    DInput::JoyState* state;
    u32* result;
    FakeDevice(DInput::JoyState* s, u32* r) : state(s), result(r) {}
    u32 Poll() override { return DInput::DI_NOEFFECT; }
    // Fails while the device is marked lost, so a source that tries to reacquire it cannot bring
    // it back.
    u32 Acquire() override { return *result == DInput::DIERR_INPUTLOST ? 1u : 0u; }
    u32 GetState(DInput::JoyState* out) override {
        *out = *state;
        return *result;
    }
};

// Two attached pads: twelve buttons, one hat, X, Y and Z rotation (the Z axis refused its range).
struct FakeLibrary final : DInput::Library {
    std::array<DInput::JoyState, 2> states;
    std::array<u32, 2> results{};
    std::vector<DInput::DeviceInstance> EnumerateAttached() override {
        std::vector<DInput::DeviceInstance> out(2);
        for (u8 i = 0; i < 2; ++i) {
            // The first identifier byte is the index plus one; Open subtracts one to find the
            // matching state and result.
            out[i].instance.bytes[0] = static_cast<u8>(i + 1);
            out[i].product_name = i == 0 ? "First Pad" : "Second Pad";
        }
        return out;
    }
    DInput::PreparedDevice Open(const DInput::DeviceInstance& instance) override {
        const size_t i = instance.instance.bytes[0] - 1u;
        DInput::PreparedDevice p;
        p.device = std::make_unique<FakeDevice>(&states[i], &results[i]);
        // State offsets, whose position in the list is the axis number: offset 20 is third, so it
        // is reported as axis 2.
        p.axes = {0, 4, 20};
        p.button_count = 12;
        p.hat_count = 1;
        p.needs_poll = false;
        // A zeroed POV would mean up, not centred, so the starting state has to say centred
        // explicitly.
        p.state.SetPov(0, 0xFFFF);
        return p;
    }
};

FakeLibrary* g_library = nullptr;

class DInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before Initialize, since the forwarding library reaches the fixture's one
        // through this pointer.
        g_library = &library;
        for (auto& s : library.states) s.SetPov(0, 0xFFFF);
        Host::SettingsLock lock(m);
        ASSERT_TRUE(source.Initialize(si, lock));
        // Records each event and stops it there, so no binding is needed to observe it.
        InputManager::SetInterceptHook([this](InputBindingKey key, float value) {
            events.push_back({key.bits, value});
            return InputInterceptHook::CallbackResult::StopProcessing;
        });
    }
    void TearDown() override {
        // The hook captures the fixture, so it has to be gone before the fixture is destroyed.
        InputManager::RemoveInterceptHook();
        source.Shutdown();
    }
    static u64 button(u32 n, u32 device = 0) {
        return InputSource::MakeButtonKey(InputSourceType::DInput, device, static_cast<s32>(n)).bits;
    }

    // Declared before the source so that it is destroyed after it: opened devices keep pointers
    // into its arrays.
    FakeLibrary library;
    DInputSource source{[](const char**) -> std::unique_ptr<DInput::Library> {
        // The fixture keeps the library; the source gets a forwarding one.
        struct Forward final : DInput::Library {
            std::vector<DInput::DeviceInstance> EnumerateAttached() override { return g_library->EnumerateAttached(); }
            DInput::PreparedDevice Open(const DInput::DeviceInstance& i) override { return g_library->Open(i); }
        };
        return std::make_unique<Forward>();
    }};
    MemorySettingsInterface si;
    std::recursive_mutex m;
    std::vector<Event> events;
};

TEST(DInputPov, DirectionsCoverOneHundredAndThirtyFiveDegreesEach) {
    struct Case {
        u32 pov;
        std::array<bool, 4> up_down_left_right;
    };
    // Angles are in hundredths of a degree and only the low 16 bits count, so 0x1FFFF is centred
    // and 0x10000 is up. Up, for example, holds at 31500, 0 and 4500, and a diagonal sets two
    // directions.
    const Case cases[] = {{0xFFFF, {}}, {0x1FFFF, {}}, {0, {true, false, false, false}},
                          {4500, {true, false, false, true}}, {9000, {false, false, false, true}},
                          {13500, {false, true, false, true}}, {18000, {false, true, false, false}},
                          {22500, {false, true, true, false}}, {27000, {false, false, true, false}},
                          {31500, {true, false, true, false}}, {0x10000, {true, false, false, false}}};
    for (const Case& c : cases)
        EXPECT_EQ(DInput::PovToDirections(c.pov), c.up_down_left_right) << c.pov;
}

TEST_F(DInputTest, StateChangesBecomeEventsAndALostDeviceRenumbersTheRest) {
    ASSERT_EQ(source.GetDevices().size(), 2u);
    struct Step {
        const char* name;
        void (*change)(DInput::JoyState&);
        std::vector<Event> expected;
    };
    // The steps build on one another. Hat directions follow the buttons from 128 in the order up,
    // down, left, right, so 4500 presses 128 and 131. Moving on to 9000 releases only 128, because
    // right stays held and gives no new event. Button 11 is the last of the twelve; 12 is ignored.
    const Step steps[] = {
        {"north-east from centred", [](DInput::JoyState& s) { s.SetPov(0, 4500); }, {{button(128), 1.0f}, {button(131), 1.0f}}},
        {"east", [](DInput::JoyState& s) { s.SetPov(0, 9000); }, {{button(128), 0.0f}}},
        {"a button", [](DInput::JoyState& s) { s.SetButton(11, 0x80); }, {{button(11), 1.0f}}},
        {"a button past the count", [](DInput::JoyState& s) { s.SetButton(12, 0x80); }, {}},
        {"Z rotation is axis 2", [](DInput::JoyState& s) { s.SetAxis(20, -32768); },
         {{InputSource::MakeAxisKey(InputSourceType::DInput, 0, 2).bits, -1.0f}}},
    };
    for (const Step& s : steps) {
        events.clear();
        s.change(library.states[0]);
        source.PollEvents();
        EXPECT_EQ(events, s.expected) << s.name;
    }
    // The printed axis name follows the axis number, 2 for Z, and not the offset the value was
    // read from.
    EXPECT_EQ(source.ConvertKeyToString(InputSource::MakeAxisKey(InputSourceType::DInput, 0, 2), true, false).view(),
              "DInput-0 +Z Axis");

    // Reading and reacquiring the first pad now both fail, so a single poll has to drop it, move
    // the second pad to index 0 and still report that pad's press under the new index.
    library.results[0] = DInput::DIERR_INPUTLOST;
    library.states[1].SetButton(0, 1);
    events.clear();
    source.PollEvents();
    ASSERT_EQ(source.GetDevices().size(), 1u);
    EXPECT_EQ(source.EnumerateDevices()[0], (std::pair<std::string, std::string>{"DInput-0", "Second Pad"}));
    EXPECT_EQ(events, (std::vector<Event>{{button(0), 1.0f}})) << "the second device polled as device 0";
}

TEST(DInputTexts, BindingTextsParseAndPrint) {
    // Parsing and printing work before Initialize, with no device attached.
    DInputSource source;
    struct Case {
        const char* binding;
        // The defaults below let a refused text give just its binding and false.
        bool parses;
        InputSubtype subtype = InputSubtype::Button;
        u32 data = 0;
        InputModifier modifier = InputModifier::None;
        bool invert = false;
        const char* written = nullptr;
    };
    // Hat0Right is 128 + 3 = 131. A tilde inverts only as the last character: "+Axis3~x" still
    // parses as axis 3, but is not inverted and is written back as "+Axis3". An axis without a
    // number is refused.
    const Case cases[] = {
        {"Hat0Up", true, InputSubtype::Button, 128, InputModifier::None, false, "DInput-0/Hat0Up"},
        {"Hat0Right", true, InputSubtype::Button, 131, InputModifier::None, false, "DInput-0/Hat0Right"},
        {"Hat12Up", false},
        {"+Axis3~x", true, InputSubtype::Axis, 3, InputModifier::None, false, "DInput-0/+Axis3"},
        {"-Axis1~", true, InputSubtype::Axis, 1, InputModifier::Negate, true, "DInput-0/-Axis1~"},
        {"FullAxis9~", true, InputSubtype::Axis, 9, InputModifier::FullAxis, true, "DInput-0/FullAxis9~"},
        {"Button11", true, InputSubtype::Button, 11, InputModifier::None, false, "DInput-0/Button11"},
        {"+Axis", false},
        {"Trigger", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding);
        const auto key = source.ParseKeyString("DInput-0", c.binding);
        ASSERT_EQ(key.has_value(), c.parses);
        // Refused texts end here, as there is no key to inspect or print.
        if (!key) continue;
        EXPECT_EQ(key->source_subtype, c.subtype);
        EXPECT_EQ(key->data, c.data);
        EXPECT_EQ(key->modifier, c.modifier);
        EXPECT_EQ(key->invert != 0, c.invert);
        EXPECT_EQ(source.ConvertKeyToString(*key, false, true).view(), c.written);
    }
    // A negative device index is refused even though the binding part is valid.
    EXPECT_FALSE(source.ParseKeyString("DInput--1", "Button0").has_value());
    MemorySettingsInterface si;
    std::recursive_mutex m;
    Host::SettingsLock lock(m);
    EXPECT_FALSE(source.Initialize(si, lock)) << "no DirectInput here";
    EXPECT_FALSE(source.IsInitialized());
}

} // namespace
