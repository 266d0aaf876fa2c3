/*
 * Declares the calls a settings page is made of, together with the three helpers that pick a
 * store, flag it as changed and tell whether it is the per-game one. A page gets its store from
 * GetEditedSettingsStore and hands it to the rows as bsi, followed by the texts, the section, the
 * key and the default. The helpers read the shared UI state, so their answers change when a game's
 * settings are opened or closed. The trailing parameters are mostly defaulted and differ in order
 * between rows, so check the declaration before passing one by position.
 */
#pragma once
// The setting rows every settings list is built from: each binds one key of one store, draws one row,
// opens its editor when pressed and writes the edited value into the store. On the per-game store a
// missing key means the global value ("Use Global Setting"), and the editors offer the way back to it by
// deleting the key. Rows never save: they raise the store's change flag, and the frame's end saves.
// GS thread.

#include "core/ImGui/FullscreenWidgets.h"

#include "common/Types.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Forward declarations are enough here, as both types appear only as pointers or references. Code
// that builds a SettingDescriptor or calls into a store must include the full definition.
class SettingsInterface;
struct SettingDescriptor;

namespace FullscreenUI {

using ImGuiFullscreen::FontPair;

// The numbers are used as they stand by IPAddressPrompt, which takes a plain u8, so renumbering an
// entry changes its prompt.
enum class IPAddressType : u8 { PS2IP = 0, SubnetMask = 1, Gateway = 2, DNS1 = 3, DNS2 = 4, Other = 5 };

// The per-game store when asked for and open, else the base layer.
SettingsInterface* GetEditedSettingsStore(bool game_settings);
// Raises a flag and writes nothing to the store. Any pointer other than the open per-game store,
// null included, raises the base layer's flag.
void MarkSettingsChanged(SettingsInterface* store);
// False for null and for any store that is not the per-game one open at this moment.
bool IsEditingGameSettings(SettingsInterface* bsi);

// enabled and allow_tristate are neighbouring bools, so swapping them compiles without a warning.
// The fonts, here and in the rows below, are default arguments, which C++ evaluates at each call:
// a row gets the fonts current when it is drawn.
void DrawToggleSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                       const char* key, bool default_value, bool enabled = true, bool allow_tristate = true,
                       float height = 50.0f, FontPair font = ImGuiFullscreen::LargeFont(),
                       FontPair summary_font = ImGuiFullscreen::MediumFont());
// option_offset sits between two bools and is an int, so a bool meant for enabled but passed one
// place early silently becomes an offset of 0 or 1.
void DrawIntListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                        const char* key, int default_value, const char* const* options, size_t option_count,
                        bool translate_options = true, int option_offset = 0, bool enabled = true, float height = 50.0f,
                        FontPair font = ImGuiFullscreen::LargeFont(), FontPair summary_font = ImGuiFullscreen::MediumFont());
void DrawIntRangeSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                         const char* key, int default_value, int min_value, int max_value, const char* format = "%d",
                         bool enabled = true, float height = 50.0f, FontPair font = ImGuiFullscreen::LargeFont(),
                         FontPair summary_font = ImGuiFullscreen::MediumFont());
// Takes step_value after the bounds, unlike the range row above; an extra int is the only
// difference between the two parameter lists.
void DrawIntStepperSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, int default_value, int min_value, int max_value, int step_value,
                           const char* format = "%d", bool enabled = true, float height = 50.0f,
                           FontPair font = ImGuiFullscreen::LargeFont(), FontPair summary_font = ImGuiFullscreen::MediumFont());
// Here the format comes before the multiplier, and the multiplier defaults to 1.
void DrawFloatRangeSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, float default_value, float min_value, float max_value,
                           const char* format = "%f", float multiplier = 1.0f, bool enabled = true, float height = 50.0f,
                           FontPair font = ImGuiFullscreen::LargeFont(), FontPair summary_font = ImGuiFullscreen::MediumFont());
// The multiplier comes before the format, the reverse of the range row, and has no default, so a
// caller always has to state it.
void DrawFloatStepperSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                             const char* key, float default_value, float min_value, float max_value, float step_value,
                             float multiplier, const char* format = "%f", bool enabled = true, float height = 50.0f,
                             FontPair font = ImGuiFullscreen::LargeFont(),
                             FontPair summary_font = ImGuiFullscreen::MediumFont());
// Binds four keys of the same section, each with its own default, in the order left, top, right,
// bottom. The bounds, step and format are given once for the four.
void DrawIntMarginsSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* left_key, int default_left, const char* top_key, int default_top,
                           const char* right_key, int default_right, const char* bottom_key, int default_bottom,
                           int min_value, int max_value, int step_value, const char* format = "%d", bool enabled = true,
                           float height = 50.0f, FontPair font = ImGuiFullscreen::LargeFont(),
                           FontPair summary_font = ImGuiFullscreen::MediumFont());
void DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, const char* default_value, const char* const* options,
                           const char* const* option_values, size_t option_count, bool translate_options = true,
                           bool enabled = true, float height = 50.0f, FontPair font = ImGuiFullscreen::LargeFont(),
                           FontPair summary_font = ImGuiFullscreen::MediumFont(), const char* translation_ctx = "FullscreenUI");
using StringListProvider = std::function<std::vector<std::pair<std::string, std::string>>()>;
// Chosen over the array form by its seventh argument: a lambda converts to StringListProvider but
// not to an array of names. The provider is taken by value, so whatever it captures by reference
// must outlive any copy that is kept.
void DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, const char* default_value, StringListProvider get_values,
                           bool enabled = true, float height = 50.0f, FontPair font = ImGuiFullscreen::LargeFont(),
                           FontPair summary_font = ImGuiFullscreen::MediumFont());
// The float values come in an array apart from the names, with a single option_count given for
// both, so neither array may be shorter than that count.
void DrawFloatListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                          const char* key, float default_value, const char* const* options, const float* option_values,
                          size_t option_count, bool translate_options = true, bool enabled = true, float height = 50.0f,
                          FontPair font = ImGuiFullscreen::LargeFont(), FontPair summary_font = ImGuiFullscreen::MediumFont());
// Has no enabled parameter: a bool passed after runtime_var would be converted to a height of 0 or
// 1.
void DrawFolderSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                       const std::string& runtime_var, float height = 50.0f, FontPair font = ImGuiFullscreen::LargeFont(),
                       FontPair summary_font = ImGuiFullscreen::MediumFont());
// Here enabled comes before the height, so a height passed in its place converts to true.
void DrawPathSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                     const char* default_value, bool enabled = true, float height = 50.0f,
                     FontPair font = ImGuiFullscreen::LargeFont(), FontPair summary_font = ImGuiFullscreen::MediumFont());
// ip_type is last, so a caller that sets it must also spell out enabled, the height and both
// fonts.
void DrawIPAddressSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                          const char* key, const char* default_value, bool enabled = true, float height = 50.0f,
                          FontPair font = ImGuiFullscreen::LargeFont(), FontPair summary_font = ImGuiFullscreen::MediumFont(),
                          IPAddressType ip_type = IPAddressType::Other);
// Takes neither title, summary nor default as arguments; besides the store, section and key it
// gets only the descriptor and the translation context.
void DrawDescriptorSetting(SettingsInterface* bsi, const char* section, const char* key,
                           const SettingDescriptor& descriptor, const char* translation_ctx);

} // namespace FullscreenUI
