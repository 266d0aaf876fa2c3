#pragma once
// What the setting rows write, apart from their drawing: the store an edit lands in, the per-game rules
// (a missing key is the global value; the way back to it deletes the key), the choice lists of the list
// rows, and the parsing of typed values and addresses.

#include "core/ImGui/FullscreenDialogs.h"

#include "common/SmallString.h"
#include "common/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class SettingsInterface;

namespace FullscreenUI {

// The store a dialog's answer must land in: the per-game store the row showed, or the base layer.
struct EditTarget {
    bool game = false;
    u64 generation = 0;
};
EditTarget RememberEditTarget(SettingsInterface* bsi);
// Under the settings lock, finds the store again, edits and marks it. An edit aimed at a per-game store that
// was closed or replaced meanwhile is dropped (false): it never lands in another store.
bool ApplyEdit(const EditTarget& target, const std::function<void(SettingsInterface& store)>& edit);
// A write while drawing: under the settings lock, then marked.
void EditNow(SettingsInterface* bsi, const std::function<void(SettingsInterface& store)>& edit);

// The choice list of a list row: "Use Global Setting" first in per-game mode (checked when the key is
// missing), then each option, the current one checked (none when current is outside them).
ImGuiFullscreen::ChoiceDialogOptions BuildChoiceOptions(bool game, bool key_missing, size_t count,
                                                       const std::function<std::string(size_t)>& name, s64 current);
// The option a choice index names: -1 for "Use Global Setting", else the option's index; nullopt for a
// cancelled dialog.
std::optional<s64> ChoiceToOption(bool game, s32 index);
// option_count 0 with a name array: the names up to the first null.
size_t CountOptions(const char* const* options, size_t option_count);

void WriteIntOrDefault(SettingsInterface& si, bool game, const char* section, const char* key, s32 value, s32 default_value);
void WriteFloatOrDefault(SettingsInterface& si, bool game, const char* section, const char* key, float value,
                         float default_value);
void WriteTriState(SettingsInterface& si, const char* section, const char* key, std::optional<bool> value);

// The four buttons of a stepper line pressed this frame. A reset replaces the value by the default before a
// step of the same frame is added.
struct StepperButtons {
    bool up = false, down = false, keyboard = false, reset = false;
};
s32 StepIntValue(s32 value, s32 default_value, s32 step, const StepperButtons& b);
float StepFloatValue(float value, float default_value, float step, const StepperButtons& b);

// Typed entry of an integer: an optional '-' and the decimal digits up to the first other character; nullopt
// without a digit or outside the 32-bit signed range.
std::optional<s32> ParseIntEntry(std::string_view text);
// A decimal float in general notation; nullopt when it does not parse.
std::optional<float> ParseFloatEntry(std::string_view text);
// The bare number a float field starts from: "%.0f" below 0.01 of fraction, else "%f".
std::string FloatEntryText(float value);
// Four parts in 0..255 whatever the text.
std::string NormalizeIPAddress(std::string_view text);
const char* IPAddressPrompt(u8 ip_type);

} // namespace FullscreenUI
