/*
 * Translates between binding text and input keys, and holds the device sources that do this for
 * controllers. A binding string is split at "&" into parts and each part at its first slash into
 * source and input name; keyboard and pointer names are resolved here or by the host, and the rest
 * is offered to the sources in a fixed order. The opposite path writes keys back as text to be
 * stored, or as names and icons to be shown. The source objects sit in one static array, so
 * SetInputSource must have run before controller names can be resolved.
 */
#include "core/Input/InputManager.h"

#include "common/Console.h"
#include "common/StringUtil.h"

#include <cctype>
#include <fmt/format.h>

#include <atomic>

namespace InputManager {

namespace {

// Indexed by InputSourceType, as is the table of defaults, so both must follow the enumeration's
// order. The pointer is called "Mouse" here, while its binding strings start with "Pointer-".
constexpr const char* kSourceNames[] = {"Keyboard", "Mouse", "SDL", "DInput", "XInput"};
constexpr bool kSourceDefaults[] = {true, true, true, false, false};
// The order in which sources are asked; the first that accepts a name wins.
constexpr InputSourceType kDeviceSources[] = {InputSourceType::SDL, InputSourceType::DInput,
                                              InputSourceType::XInput};

std::array<std::unique_ptr<InputSource>, static_cast<size_t>(InputSourceType::Count)>& sources() {
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialization.
    static std::array<std::unique_ptr<InputSource>, static_cast<size_t>(InputSourceType::Count)> s;
    return s;
}

std::string_view trim(std::string_view s) {
    // The cast matters: isspace is undefined for negative values, which a plain char of UTF-8 text
    // can have.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// An optional "-", at least one digit, fitting a non-negative signed 32-bit value; the rest is ignored.
std::optional<u32> read_number(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    const size_t first = i;
    s64 value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i] - '0');
        // Stops long before the s64 could overflow. 2147483648 still passes here and is refused by
        // the range test at the end.
        if (value > 0x80000000ll) return std::nullopt;
        ++i;
    }
    if (i == first) return std::nullopt;
    if (negative) value = -value;
    // "-0" is accepted as 0 and "-5" is refused; "12abc" gives 12.
    if (value < 0 || value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<u32>(value);
}

void malformed(std::string_view part) {
    LogWarning("Malformed binding: '%.*s'", static_cast<int>(part.size()), part.data());
}

bool split_part(std::string_view part, std::string_view* source, std::string_view* sub) {
    // "Pointer-0/X+" becomes "Pointer-0" and "X+". Later slashes stay in the input name, and that
    // name may be empty, so callers have to cope with an empty one.
    const size_t slash = part.find('/');
    if (part.empty() || slash == std::string_view::npos) {
        malformed(part);
        return false;
    }
    *source = part.substr(0, slash);
    *sub = part.substr(slash + 1);
    return true;
}

std::optional<std::pair<InputBindingKey, InputSource*>>
parse_with_sources(std::string_view source, std::string_view sub, bool need_initialized) {
    for (InputSourceType type : kDeviceSources) {
        InputSource* s = GetInputSource(type);
        // Display code passes false for need_initialized, so that a source that exists but is not
        // running can still name its keys.
        if (!s || (need_initialized && !s->IsInitialized())) continue;
        // The pointer handed back is not owning; it lasts until SetInputSource replaces that
        // source.
        if (auto key = s->ParseKeyString(source, sub)) return std::make_pair(*key, s);
    }
    return std::nullopt;
}

bool is_device_source(InputSourceType type) {
    return type == InputSourceType::SDL || type == InputSourceType::DInput || type == InputSourceType::XInput;
}

std::atomic<u8> g_glyph_style_override{0};

} // namespace

// Relaxed order is enough, because the value stands alone and no other data is published through
// it.
u8 GetGlyphStyleOverride() { return g_glyph_style_override.load(std::memory_order_relaxed); }
void SetGlyphStyleOverride(u8 style) { g_glyph_style_override.store(style, std::memory_order_relaxed); }

const char* GetSourceName(InputSourceType type) {
    const u32 t = static_cast<u32>(type);
    // An out-of-range type, Count included, yields an empty string and never null.
    return t < std::size(kSourceNames) ? kSourceNames[t] : "";
}

bool IsSourceEnabledByDefault(InputSourceType type) {
    const u32 t = static_cast<u32>(type);
    return t < std::size(kSourceDefaults) && kSourceDefaults[t];
}

InputSource* GetInputSource(InputSourceType type) {
    const u32 t = static_cast<u32>(type);
    // Null for an empty slot as well as for a type out of range, so callers have to test the
    // result.
    return t < sources().size() ? sources()[t].get() : nullptr;
}

void SetInputSource(InputSourceType type, std::unique_ptr<InputSource> source) {
    const u32 t = static_cast<u32>(type);
    // Keyboard and pointer are refused, which keeps their slots null; an object passed in for them
    // is destroyed on return.
    if (t < sources().size() && is_device_source(type)) sources()[t] = std::move(source);
}

GenericInputBindingMapping GetGenericBindingMapping(std::string_view device) {
    GenericInputBindingMapping mapping;
    if (device == "Keyboard") {
        using G = GenericInputBinding;
        // The texts have the same source/name form that ParseBindingKey splits. System and the
        // motors have no entry.
        static constexpr std::pair<G, const char*> kKeyboard[] = {
            {G::DPadUp, "Keyboard/Up"},
            {G::DPadRight, "Keyboard/Right"},
            {G::DPadDown, "Keyboard/Down"},
            {G::DPadLeft, "Keyboard/Left"},
            {G::LeftStickUp, "Keyboard/W"},
            {G::LeftStickRight, "Keyboard/D"},
            {G::LeftStickDown, "Keyboard/S"},
            {G::LeftStickLeft, "Keyboard/A"},
            {G::RightStickUp, "Keyboard/T"},
            {G::RightStickRight, "Keyboard/H"},
            {G::RightStickDown, "Keyboard/G"},
            {G::RightStickLeft, "Keyboard/F"},
            {G::Start, "Keyboard/Return"},
            {G::Select, "Keyboard/Backspace"},
            {G::Triangle, "Keyboard/I"},
            {G::Circle, "Keyboard/L"},
            {G::Cross, "Keyboard/K"},
            {G::Square, "Keyboard/J"},
            {G::L1, "Keyboard/Q"},
            {G::L2, "Keyboard/1"},
            {G::L3, "Keyboard/2"},
            {G::R1, "Keyboard/E"},
            {G::R2, "Keyboard/3"},
            {G::R3, "Keyboard/4"},
        };
        for (const auto& [generic, text] : kKeyboard)
            mapping.emplace_back(generic, text);
        return mapping;
    }
    for (InputSourceType type : kDeviceSources) {
        InputSource* s = GetInputSource(type);
        // The first source that reports success ends the search.
        if (s && s->IsInitialized() && s->GetGenericBindingMapping(device, &mapping)) break;
    }
    return mapping;
}

std::vector<std::pair<std::string, std::string>> EnumerateDevices() {
    std::vector<std::pair<std::string, std::string>> devices = {{"Keyboard", "Keyboard"}, {"Mouse", "Mouse"}};
    for (InputSourceType type : kDeviceSources) {
        InputSource* s = GetInputSource(type);
        if (!s || !s->IsInitialized()) continue;
        for (auto& device : s->EnumerateDevices()) devices.push_back(std::move(device));
    }
    return devices;
}

// The parts are views into the argument, so its text must outlive them. Blanks around a part are
// dropped and empty parts skipped: "A & & B" gives "A" and "B".
std::vector<std::string_view> SplitChordParts(std::string_view binding) {
    std::vector<std::string_view> parts;
    while (!binding.empty()) {
        const size_t amp = binding.find('&');
        const std::string_view piece = trim(binding.substr(0, amp));
        if (!piece.empty()) parts.push_back(piece);
        // Must come before the prefix is removed: npos + 1 wraps to 0, nothing would be removed
        // and the loop would never end.
        if (amp == std::string_view::npos) break;
        binding.remove_prefix(amp + 1);
    }
    return parts;
}

std::optional<InputBindingKey> ParseBindingKey(std::string_view part) {
    std::string_view source, sub;
    if (!split_part(part, &source, &sub)) return std::nullopt;
    if (source.starts_with("Keyboard")) {
        // A longer source name such as "Keyboard-1" is refused here and not passed on to the
        // device sources.
        if (source.size() != 8) return std::nullopt;
        const std::optional<u32> code = Host::ConvertKeyStringToCode(sub);
        if (!code) return std::nullopt;
        return MakeInputBindingKey(InputSourceType::Keyboard, 0, InputSubtype::Button, *code);
    }
    if (source.starts_with("Pointer")) return ParsePointerBindingKey(source, sub);
    if (auto found = parse_with_sources(source, sub, true)) return found->first;
    return std::nullopt;
}

std::optional<std::pair<InputBindingKey, InputSource*>> ParseBindingKeyAndSource(std::string_view part) {
    std::string_view source, sub;
    if (!split_part(part, &source, &sub)) return std::nullopt;
    // Keyboard and pointer names are not resolved here, since those have no source object to
    // return.
    return parse_with_sources(source, sub, true);
}

std::optional<InputBindingKey> ParsePointerBindingKey(std::string_view source, std::string_view sub) {
    if (!source.starts_with("Pointer-")) return std::nullopt;
    // Skips the eight characters of "Pointer-".
    const std::optional<u32> index = read_number(source.substr(8));
    if (!index || sub.empty()) return std::nullopt;
    const u32 pointer = *index & 0xFF;
    // "Button" with no number also enters this branch and fails in read_number, which wants at
    // least one digit.
    if (sub.size() > 5 && sub.starts_with("Button")) {
        const std::optional<u32> button = read_number(sub.substr(6));
        if (!button) return std::nullopt;
        return MakeInputBindingKey(InputSourceType::Pointer, pointer, InputSubtype::Button, *button);
    }
    std::optional<u32> axis;
    size_t name_length = 1;
    // From the first letter on the name is committed to being an axis: "X" without a sign fails in
    // the length test below and is not tried as a button.
    if (sub[0] == 'X')
        axis = 0;
    else if (sub[0] == 'Y')
        axis = 1;
    else if (sub.size() >= 6 && sub.starts_with("WheelX"))
        axis = 2, name_length = 6;
    else if (sub.size() >= 6 && sub.starts_with("WheelY"))
        axis = 3, name_length = 6;
    if (axis) {
        // Exactly one character, the sign, must follow the name: "X+" has length 2 and "WheelX-"
        // has 7.
        if (sub.size() != name_length + 1 || (sub.back() != '+' && sub.back() != '-')) return std::nullopt;
        InputBindingKey key =
            MakeInputBindingKey(InputSourceType::Pointer, pointer, InputSubtype::Axis, *axis);
        // The sign lives only in the modifier, so both directions share one table entry and
        // dispatch tells them apart per binding.
        key.modifier = sub.back() == '-' ? InputModifier::Negate : InputModifier::None;
        return key;
    }
    constexpr std::string_view kButtons[] = {"LeftButton", "RightButton", "MiddleButton"};
    // The position is the button number, so "RightButton" and "Button1" give the same key.
    for (u32 i = 0; i < std::size(kButtons); ++i)
        if (sub == kButtons[i])
            return MakeInputBindingKey(InputSourceType::Pointer, pointer, InputSubtype::Button, i);
    return std::nullopt;
}

std::string KeyboardKeyToString(InputBindingKey key, bool display) {
    if (key.source_type != InputSourceType::Keyboard) return {};
    const std::optional<std::string> name = Host::ConvertKeyCodeToString(key.data);
    // An empty result means that the key has no name; BindingKeysToString relies on this.
    if (!name || name->empty()) return {};
    // The format is picked at run time, so it has to be wrapped for fmt, which otherwise wants a
    // constant it can check while compiling.
    return fmt::format(fmt::runtime(display ? "Keyboard {}" : "Keyboard/{}"), *name);
}

std::string PointerKeyToString(InputBindingKey key, bool display) {
    if (key.source_type != InputSourceType::Pointer) return {};
    const u32 index = key.source_index;
    if (key.source_subtype == InputSubtype::Button) {
        constexpr const char* kNames[] = {"LeftButton", "RightButton", "MiddleButton"};
        constexpr const char* kDisplay[] = {"Left Button", "Right Button", "Middle Button"};
        if (key.data < 3)
            return fmt::format(fmt::runtime(display ? "Pointer-{} {}" : "Pointer-{}/{}"), index,
                               (display ? kDisplay : kNames)[key.data]);
        // The shown number counts from 1 and the stored one from 0: data 3 reads "Button4" on
        // screen and "Button3" in the text that the parser takes back. Widening first keeps the
        // largest u32 from wrapping to 0.
        return display ? fmt::format("Pointer-{} Button{}", index, static_cast<u64>(key.data) + 1)
                       : fmt::format("Pointer-{}/Button{}", index, key.data);
    }
    // The limit protects the name arrays, which have four entries each.
    if (key.source_subtype == InputSubtype::Axis && key.data < 4) {
        constexpr const char* kNames[] = {"X", "Y", "WheelX", "WheelY"};
        constexpr const char* kDisplay[] = {"X", "Y", "Wheel X", "Wheel Y"};
        const char direction = key.modifier == InputModifier::Negate ? '-' : '+';
        return fmt::format(fmt::runtime(display ? "Pointer-{} {}{:c}" : "Pointer-{}/{}{:c}"), index,
                           (display ? kDisplay : kNames)[key.data], direction);
    }
    return {};
}

std::string BindingKeyToString(InputBindingInfo::Type kind, InputBindingKey key, bool migrate) {
    // These kinds bind a whole device, so only the part before the slash is returned: a pointer
    // key with index 1 gives "Pointer-1" whichever input it names.
    if (kind == InputBindingInfo::Type::Pointer || kind == InputBindingInfo::Type::Device) {
        if (key.source_type == InputSourceType::Pointer)
            return fmt::format("Pointer-{}", static_cast<u32>(key.source_index));
        if (key.source_type == InputSourceType::Keyboard) return "Keyboard";
        InputSource* s = GetInputSource(key.source_type);
        if (!s) return {};
        // Held in a local because the view taken next points into it.
        const SmallString64 text = s->ConvertKeyToString(key, false, false);
        return std::string(text.view().substr(0, text.view().find('/')));
    }
    if (key.source_type == InputSourceType::Keyboard) return KeyboardKeyToString(key, false);
    if (key.source_type == InputSourceType::Pointer) return PointerKeyToString(key, false);
    InputSource* s = GetInputSource(key.source_type);
    if (!s) return {};
    // Only a device source sees migrate; the keyboard and pointer forms do not depend on it.
    return std::string(s->ConvertKeyToString(key, false, migrate).view());
}

std::string BindingKeysToString(InputBindingInfo::Type kind, const InputBindingKey* keys, size_t count,
                                bool migrate) {
    // A device binding has one target, so further keys are ignored.
    if ((kind == InputBindingInfo::Type::Pointer || kind == InputBindingInfo::Type::Device) && count > 0)
        return BindingKeyToString(kind, keys[0], migrate);
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const std::string text = BindingKeyToString(kind, keys[i], migrate);
        // One key without a name empties the whole result. Leaving it out would turn a chord into
        // a shorter binding that fires on fewer keys.
        if (text.empty()) return {};
        // The separator that SplitChordParts reads back.
        if (!out.empty()) out += " & ";
        out += text;
    }
    return out;
}

bool FormatBindingForDisplay(std::string& binding, bool use_icons) {
    if (binding.empty()) return false;
    std::string out;
    bool changed = false;
    // The parts point into binding, so the new text is gathered separately and replaces it only
    // after the loop.
    for (std::string_view part : SplitChordParts(binding)) {
        if (!out.empty()) out += " + ";
        FormatBindingPartForDisplay(part, out, changed, use_icons);
    }
    // One recognized part is enough to replace the text; if none was, the caller's string stays as
    // it was.
    if (changed) binding = std::move(out);
    return changed;
}

// Appends to out and only ever sets changed to true, so one flag can gather the result over all
// parts of a chord; the caller starts it as false.
void FormatBindingPartForDisplay(std::string_view part, std::string& out, bool& changed, bool use_icons) {
    std::string_view source, sub;
    if (!split_part(part, &source, &sub)) return;
    if (source.starts_with("Keyboard")) {
        if (source.size() == 8) {
            if (const std::optional<u32> code = Host::ConvertKeyStringToCode(sub)) {
                // Without an icon for the key, its display name is used.
                const char* icon = use_icons ? Host::ConvertKeyCodeToIcon(*code) : nullptr;
                out += icon ? std::string(icon)
                            : KeyboardKeyToString(MakeInputBindingKey(InputSourceType::Keyboard, 0,
                                                                      InputSubtype::Button, *code),
                                                  true);
                changed = true;
                return;
            }
        }
        // An unknown key is shown as written, and changed is left alone.
        out += part;
        return;
    }
    if (source.starts_with("Pointer")) {
        if (const std::optional<InputBindingKey> key = ParsePointerBindingKey(source, sub)) {
            constexpr const char* kGlyphs[] = {"\u278A", "\u278B", "\u278C", "\u278D", "\u278E"};
            // There are five glyphs, for data 0 to 4; data 5 falls through to text and reads
            // "Button6".
            if (use_icons && key->source_subtype == InputSubtype::Button && key->data < 5)
                out += kGlyphs[key->data];
            else
                out += PointerKeyToString(*key, true);
            changed = true;
            return;
        }
        out += part;
        return;
    }
    if (auto found = parse_with_sources(source, sub, false)) {
        std::string text;
        if (use_icons) text = found->second->ConvertKeyToDisplayString(found->first).view();
        // Used when icons are off and also when the source returned no icon text for this key.
        if (text.empty()) text = found->second->ConvertKeyToString(found->first, true, false).view();
        out += text;
        changed = true;
        return;
    }
    out += part;
}

} // namespace InputManager
