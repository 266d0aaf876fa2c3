/*
 * Turns row edits into store writes: it picks the store, applies the edit under the settings lock
 * and raises the change flag of that store. A write made while drawing goes through EditNow with
 * the store pointer at hand. A dialog answers later, so its row keeps an EditTarget, and ApplyEdit
 * looks the store up again from it. The remaining functions hold no state: they build and decode
 * choice lists, step values, and parse or format typed text. The open per-game store, its
 * generation and both change flags live in the shared State.
 */
#include "core/ImGui/widgets/FullscreenSettingEdits.h"

#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/fullscreen_state/FullscreenUIState.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace FullscreenUI {

// Falls back to the base layer when no per-game store is open, so asking for game settings does
// not guarantee a per-game store. ApplyEdit checks for that before it calls this.
SettingsInterface* GetEditedSettingsStore(bool game_settings) {
    State& s = S();
    if (game_settings && s.game_settings_interface) return s.game_settings_interface.get();
    return Host::GetBaseSettingsLayer();
}

// The null test matters: with no game store open, get() is null too, and a null argument would
// otherwise match it and raise the per-game flag.
void MarkSettingsChanged(SettingsInterface* store) {
    State& s = S();
    if (store && store == s.game_settings_interface.get())
        s.game_settings_changed = true;
    else
        s.settings_changed = true;
}

bool IsEditingGameSettings(SettingsInterface* bsi) {
    return bsi && bsi == S().game_settings_interface.get();
}

// Keeps a flag and a generation instead of the pointer, because the store may be destroyed before
// the dialog answers.
EditTarget RememberEditTarget(SettingsInterface* bsi) {
    return EditTarget{IsEditingGameSettings(bsi), S().game_settings_generation};
}

bool ApplyEdit(const EditTarget& target, const std::function<void(SettingsInterface& store)>& edit) {
    // The per-game store the row showed went away (or another game's took its place): the edit is dropped.
    if (target.game && (!S().game_settings_interface || S().game_settings_generation != target.generation))
        return false;
    // Held through the lookup, the edit and the flag, so the edit callback runs with the settings
    // already locked.
    auto lock = Host::LockSettings();
    SettingsInterface* store = GetEditedSettingsStore(target.game);
    if (!store) return false;
    edit(*store);
    MarkSettingsChanged(store);
    return true;
}

// Writes to the pointer as given, without the generation check, so bsi must be alive for the whole
// call. The inner scope releases the lock before the flag is raised.
void EditNow(SettingsInterface* bsi, const std::function<void(SettingsInterface& store)>& edit) {
    if (!bsi) return;
    {
        auto lock = Host::LockSettings();
        edit(*bsi);
    }
    MarkSettingsChanged(bsi);
}

ImGuiFullscreen::ChoiceDialogOptions BuildChoiceOptions(bool game, bool key_missing, size_t count,
                                                       const std::function<std::string(size_t)>& name, s64 current) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    options.reserve(count + 1);
    // Shifts the options down by one row. With a present key, three options and current 1, the
    // per-game list has four rows and row 2 is checked; ChoiceToOption turns 2 back into 1.
    if (game) options.emplace_back(Host::TranslateStdString("FullscreenUI", "Use Global Setting"), key_missing);
    for (size_t i = 0; i < count; ++i)
        options.emplace_back(name(i), !key_missing && current == static_cast<s64>(i));
    return options;
}

// Undoes the shift made by BuildChoiceOptions: in per-game mode row 0 gives -1 and row 3 gives 2,
// while on the base layer the row is the option. Test for nullopt before testing for -1, as the
// two mean different things.
std::optional<s64> ChoiceToOption(bool game, s32 index) {
    if (index < 0) return std::nullopt;
    return game ? static_cast<s64>(index) - 1 : static_cast<s64>(index);
}

// A non-zero count is trusted as given; with a count of 0 the array must end in a null pointer, or
// the scan runs past it. A null array with count 0 gives 0.
size_t CountOptions(const char* const* options, size_t option_count) {
    if (option_count != 0 || !options) return option_count;
    size_t n = 0;
    while (options[n]) ++n;
    return n;
}

// Per-game, choosing the default removes the key, which puts the row back in its missing-key
// state. On the base layer the value is written out even when it equals the default.
void WriteIntOrDefault(SettingsInterface& si, bool game, const char* section, const char* key, s32 value, s32 default_value) {
    if (game && value == default_value)
        si.DeleteValue(section, key);
    else
        si.SetIntValue(section, key, value);
}

void WriteFloatOrDefault(SettingsInterface& si, bool game, const char* section, const char* key, float value,
                         float default_value) {
    if (game && value == default_value)
        si.DeleteValue(section, key);
    else
        si.SetFloatValue(section, key, value);
}

void WriteTriState(SettingsInterface& si, const char* section, const char* key, std::optional<bool> value) {
    if (value.has_value())
        si.SetBoolValue(section, key, *value);
    else
        si.DeleteValue(section, key);
}

// Works in 64 bits so that a step from near INT_MAX cannot overflow, then clamps to the s32 range.
// The row's own minimum and maximum are not applied here. Up and down in the same frame cancel
// out.
s32 StepIntValue(s32 value, s32 default_value, s32 step, const StepperButtons& b) {
    s64 v = b.reset ? default_value : value;
    if (b.up) v += step;
    if (b.down) v -= step;
    return static_cast<s32>(std::clamp<s64>(v, INT_MIN, INT_MAX));
}

float StepFloatValue(float value, float default_value, float step, const StepperButtons& b) {
    float v = b.reset ? default_value : value;
    if (b.up) v += step;
    if (b.down) v -= step;
    return v;
}

std::optional<s32> ParseIntEntry(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    const size_t digits_start = i;
    s64 value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Stops early so that a long run of digits cannot overflow the s64. One above INT_MAX is
        // let through because "-2147483648" needs it; the same digits without the sign fail the
        // range check below.
        if (value > static_cast<s64>(INT_MAX) + 1) return std::nullopt;
        ++i;
    }
    if (i == digits_start) return std::nullopt;
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<s32>(value);
}

std::optional<float> ParseFloatEntry(std::string_view text) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale, so the decimal separator is always a dot. It skips no leading
    // spaces and takes no leading '+', and characters after the number are ignored: "1.5x" gives
    // 1.5.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr == text.data()) return std::nullopt;
    return value;
}

// 2.005 becomes "2" and 2.5 becomes "2.500000". The test looks only just above a whole number:
// 2.995 has a fraction of 0.995 and keeps its decimals.
std::string FloatEntryText(float value) {
    const float fraction = std::fabs(value - std::trunc(value));
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), fraction < 0.01f ? "%.0f" : "%f", value);
    return buffer;
}

namespace {

// A part of an address as atoi reads it (spaces, a sign, the digits up to the first other character), held
// within 0..255 however many digits it has.
int address_part(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
    const bool negative = i < part.size() && part[i] == '-';
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) ++i;
    int value = 0;
    // Saturates at 256 on every digit, so no length of input overflows: "999" goes 9, 99, 256 and
    // is returned as 255.
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) value = std::min(value * 10 + (part[i] - '0'), 256);
    return negative ? 0 : std::min(value, 255);
}

} // namespace

std::string NormalizeIPAddress(std::string_view text) {
    int parts[4] = {};
    size_t start = 0;
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
        const size_t dot = text.find('.', start);
        parts[i] = address_part(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return buffer;
}

// The case numbers are the values of IPAddressType, so the two must change together. Both DNS
// entries share one prompt.
const char* IPAddressPrompt(u8 ip_type) {
    switch (ip_type) {
    case 0: return "Enter the PS2 IP address";
    case 1: return "Enter the Subnet Mask";
    case 2: return "Enter the Gateway address";
    case 3:
    case 4: return "Enter the DNS server address";
    default: return "Enter the IP address";
    }
}

} // namespace FullscreenUI
