/*
 * Checks the text side of input bindings: parsing a key, printing it for the settings file and
 * turning it into display text. Keyboard texts go through the Host functions defined here, pointer
 * texts need no device, and "SDL-" texts go to the source installed for that type. The later tests
 * check the key builders, the motor fallback of the base class, the inversion setting and the
 * source defaults. Installed sources and the base settings layer are process-wide state, so the
 * test that installs a source also removes it.
 */
#include "core/Input/InputManager.h"

#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <map>

// The test plays the host: a few key names, so that keyboard texts can parse and print.
namespace Host {
std::optional<u32> ConvertKeyStringToCode(std::string_view str) {
    if (str == "Q") return 0x51;
    if (str == "Space") return 0x20;
    // This code parses but has no name in ConvertKeyCodeToString, which gives the tests a key that
    // exists and cannot be printed.
    if (str == "Nameless") return 0x7777;
    return std::nullopt;
}
std::optional<std::string> ConvertKeyCodeToString(u32 code) {
    if (code == 0x51) return "Q";
    if (code == 0x20) return "Space";
    return std::nullopt;
}
// Null means that there is no icon; the display text then falls back to the key's name, as it does
// for Q.
const char* ConvertKeyCodeToIcon(u32 code) {
    return code == 0x20 ? "[SPACE]" : nullptr;
}
} // namespace Host

namespace {

using Type = InputBindingInfo::Type;

// A device source that knows "Fake-N/ButtonM" and records the motor calls it gets.
class FakeSource final : public InputSource {
public:
    bool initialized = true;
    std::vector<std::pair<u64, float>> motor_calls;

    bool Initialize(SettingsInterface&, Host::SettingsLock&) override { return true; }
    void UpdateSettings(SettingsInterface&, Host::SettingsLock&) override {}
    bool ReloadDevices() override { return false; }
    void Shutdown() override {}
    bool IsInitialized() override { return initialized; }
    void PollEvents() override {}
    std::optional<InputBindingKey> ParseKeyString(std::string_view device,
                                                  std::string_view binding) override {
        if (device != "SDL-0" || !binding.starts_with("Button")) return std::nullopt;
        // Reads a single digit: for "Button3", '3' - '0' gives 3.
        return MakeButtonKey(InputSourceType::SDL, 0, binding[6] - '0');
    }
    SmallString64 ConvertKeyToString(InputBindingKey key, bool display, bool) override {
        SmallString64 s;
        s.append(display ? "SDL-0 Button " : "SDL-0/Button");
        s.append(static_cast<char>('0' + key.data));
        return s;
    }
    SmallString64 ConvertKeyToDisplayString(InputBindingKey key) override {
        SmallString64 s;
        // Only button 1 has an icon. The empty result for other buttons makes the display code use
        // ConvertKeyToString instead.
        if (key.data == 1) s.append("(B1)");
        return s;
    }
    std::vector<std::pair<std::string, std::string>> EnumerateDevices() override { return {}; }
    std::vector<InputBindingKey> EnumerateMotors() override { return {}; }
    bool GetGenericBindingMapping(std::string_view, GenericInputBindingMapping*) override { return false; }
    InputLayout GetControllerLayout(u32) override { return InputLayout::Unknown; }
    // UpdateMotorStatePair is left to the base class, so a pair arrives here as single calls.
    void UpdateMotorState(InputBindingKey key, float intensity) override {
        motor_calls.emplace_back(key.bits, intensity);
    }
};

// The defaults let a refused text be written with two members; the loop leaves such a case before
// it reads the rest.
struct PointerCase {
    const char* text;
    bool parses;
    u32 index = 0;
    InputSubtype subtype = InputSubtype::Button;
    u32 data = 0;
    InputModifier modifier = InputModifier::None;
};

TEST(InputBindings, PointerTexts) {
    // The index is cut to eight bits, so 256 becomes 0, but a number one above the signed 32-bit
    // maximum, 2147483648, is refused. Named buttons share their numbers with the plain form:
    // LeftButton is Button0 and MiddleButton is 2. An axis needs exactly one sign at its end, so
    // "X", "X+-" and "Xy" all fail.
    const PointerCase cases[] = {
        {"Pointer-0/LeftButton", true, 0, InputSubtype::Button, 0, InputModifier::None},
        {"Pointer-0/Button0", true, 0, InputSubtype::Button, 0, InputModifier::None},
        {"Pointer-256/Button0", true, 0, InputSubtype::Button, 0, InputModifier::None},
        {"Pointer-1/X-", true, 1, InputSubtype::Axis, 0, InputModifier::Negate},
        {"Pointer-0/WheelY+", true, 0, InputSubtype::Axis, 3, InputModifier::None},
        {"Pointer-0/Button12", true, 0, InputSubtype::Button, 12, InputModifier::None},
        {"Pointer-2/MiddleButton", true, 2, InputSubtype::Button, 2, InputModifier::None},
        {"Pointer-1/X", false},
        {"Pointer-1/X+-", false},
        {"Pointer-1/Xy", false},
        {"Pointer-0/Wheel", false},
        {"Pointer/LeftButton", false},
        {"Pointer--1/LeftButton", false},
        {"Pointer-0/Button", false},
        {"Pointer-0/ButtonA", false},
        {"Pointer-2147483648/X+", false},
        {"Keyboard2/A", false},
        {"NoSlash", false},
    };
    for (const PointerCase& c : cases) {
        const std::optional<InputBindingKey> key = InputManager::ParseBindingKey(c.text);
        // A wrong outcome ends the test here, so the dereferences below are reached only with a
        // key.
        ASSERT_EQ(key.has_value(), c.parses) << c.text;
        if (!key) continue;
        EXPECT_EQ(key->source_type, InputSourceType::Pointer) << c.text;
        EXPECT_EQ(key->source_index, c.index) << c.text;
        EXPECT_EQ(key->source_subtype, c.subtype) << c.text;
        EXPECT_EQ(key->data, c.data) << c.text;
        EXPECT_EQ(key->modifier, c.modifier) << c.text;
    }
}

TEST(InputBindings, PointerKeysPrintBackAndForDisplay) {
    const InputBindingKey b12 = *InputManager::ParseBindingKey("Pointer-0/Button12");
    EXPECT_EQ(InputManager::BindingKeyToString(Type::Button, b12, false), "Pointer-0/Button12");
    // Display text counts buttons from 1 and stored text from 0, so Button12 is shown as Button13.
    EXPECT_EQ(InputManager::PointerKeyToString(b12, true), "Pointer-0 Button13");
    InputBindingKey full = *InputManager::ParseBindingKey("Pointer-3/Y-");
    // No parsed text in this test yields FullAxis, so it is set by hand; such a key prints with a
    // plus sign.
    full.modifier = InputModifier::FullAxis;
    EXPECT_EQ(InputManager::PointerKeyToString(full, false), "Pointer-3/Y+");
    // A binding of type Pointer names the whole device, so the axis is left out of its text.
    EXPECT_EQ(InputManager::BindingKeyToString(Type::Pointer, full, false), "Pointer-3");
}

TEST(InputBindings, ChordParts) {
    // The parts are trimmed, and the blank one between the two separators is dropped, so three
    // pieces give two parts.
    const auto parts = InputManager::SplitChordParts("  A/b &  & C/d ");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "A/b");
    EXPECT_EQ(parts[1], "C/d");
    ASSERT_EQ(InputManager::SplitChordParts(" X/y ").size(), 1u);
    EXPECT_EQ(InputManager::SplitChordParts(" X/y ")[0], "X/y");
    EXPECT_TRUE(InputManager::SplitChordParts("").empty());
}

TEST(InputBindings, DisplayForms) {
    std::string b = "Pointer-0/LeftButton & Pointer-0/X+";
    // The string is rewritten in place. With icons on, a part without an icon, here the axis,
    // keeps its text form, so both kinds can stand in one result.
    EXPECT_TRUE(InputManager::FormatBindingForDisplay(b, true));
    EXPECT_EQ(b, "\u278A + Pointer-0 X+");
    b = "Pointer-0/LeftButton & Pointer-0/X+";
    EXPECT_TRUE(InputManager::FormatBindingForDisplay(b, false));
    EXPECT_EQ(b, "Pointer-0 Left Button + Pointer-0 X+");
    // The host has no key of this name, so the text does not parse; the call returns false and
    // leaves the string as it was.
    b = "Keyboard/Unknown";
    EXPECT_FALSE(InputManager::FormatBindingForDisplay(b, false));
    EXPECT_EQ(b, "Keyboard/Unknown");
    b = "Keyboard/Space & Keyboard/Q";
    EXPECT_TRUE(InputManager::FormatBindingForDisplay(b, true));
    EXPECT_EQ(b, "[SPACE] + Keyboard Q");
}

TEST(InputBindings, KeyboardKeysAndChordsWithAnUnnamedKey) {
    const InputBindingKey q = *InputManager::ParseBindingKey("Keyboard/Q");
    const InputBindingKey nameless = *InputManager::ParseBindingKey("Keyboard/Nameless");
    const InputBindingKey chord[] = {q, nameless};
    // The count limits how much of the array is read: with 1, the nameless second key plays no
    // part.
    EXPECT_EQ(InputManager::BindingKeysToString(Type::Button, chord, 1, false), "Keyboard/Q");
    // One key that cannot be printed empties the whole text, so a chord is never stored with a
    // part missing.
    EXPECT_EQ(InputManager::BindingKeysToString(Type::Button, chord, 2, false), "");
    const InputBindingKey two[] = {q, q};
    EXPECT_EQ(InputManager::BindingKeysToString(Type::Button, two, 2, false), "Keyboard/Q & Keyboard/Q");
    // A Device binding prints only the source, so the nameless key does no harm here.
    EXPECT_EQ(InputManager::BindingKeysToString(Type::Device, chord, 2, false), "Keyboard");
}

TEST(InputBindings, DeviceSourcesParseOnlyWhenInitializedButDisplayEitherWay) {
    auto owned = std::make_unique<FakeSource>();
    // The raw pointer is taken before ownership moves to the manager and is valid until the source
    // is replaced at the end.
    FakeSource* fake = owned.get();
    InputManager::SetInputSource(InputSourceType::SDL, std::move(owned));
    EXPECT_TRUE(InputManager::ParseBindingKey("SDL-0/Button3").has_value());
    const auto with_source = InputManager::ParseBindingKeyAndSource("SDL-0/Button3");
    ASSERT_TRUE(with_source);
    EXPECT_EQ(with_source->second, fake);
    // A pointer key has no InputSource object behind it, so there is no pair to return even though
    // the text itself is valid.
    EXPECT_FALSE(InputManager::ParseBindingKeyAndSource("Pointer-0/X+"));
    EXPECT_EQ(InputManager::BindingKeyToString(Type::Device, with_source->first, false), "SDL-0");
    // From here on the source refuses to take part in parsing, yet stored bindings must still be
    // readable in the UI.
    fake->initialized = false;
    EXPECT_FALSE(InputManager::ParseBindingKey("SDL-0/Button3").has_value());
    std::string b = "SDL-0/Button1 & SDL-0/Button2";
    EXPECT_TRUE(InputManager::FormatBindingForDisplay(b, true));
    // Button 1 shows the icon text. Button 2 gets an empty icon string and falls back to
    // ConvertKeyToString in its display form.
    EXPECT_EQ(b, "(B1) + SDL-0 Button 2");
    InputManager::SetInputSource(InputSourceType::SDL, nullptr);
}

TEST(InputSourceKeys, BuildersMaskTheirFields) {
    // 0x1FF has nine bits and the index field keeps eight, which leaves 0xFF; the surplus bit must
    // not spill into a neighbouring field.
    const InputBindingKey b = InputSource::MakeButtonKey(InputSourceType::SDL, 0x1FF, 5);
    EXPECT_EQ(b.source_index, 0xFFu);
    EXPECT_EQ(b.data, 5u);
    // In 0x12 the bit 0x10 lies outside the type field, so 2 remains, which is SDL.
    EXPECT_EQ(InputSource::MakeButtonKey(static_cast<InputSourceType>(0x12), 0, 0).source_type,
              InputSourceType::SDL);
    // Hat and direction are folded into one number: hat 1 with 4 directions each, direction 3,
    // gives 1 * 4 + 3 = 7.
    const InputBindingKey h = InputSource::MakeHatKey(InputSourceType::SDL, 0, 1, 3, 4);
    EXPECT_EQ(h.source_subtype, InputSubtype::Hat);
    EXPECT_EQ(h.data, 7u);
    EXPECT_EQ(InputSource::MakeMotorKey(InputSourceType::XInput, 2, 1).source_subtype, InputSubtype::Motor);
    InputBindingKey negated = InputSource::MakeAxisKey(InputSourceType::SDL, 0, 1);
    negated.modifier = InputModifier::Negate;
    negated.invert = 1;
    // Modifier and invert are cleared, so keys bound to different directions of one axis compare
    // equal to the plain key that a device reports.
    EXPECT_EQ(negated.MaskDirection(), InputSource::MakeAxisKey(InputSourceType::SDL, 0, 1).bits);
}

TEST(InputSourceKeys, BaseMotorPairSkipsAZeroKey) {
    FakeSource fake;
    const InputBindingKey large = InputSource::MakeMotorKey(InputSourceType::SDL, 0, 0);
    // A key of all zero bits stands for an unassigned motor: its intensity of 1.0 is dropped and
    // only the large motor gets a call.
    fake.UpdateMotorStatePair(large, InputBindingKey{.bits = 0}, 0.25f, 1.0f);
    ASSERT_EQ(fake.motor_calls.size(), 1u);
    EXPECT_EQ(fake.motor_calls[0].first, large.bits);
    EXPECT_EQ(fake.motor_calls[0].second, 0.25f);
}

TEST(InputSourceKeys, InversionIgnoredFollowsTheBaseLayer) {
    // Static also because the layer is installed by pointer and stays installed after this test
    // returns.
    static MemorySettingsInterface base; // the base layer is installed once per process
    SetBaseSettingsLayer(&base);
    EXPECT_FALSE(InputSource::IsInversionIgnored());
    // The setting is looked up on each call, so the change shows without installing the layer
    // again.
    base.SetBoolValue("InputSources", "IgnoreInversion", true);
    EXPECT_TRUE(InputSource::IsInversionIgnored());
}

TEST(InputSources, NamesAndDefaults) {
    // The array order is the numeric order of InputSourceType, so renumbering the enum breaks this
    // test. The first three are on by default.
    const char* names[] = {"Keyboard", "Mouse", "SDL", "DInput", "XInput"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(InputManager::GetSourceName(static_cast<InputSourceType>(i)), names[i]);
        EXPECT_EQ(InputManager::IsSourceEnabledByDefault(static_cast<InputSourceType>(i)), i < 3);
    }
    // 5 is one past the last source and counts as off.
    EXPECT_FALSE(InputManager::IsSourceEnabledByDefault(static_cast<InputSourceType>(5)));
}

} // namespace
