// The SDL source's binding texts (read, older forms migrated, written), labels, glyphs and the automatic
// binding table of a gamepad.
#include "core/Input/SDLInputSource.h"

#include "core/Input/InputManager.h"
#include "core/Input/InputPolling.h"
#include "core/Input/InputSourceText.h"

#include "common/Host.h"
#include "common/HostSettings.h"

#include <SDL.h>
#include <algorithm>
#include <fmt/format.h>

namespace {

// Indexed by a button key's data, in SDL's gamepad button order. These are the texts saved in
// bindings: ConvertKeyToString writes them and ParseKeyString compares against them exactly, so
// renaming or moving an entry breaks or redirects bindings already stored.
constexpr const char* kButtonNames[SDLInputSource::NUM_GAMEPAD_BUTTONS] = {
    "FaceSouth", "FaceEast", "FaceWest", "FaceNorth", "Back",    "Guide",   "Start",    "LeftStick", "RightStick",
    "LeftShoulder", "RightShoulder", "DPadUp", "DPadDown", "DPadLeft", "DPadRight", "Misc1", "Paddle1", "Paddle2",
    "Paddle3", "Paddle4", "Touchpad", "Misc2", "Misc3", "Misc4", "Misc5", "Misc6"};
// Texts for people, in the same order as kButtonNames. They are the last resort of the display
// form, used when neither the type's table nor the face-button label gives a name.
constexpr const char* kButtonLabels[SDLInputSource::NUM_GAMEPAD_BUTTONS] = {
    "Face South", "Face East", "Face West", "Face North", "Back", "Guide", "Start", "Left Stick", "Right Stick",
    "Left Shoulder", "Right Shoulder", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Misc 1", "Paddle 1",
    "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad", "Misc 2", "Misc 3", "Misc 4", "Misc 5", "Misc 6"};
// The place in the array is the axis key's data, 0 to 5. Like the button names these go into saved
// bindings, always behind "+", "-" or "Full".
constexpr const char* kAxisNames[SDLInputSource::NUM_GAMEPAD_AXES] = {"LeftX", "LeftY", "RightX",
                                                                      "RightY", "LeftTrigger", "RightTrigger"};
// Four entries for six gamepad axes: the triggers, 4 and 5, get their display text from the
// gamepad type instead.
constexpr const char* kAxisLabels[4] = {"Left X", "Left Y", "Right X", "Right Y"};
// The order is part of the key: a hat key's data is the hat number times 4 plus the place in this
// array, so Hat1East is 1 * 4 + 1 = 5.
constexpr const char* kHatDirections[4] = {"North", "East", "South", "West"};
// SDL's face-button labels 1-8.
constexpr const char* kLabelNames[9] = {"", "A", "B", "X", "Y", "Cross", "Circle", "Square", "Triangle"};

// Per gamepad type 1-7: the button labels the type has (null: none).
struct TypeLabels {
    // How many leading entries of labels may be looked up; readers compare the button number with
    // it before indexing.
    u32 count;
    // Sixteen places, because the longest row reaches button 15 (Misc1), "Mute" on type 6.
    const char* labels[16];
};
// The row number is the gamepad type, so the empty row 0 must stay to keep the others in place. A
// null inside a row sends the lookup on to the general names: on type 2, button 4 has no label
// here and is shown as "Back".
constexpr TypeLabels kTypeLabels[8] = {
    {0, {}},
    {4, {"A", "B", "X", "Y"}},
    {11, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "LB", "RB"}},
    {11, {nullptr, nullptr, nullptr, nullptr, "View", "Xbox", "Menu", nullptr, nullptr, "LB", "RB"}},
    {11, {"Cross", "Circle", "Square", "Triangle", "Select", "PS", "Start", "Left Stick", "Right Stick", "L1", "R1"}},
    {11, {"Cross", "Circle", "Square", "Triangle", "Share", "PS", "Options", "Left Stick", "Right Stick", "L1", "R1"}},
    {16,
     {"Cross", "Circle", "Square", "Triangle", "Create", "PS", "Options", "Left Stick", "Right Stick", "L1", "R1",
      nullptr, nullptr, nullptr, nullptr, "Mute"}},
    {11, {"B", "A", "Y", "X", "Minus", "Home", "Plus", "Left Stick", "Right Stick", "L", "R"}},
};

// For joystick axes 6 to 15 of a pressure-reporting DualShock 3, which are key data 12 to 21. The
// order must match kPressureGlyphs and the kPressure list in GetGenericBindingMapping.
constexpr const char* kPressureLabels[10] = {
    "Cross (Pressure)",    "Circle (Pressure)",    "Square (Pressure)",   "Triangle (Pressure)",
    "L1 (Pressure)",       "R1 (Pressure)",        "D-Pad Up (Pressure)", "D-Pad Down (Pressure)",
    "D-Pad Left (Pressure)", "D-Pad Right (Pressure)"};

// Glyph code points (0: none).
constexpr char32_t kGenericGlyphs[15] = {0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA,
                                         0x21BB, 0x2198, 0x2199, 0x219F, 0x21A1, 0x219E, 0x21A0};
// Same scheme as TypeLabels, with 0 in place of null for a button that has no glyph of its own.
// Twenty-one places reach button 20, the touchpad.
struct TypeGlyphs {
    u32 count;
    char32_t glyphs[21];
};
// Rows go by gamepad type. The first four glyphs of each filled row agree with kLabelGlyphs for
// the labels that type carries, so type 7 starts with the glyphs of B, A, Y, X; change both tables
// together.
constexpr TypeGlyphs kTypeGlyphs[8] = {
    {0, {}},
    {4, {0x21D3, 0x21D2, 0x21D0, 0x21D1}},
    {15, {0x21D3, 0x21D2, 0x21D0, 0x21D1, 0x21FF, 0xE001, 0x2201, 0, 0, 0, 0, 0x227B, 0x227D, 0x227A, 0x227C}},
    {15, {0x21D3, 0x21D2, 0x21D0, 0x21D1, 0, 0xE001, 0, 0, 0, 0, 0, 0x227B, 0x227D, 0x227A, 0x227C}},
    {15,
     {0x21E3, 0x21E2, 0x21E0, 0x21E1, 0x21F7, 0xE000, 0x21F8, 0x21BA, 0x21BB, 0x21B0, 0x21B1, 0x219F, 0x21A1, 0x219E,
      0x21A0}},
    {21, {0x21E3, 0x21E2, 0x21E0, 0x21E1, 0x21E6, 0xE000, 0x21E8, 0x21BA, 0x21BB, 0x21B0, 0x21B1, 0x219F, 0x21A1,
          0x219E, 0x21A0, 0, 0, 0, 0, 0, 0x21E7}},
    {21, {0x21E3, 0x21E2, 0x21E0, 0x21E1, 0x2206, 0xE000, 0x2208, 0x21BA, 0x21BB, 0x21B0, 0x21B1, 0x219F, 0x21A1,
          0x219E, 0x21A0, 0, 0, 0, 0, 0, 0x2207}},
    {15,
     {0x21D2, 0x21D3, 0x21D1, 0x21D0, 0x21FD, 0x21F9, 0x21FE, 0x21BA, 0x21BB, 0x219C, 0x219D, 0x2200, 0x2202, 0x21FF,
      0x2201}},
};
// Indexed by face-button label, as kLabelNames is, and not by button number.
constexpr char32_t kLabelGlyphs[9] = {0, 0x21D3, 0x21D2, 0x21D0, 0x21D1, 0x21E3, 0x21E2, 0x21E0, 0x21E1};
// First index the stick axis 0 to 3, second the direction: 0 negative, 1 positive.
constexpr char32_t kStickGlyphs[4][2] = {{0x21BC, 0x21C0}, {0x21BE, 0x21C2}, {0x21BD, 0x21C1}, {0x21BF, 0x21C3}};
// The same code points as the type 4 row has for these buttons; the display text puts a "P" before
// them so that a pressure axis can be told from the plain button.
constexpr char32_t kPressureGlyphs[10] = {0x21E3, 0x21E2, 0x21E0, 0x21E1, 0x21B0,
                                          0x21B1, 0x219F, 0x21A1, 0x219E, 0x21A0};

// One flag for the whole process, not per source object, so reading many old bindings, or reading
// them again, raises a single notice.
bool s_migration_notice_shown = false;

using InputSourceText::ParseUnsigned;
using InputSourceText::Small;
using InputSourceText::Utf8;

} // namespace

// Called from ParseKeyString with m_devices_mutex held. That mutex is not recursive, so nothing
// reached synchronously from here may call a method that locks it.
void SDLInputSource::show_migration_notice() {
    if (s_migration_notice_shown) return;
    s_migration_notice_shown = true;
    const std::string message =
        std::string(Host::TranslateCStr("SDLInputSource", "Your controller bindings were converted to the current format.")) +
        "\n" +
        Host::TranslateCStr("SDLInputSource", "Your controller does not use the standard layout and may need rebinding.") +
        "\n" + Host::TranslateCStr("SDLInputSource", "Please check your controller settings.");
    Host::ReportInfoAsync(Host::TranslateCStr("SDLInputSource", "Controller bindings updated"), message);
    // The layout setting is written by the CPU thread, and just when the key is absent, so a value
    // the user already has is kept.
    Host::RunOnCPUThread(
        [] {
            if (!Host::ContainsBaseSettingValue("UI", "SDL2NintendoLayout"))
                Host::SetBaseStringSettingValue("UI", "SDL2NintendoLayout", "auto");
        },
        false);
}

// Tries the forms in a fixed order: old face-button letters, old numbered forms, motors and
// haptic, signed or full axes, hats, joystick buttons, then gamepad button names. Keys from an old
// form carry migrate = 1. The device needs to be connected for the four letters alone; all other
// forms are resolved from the text.
std::optional<InputBindingKey> SDLInputSource::ParseKeyString(std::string_view device, std::string_view binding) {
    const std::optional<u32> index = InputSourceText::ParseDeviceIndex(device, "SDL-");
    // Rejecting an empty binding here is what allows binding[0] to be read further down without a
    // size check.
    if (!index || binding.empty()) return std::nullopt;
    const u32 player = *index;

    // Old face-button names: the button that carries that label, once the gamepad is there.
    if (binding == "A" || binding == "B" || binding == "X" || binding == "Y") {
        // n is both the button used when no label matches and, plus one, the label number sought
        // (1 A, 2 B, 3 X, 4 Y).
        const u32 n = binding == "A" ? 0 : binding == "B" ? 1 : binding == "X" ? 2 : 3;
        std::lock_guard<std::mutex> lock(m_devices_mutex);
        const DeviceRecord* d = FindByPlayer(static_cast<s32>(player));
        if (d && d->gamepad) {
            u32 t = n;
            // Looks for the position that carries the letter. On a Switch Pro, labelled B, A, Y,
            // X, the text "A" has n = 0 and label 1, found at b = 1, so the key becomes FaceEast.
            // PlayStation labels are 5 to 8 and match no letter, so t stays n and "A" means
            // FaceSouth.
            for (u32 b = 0; b < 4; ++b) {
                if (ButtonLabel(d, b) == n + 1) {
                    t = b;
                    break;
                }
            }
            // A moved button means the pad departs from the A, B, X, Y order, which is what the
            // notice tells the user.
            if (t != n) show_migration_notice();
            InputBindingKey key = MakeButtonKey(InputSourceType::SDL, player, static_cast<s32>(t));
            key.migrate = 1;
            return key;
        }
        // Without an open gamepad the letter has no known position, so the player is noted, once
        // however many bindings wait, and no key is returned. The bindings are read again when
        // such a gamepad opens. A plain joystick under this player id also ends up here.
        if (std::find(m_pending_migrations.begin(), m_pending_migrations.end(), static_cast<s32>(player)) ==
            m_pending_migrations.end())
            m_pending_migrations.push_back(static_cast<s32>(player));
        return std::nullopt;
    }

    // Older forms: "FullAxisN", "ButtonN", "+AxisN", "-AxisN".
    const bool signed_axis = binding.size() >= 5 && (binding[0] == '+' || binding[0] == '-') && binding.substr(1, 4) == "Axis";
    // A bare "+Axis" or "-Axis" has no number to read; it goes through this branch unmatched and
    // is refused by the signed-axis code below.
    if (!signed_axis || binding.size() == 5) {
        if (binding.starts_with("FullAxis")) {
            size_t used = 0;
            if (const auto n = ParseUnsigned(binding.substr(8), &used)) {
                // Old axis numbers already count the six gamepad axes, so no offset is added:
                // "FullAxis7" gives data 7, which is written back as "FullJoyAxis1".
                InputBindingKey key = MakeAxisKey(InputSourceType::SDL, player, static_cast<s32>(*n));
                key.modifier = InputModifier::FullAxis;
                key.migrate = 1;
                key.invert = binding.substr(8 + used) == "~";
                return key;
            }
        } else if (binding.starts_with("Button")) {
            if (const auto n = ParseUnsigned(binding.substr(6))) {
                // Joystick buttons used to follow 21 gamepad buttons and now follow 26, hence the
                // 5: "Button21" becomes data 26, written back as "JoyButton0".
                InputBindingKey key = MakeButtonKey(InputSourceType::SDL, player, static_cast<s32>(*n + 5));
                key.migrate = 1;
                return key;
            }
        }
    } else {
        size_t used = 0;
        if (const auto n = ParseUnsigned(binding.substr(5), &used)) {
            // The number is again taken as it stands: "-Axis1" is data 1 and is written back as
            // "-LeftY", while "+Axis6" is "+JoyAxis0".
            InputBindingKey key = MakeAxisKey(InputSourceType::SDL, player, static_cast<s32>(*n));
            key.modifier = binding[0] == '-' ? InputModifier::Negate : InputModifier::None;
            key.migrate = 1;
            key.invert = binding.substr(5 + used) == "~";
            return key;
        }
    }

    if (binding.size() > 4 && binding.ends_with("Motor")) {
        if (binding == "LargeMotor") return MakeMotorKey(InputSourceType::SDL, player, 0);
        if (binding == "SmallMotor") return MakeMotorKey(InputSourceType::SDL, player, 1);
        return std::nullopt;
    }
    if (binding.ends_with("Haptic")) {
        // Haptic has no maker of its own: a motor key with data 0 is built and its subtype
        // replaced.
        InputBindingKey key = MakeMotorKey(InputSourceType::SDL, player, 0);
        key.source_subtype = InputSubtype::Haptic;
        return key;
    }
    if (binding[0] == '+' || binding[0] == '-' || binding.starts_with("Full")) {
        const bool full = binding.starts_with("Full");
        const InputModifier modifier = full ? InputModifier::FullAxis
                                            : binding[0] == '-' ? InputModifier::Negate : InputModifier::None;
        const std::string_view rest = binding.substr(full ? 4 : 1);
        if (rest.starts_with("JoyAxis")) {
            size_t used = 0;
            const auto n = ParseUnsigned(rest.substr(7), &used);
            // The bound keeps n plus the offset within a signed 32-bit number, the type the key
            // maker is given.
            if (!n || *n > 0x7FFFFFFFu - FIRST_JOYSTICK_AXIS) return std::nullopt;
            InputBindingKey key = MakeAxisKey(InputSourceType::SDL, player, static_cast<s32>(*n + FIRST_JOYSTICK_AXIS));
            key.modifier = modifier;
            key.invert = rest.substr(7 + used) == "~";
            return key;
        }
        // Gamepad axis names must match to the last character, so they take no "~" ending;
        // inversion is read for joystick axes.
        for (u32 a = 0; a < NUM_GAMEPAD_AXES; ++a) {
            if (rest == kAxisNames[a]) {
                InputBindingKey key = MakeAxisKey(InputSourceType::SDL, player, static_cast<s32>(a));
                key.modifier = modifier;
                return key;
            }
        }
        return std::nullopt;
    }
    if (binding.starts_with("Hat")) {
        size_t used = 0;
        const auto n = ParseUnsigned(binding.substr(3), &used);
        // The largest n allowed gives 0x3FFFFFFF * 4 + 3 = 0xFFFFFFFF, which still fits the key's
        // 32 bits.
        if (!n || *n > 0x3FFFFFFFu) return std::nullopt;
        const std::string_view direction = binding.substr(3 + used);
        for (u8 d = 0; d < 4; ++d)
            if (direction == kHatDirections[d])
                return MakeHatKey(InputSourceType::SDL, player, static_cast<s32>(*n), d, 4);
        return std::nullopt;
    }
    if (binding.starts_with("JoyButton")) {
        if (const auto n = ParseUnsigned(binding.substr(9)); n && *n <= 0x7FFFFFFFu - FIRST_JOYSTICK_BUTTON)
            return MakeButtonKey(InputSourceType::SDL, player, static_cast<s32>(*n + FIRST_JOYSTICK_BUTTON));
    }
    for (u32 b = 0; b < NUM_GAMEPAD_BUTTONS; ++b)
        if (binding == kButtonNames[b]) return MakeButtonKey(InputSourceType::SDL, player, static_cast<s32>(b));
    return std::nullopt;
}

// With display false the result is the text to be saved, and it depends on the key alone, so it is
// the same with or without the controller. With display true it is a label that follows the
// connected gamepad's type and that ParseKeyString is not meant to read. An empty string means the
// key has no text.
SmallString64 SDLInputSource::ConvertKeyToString(InputBindingKey key, bool display, bool migrating) {
    if (key.source_type != InputSourceType::SDL) return {};
    const u32 index = key.source_index;
    const char* sign = key.modifier == InputModifier::Negate ? "-" : key.modifier == InputModifier::FullAxis ? "Full" : "+";
    if (!display) {
        switch (key.source_subtype) {
        case InputSubtype::Button:
            return Small(key.data < NUM_GAMEPAD_BUTTONS ? fmt::format("SDL-{}/{}", index, kButtonNames[key.data])
                                                       : fmt::format("SDL-{}/JoyButton{}", index, key.data - FIRST_JOYSTICK_BUTTON));
        case InputSubtype::Axis: {
            if (key.data < NUM_GAMEPAD_AXES) return Small(fmt::format("SDL-{}/{}{}", index, sign, kAxisNames[key.data]));
            // While migrating, the "~" is written even if inversion is being ignored; otherwise
            // rewriting an old binding would lose its inversion for good.
            const bool tilde = key.invert && (migrating || !IsInversionIgnored());
            return Small(fmt::format("SDL-{}/{}JoyAxis{}{}", index, sign, key.data - FIRST_JOYSTICK_AXIS, tilde ? "~" : ""));
        }
        case InputSubtype::Hat: return Small(fmt::format("SDL-{}/Hat{}{}", index, key.data / 4, kHatDirections[key.data % 4]));
        case InputSubtype::Motor: return Small(fmt::format("SDL-{}/{}Motor", index, key.data == 0 ? "Large" : "Small"));
        case InputSubtype::Haptic: return Small(fmt::format("SDL-{}/Haptic", index));
        default: return {};
        }
    }

    // Display numbers count from 1 and saved ones from 0: data 5 is "Hat1East" in the settings and
    // "Hat 2 East" on screen.
    if (key.source_subtype == InputSubtype::Hat)
        return Small(fmt::format("SDL-{} Hat {} {}", index, key.data / 4 + 1, kHatDirections[key.data % 4]));
    if (key.source_subtype == InputSubtype::Motor)
        return Small(fmt::format("SDL-{} {} Motor", index, key.data == 0 ? "Large" : "Small"));
    if (key.source_subtype == InputSubtype::Haptic) return Small(fmt::format("SDL-{} Haptic", index));

    // Held to the end of the method because d points at a device record that opening or closing a
    // controller can move or remove.
    std::lock_guard<std::mutex> lock(m_devices_mutex);
    const DeviceRecord* d = FindByPlayer(static_cast<s32>(index));
    // d is null when no device has this player id, and it is still passed to GamepadType,
    // ButtonLabel and IsPressureDualShock3, so those must accept null.
    const u32 type = GamepadType(d);
    if (key.source_subtype == InputSubtype::Button) {
        // The range test on type comes first because it is also the row index; then count, then
        // the null test.
        if (type >= 1 && type <= 7 && key.data < kTypeLabels[type].count && kTypeLabels[type].labels[key.data])
            return Small(fmt::format("SDL-{} {}", index, kTypeLabels[type].labels[key.data]));
        if (key.data < 4) {
            const u32 label = ButtonLabel(d, key.data);
            if (label >= 1 && label <= 8) return Small(fmt::format("SDL-{} {}", index, kLabelNames[label]));
        }
        // 25 is FIRST_JOYSTICK_BUTTON less one: data 26, saved as "JoyButton0", is shown as
        // "Button 1".
        if (key.data >= FIRST_JOYSTICK_BUTTON) return Small(fmt::format("SDL-{} Button {}", index, key.data - 25));
        return key.data < NUM_GAMEPAD_BUTTONS ? Small(fmt::format("SDL-{} {}", index, kButtonLabels[key.data])) : SmallString64{};
    }
    if (key.source_subtype == InputSubtype::Axis) {
        const char* display_sign = key.modifier == InputModifier::Negate ? "-" : key.modifier == InputModifier::FullAxis ? "Full " : "+";
        if (key.data < 4) return Small(fmt::format("SDL-{} {}{}", index, display_sign, kAxisLabels[key.data]));
        if (key.data < NUM_GAMEPAD_AXES) {
            // Types 4 to 6 are the PlayStation pads. A trigger is shown without its sign, so
            // "+LeftTrigger" and "FullLeftTrigger" read alike.
            const bool ps = type >= 4 && type <= 6;
            const char* label = key.data == 4 ? (ps ? "L2" : "Left Trigger") : (ps ? "R2" : "Right Trigger");
            return Small(fmt::format("SDL-{} {}", index, label));
        }
        // An inverted pressure axis, or half of one, does not behave as the button's pressure, so
        // it keeps the numbered axis text below.
        if (IsPressureDualShock3(d) && key.modifier == InputModifier::FullAxis && !key.invert && key.data >= 12 && key.data <= 21)
            return Small(fmt::format("SDL-{} {}", index, kPressureLabels[key.data - 12]));
        return Small(fmt::format("SDL-{} {}Axis {}{}", index, display_sign, key.data - 5, key.invert ? "~" : ""));
    }
    return {};
}

// The glyph form of a key. Empty for whatever has no glyph: hats, motors, haptic, joystick
// buttons, and full axes other than DualShock 3 pressure.
SmallString64 SDLInputSource::ConvertKeyToDisplayString(InputBindingKey key) {
    if (key.source_type != InputSourceType::SDL) return {};
    const u32 index = key.source_index;
    std::lock_guard<std::mutex> lock(m_devices_mutex);
    const DeviceRecord* d = FindByPlayer(static_cast<s32>(index));
    u32 type = GamepadType(d);
    const InputManager::GlyphStyle style = InputManager::GetGlyphStyle();
    // A style chosen by the user replaces the detected type with a representative one, so the
    // tables below serve both cases. Type 0 matches no row and leads to the generic glyphs; any
    // other style keeps what the device reported.
    switch (style) {
    case InputManager::GlyphStyle::Xbox: type = 3; break;
    case InputManager::GlyphStyle::Playstation: type = 6; break;
    case InputManager::GlyphStyle::Nintendo: type = 7; break;
    case InputManager::GlyphStyle::Generic: type = 0; break;
    default: break;
    }
    const auto glyph = [index](char32_t g) { return Small(fmt::format("SDL-{}  {}", index, Utf8(g))); };
    if (key.source_subtype == InputSubtype::Button) {
        if (type >= 1 && type <= 7 && key.data < kTypeGlyphs[type].count && kTypeGlyphs[type].glyphs[key.data])
            return glyph(kTypeGlyphs[type].glyphs[key.data]);
        // Every filled row has glyphs for the four face buttons, so this is reached without a
        // known type. The label is forced to 0 under the generic style, or a connected pad's own
        // letters would come through.
        if (key.data < 4) {
            const u32 label = style != InputManager::GlyphStyle::Generic ? ButtonLabel(d, key.data) : 0;
            return glyph(label >= 1 && label <= 8 ? kLabelGlyphs[label] : kGenericGlyphs[key.data]);
        }
        if (key.data < 15) return glyph(kGenericGlyphs[key.data]);
        return {};
    }
    if (key.source_subtype != InputSubtype::Axis) return {};
    // Full axes must be settled before the stick lookup, which knows two directions and would draw
    // a full axis as its positive half.
    if (key.modifier == InputModifier::FullAxis) {
        if (IsPressureDualShock3(d) && !key.invert && key.data >= 12 && key.data <= 21)
            return Small(fmt::format("SDL-{} P{}", index, Utf8(kPressureGlyphs[key.data - 12])));
        return {};
    }
    if (key.data < 4) return glyph(kStickGlyphs[key.data][key.modifier == InputModifier::Negate ? 0 : 1]);
    if (key.data < NUM_GAMEPAD_AXES) {
        const bool left = key.data == 4;
        char32_t g;
        if (type >= 4 && type <= 6)
            g = left ? 0x21B2 : 0x21B3;
        else if (type == 7)
            g = left ? 0x219A : 0x219B;
        else
            g = left ? 0x21DC : 0x21DD;
        return glyph(g);
    }
    return {};
}

// Appends the automatic bindings for an open gamepad, as texts that ParseKeyString reads back. On
// false, for a bad name, an absent device or a plain joystick, nothing has been added to mapping.
bool SDLInputSource::GetGenericBindingMapping(std::string_view device, GenericInputBindingMapping* mapping) {
    const std::optional<u32> index = InputSourceText::ParseDeviceIndex(device, "SDL-");
    if (!index) return false;
    const DeviceRecord* d = FindByPlayer(static_cast<s32>(*index));
    if (!d || !d->gamepad) return false;
    const s32 player = d->player_id;
    for (u32 a = 0; a < NUM_GAMEPAD_AXES; ++a) {
        const auto [negative, positive] = AxisGenerics(a);
        // A direction with no generic input comes back as Unknown and is left out, so an axis may
        // add two entries, one or none.
        if (negative != GenericInputBinding::Unknown) mapping->emplace_back(negative, fmt::format("SDL-{}/-{}", player, kAxisNames[a]));
        if (positive != GenericInputBinding::Unknown) mapping->emplace_back(positive, fmt::format("SDL-{}/+{}", player, kAxisNames[a]));
    }
    using G = GenericInputBinding;
    if (IsPressureDualShock3(d)) {
        static constexpr G kPressure[10] = {G::Cross, G::Circle, G::Square, G::Triangle, G::L1,
                                            G::R1,    G::DPadUp, G::DPadDown, G::DPadLeft, G::DPadRight};
        // Joystick axis i + 6 is key data i + 12, the range the display code names: for i = 0,
        // "FullJoyAxis6" parses to data 12, shown as "Cross (Pressure)".
        for (u32 i = 0; i < 10; ++i) mapping->emplace_back(kPressure[i], fmt::format("SDL-{}/FullJoyAxis{}", player, i + 6));
        // Buttons 4 to 8 are the ones without a pressure axis in the list above; adding the rest
        // here would bind the same generic inputs twice.
        for (u32 b : {4u, 5u, 6u, 7u, 8u}) mapping->emplace_back(ButtonGeneric(b), fmt::format("SDL-{}/{}", player, kButtonNames[b]));
    } else {
        for (u32 b = 0; b < 15; ++b) mapping->emplace_back(ButtonGeneric(b), fmt::format("SDL-{}/{}", player, kButtonNames[b]));
    }
    // Two separate motors can be named when the gamepad rumbles itself or a haptic effect exists
    // (-1 means none). Otherwise both generic motors share the single Haptic binding.
    if (d->gamepad_rumble || d->haptic_effect >= 0) {
        mapping->emplace_back(G::SmallMotor, fmt::format("SDL-{}/SmallMotor", player));
        mapping->emplace_back(G::LargeMotor, fmt::format("SDL-{}/LargeMotor", player));
    } else {
        mapping->emplace_back(G::SmallMotor, fmt::format("SDL-{}/Haptic", player));
        mapping->emplace_back(G::LargeMotor, fmt::format("SDL-{}/Haptic", player));
    }
    return true;
}
