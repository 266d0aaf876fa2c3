// The rows whose editor flips a switch or picks from a list.
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/widgets/FullscreenSettingEdits.h"

#include "core/ImGui/FullscreenDialogs.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <cstring>
#include <string>

namespace FullscreenUI {
namespace {

const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

const char* option_name(const char* const* options, size_t i, bool translate, const char* ctx) {
    return translate ? Host::TranslateCStr(ctx, options[i]) : options[i];
}

// Opens the choice dialog of a list row; the answer lands in the store the row showed.
// The callbacks keep their own copies of section and key: a caller may build them for the frame only (the
// USB ports' keys), and the choice comes frames later.
void open_list_dialog(SettingsInterface* bsi, const char* title, ImGuiFullscreen::ChoiceDialogOptions options,
                      std::function<void(SettingsInterface&, std::optional<s64> option)> write) {
    const EditTarget target = RememberEditTarget(bsi);
    ImGuiFullscreen::OpenChoiceDialog(
        title, false, std::move(options),
        [target, write = std::move(write)](s32 index, const std::string&, bool) {
            if (index >= 0) {
                const std::optional<s64> option = ChoiceToOption(target.game, index);
                ApplyEdit(target, [&](SettingsInterface& si) { write(si, option && *option >= 0 ? option : std::nullopt); });
            }
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

} // namespace

void DrawToggleSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                       const char* key, bool default_value, bool enabled, bool allow_tristate, float height,
                       FontPair font, FontPair summary_font) {
    if (!bsi) return;
    if (IsEditingGameSettings(bsi) && allow_tristate) {
        ImGuiFullscreen::TriState v;
        bool stored = false;
        {
            auto lock = Host::LockSettings();
            v.has_value = bsi->GetBoolValue(section, key, &stored);
        }
        v.value = stored;
        if (!ImGuiFullscreen::ThreeWayToggleButton(title, summary, &v, enabled, height, font, summary_font)) return;
        const std::optional<bool> value = v.has_value ? std::optional<bool>(v.value) : std::nullopt;
        EditNow(bsi, [&](SettingsInterface& si) { WriteTriState(si, section, key, value); });
        return;
    }
    bool value = default_value;
    {
        auto lock = Host::LockSettings();
        bsi->GetBoolValue(section, key, &value);
    }
    if (!ImGuiFullscreen::ToggleButton(title, summary, &value, enabled, height, font, summary_font)) return;
    EditNow(bsi, [&](SettingsInterface& si) { si.SetBoolValue(section, key, value); });
}

void DrawIntListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                        const char* key, int default_value, const char* const* options, size_t option_count,
                        bool translate_options, int option_offset, bool enabled, float height, FontPair font,
                        FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    const size_t count = CountOptions(options, option_count);
    s32 value = default_value;
    bool has = false;
    {
        auto lock = Host::LockSettings();
        has = bsi->GetIntValue(section, key, &value);
    }
    const s64 index = static_cast<s64>(value) - option_offset;
    const char* text = (game && !has) ? tr("Use Global Setting")
                       : (index >= 0 && index < static_cast<s64>(count))
                           ? option_name(options, static_cast<size_t>(index), translate_options, "FullscreenUI")
                           : tr("Unknown");
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, height, font, summary_font)) return;
    auto names = [&](size_t i) -> std::string { return option_name(options, i, translate_options, "FullscreenUI"); };
    open_list_dialog(bsi, title, BuildChoiceOptions(game, !has, count, names, index),
                     [section = std::string(section), key = std::string(key),
                      option_offset](SettingsInterface& si, std::optional<s64> option) {
                         if (option)
                             si.SetIntValue(section.c_str(), key.c_str(), option_offset + static_cast<s32>(*option));
                         else
                             si.DeleteValue(section.c_str(), key.c_str());
                     });
}

void DrawFloatListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                          const char* key, float default_value, const char* const* options, const float* option_values,
                          size_t option_count, bool translate_options, bool enabled, float height, FontPair font,
                          FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    float value = default_value;
    bool has = false;
    {
        auto lock = Host::LockSettings();
        has = bsi->GetFloatValue(section, key, &value);
    }
    s64 index = -1;
    for (size_t i = 0; i < option_count; ++i) {
        if (option_values[i] == value) {
            index = static_cast<s64>(i);
            break;
        }
    }
    const char* text = (game && !has) ? tr("Use Global Setting")
                       : index >= 0 ? option_name(options, static_cast<size_t>(index), translate_options, "FullscreenUI")
                                    : tr("Unknown");
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, height, font, summary_font)) return;
    auto names = [&](size_t i) -> std::string { return option_name(options, i, translate_options, "FullscreenUI"); };
    open_list_dialog(bsi, title, BuildChoiceOptions(game, !has, option_count, names, index),
                     [section = std::string(section), key = std::string(key),
                      option_values](SettingsInterface& si, std::optional<s64> option) {
                         if (option)
                             si.SetFloatValue(section.c_str(), key.c_str(), option_values[*option]);
                         else
                             si.DeleteValue(section.c_str(), key.c_str());
                     });
}

void DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, const char* default_value, const char* const* options,
                           const char* const* option_values, size_t option_count, bool translate_options,
                           bool enabled, float height, FontPair font, FontPair summary_font,
                           const char* translation_ctx) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    const size_t count = CountOptions(options, option_count);
    SmallString256 value;
    bool has = false;
    {
        auto lock = Host::LockSettings();
        has = bsi->GetStringValue(section, key, &value);
    }
    if (!has) value.assign(default_value ? default_value : "");
    s64 index = -1;
    for (size_t i = 0; i < count; ++i) {
        if (value.view() == option_values[i]) {
            index = static_cast<s64>(i);
            break;
        }
    }
    const char* text = (game && !has) ? tr("Use Global Setting")
                       : index >= 0 ? option_name(options, static_cast<size_t>(index), translate_options, translation_ctx)
                                    : tr("Unknown");
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, height, font, summary_font)) return;
    auto names = [&](size_t i) -> std::string { return option_name(options, i, translate_options, translation_ctx); };
    std::vector<std::string> values(option_values, option_values + count);
    open_list_dialog(bsi, title, BuildChoiceOptions(game, !has, count, names, index),
                     [section = std::string(section), key = std::string(key),
                      values = std::move(values)](SettingsInterface& si, std::optional<s64> option) {
                         if (option)
                             si.SetStringValue(section.c_str(), key.c_str(), values[*option].c_str());
                         else
                             si.DeleteValue(section.c_str(), key.c_str());
                     });
}

void DrawStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, const char* default_value, StringListProvider get_values, bool enabled,
                           float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    SmallString256 value;
    bool has = false;
    {
        auto lock = Host::LockSettings();
        has = bsi->GetStringValue(section, key, &value);
    }
    if (!has) value.assign(default_value ? default_value : "");
    const char* text = (game && !has) ? tr("Use Global Setting") : value.c_str();
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, height, font, summary_font)) return;
    std::vector<std::pair<std::string, std::string>> pairs = get_values ? get_values() : decltype(pairs){};
    s64 index = -1;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].first == value.view()) index = static_cast<s64>(i);
    auto names = [&](size_t i) { return pairs[i].second; };
    // The options are built before the values move into the callback.
    ImGuiFullscreen::ChoiceDialogOptions options = BuildChoiceOptions(game, !has, pairs.size(), names, index);
    std::vector<std::string> values;
    for (auto& p : pairs) values.push_back(std::move(p.first));
    open_list_dialog(bsi, title, std::move(options),
                     [section = std::string(section), key = std::string(key),
                      values = std::move(values)](SettingsInterface& si, std::optional<s64> option) {
                         if (option)
                             si.SetStringValue(section.c_str(), key.c_str(), values[*option].c_str());
                         else
                             si.DeleteValue(section.c_str(), key.c_str());
                     });
}

} // namespace FullscreenUI
