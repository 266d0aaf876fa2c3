// The rows whose editor is a popup: a slider over a range, a stepper with typed entry, and four steppers
// for the margins of one rectangle.
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingPopup.h"

#include "core/ImGui/FullscreenLayout.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace FullscreenUI {
namespace {

// Typed entry of each stepper kind, cleared when that kind's row is pressed.
struct ManualEntry {
    bool int_stepper = false, float_stepper = false, margins = false;
};
ManualEntry& manual() {
    static ManualEntry m;
    return m;
}

const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

s32 read_int(SettingsInterface* bsi, const char* section, const char* key, s32 default_value, bool* has) {
    s32 v = default_value;
    auto lock = Host::LockSettings();
    *has = bsi->GetIntValue(section, key, &v);
    return v;
}

float read_float(SettingsInterface* bsi, const char* section, const char* key, float default_value, bool* has) {
    float v = default_value;
    auto lock = Host::LockSettings();
    *has = bsi->GetFloatValue(section, key, &v);
    return v;
}

// One stepper line: the value's text, then (right to left) step up, step down, typed entry and reset; or the
// text field while typed entry is on. Answers the value the user moved to, if any.
std::optional<s32> int_stepper_line(const char* format, s32 value, s32 default_value, s32 step, bool* manual_flag) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    if (*manual_flag) {
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        std::optional<s32> result;
        if (ImGui::InputText("##value", text, sizeof(text), ImGuiInputTextFlags_CharsDecimal))
            if (std::optional<s32> typed = ParseIntEntry(text); typed && *typed != value) result = typed;
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGuiFullscreen::LayoutScale(10.0f));
        return result;
    }
    StepperButtons b = draw_stepper_buttons(text);
    if (b.keyboard) *manual_flag = true;
    if (!b.up && !b.down && !b.reset) return std::nullopt;
    return StepIntValue(value, default_value, step, b);
}

std::optional<float> float_stepper_line(const char* format, float value, float default_value, float step,
                                        float multiplier, bool* manual_flag) {
    // In displayed units throughout.
    const float shown = value * multiplier;
    char text[32];
    std::snprintf(text, sizeof(text), format, shown);
    if (*manual_flag) {
        std::string bare = text;
        if (std::optional<float> parsed = ParseFloatEntry(text)) bare = FloatEntryText(*parsed);
        char field[32];
        std::snprintf(field, sizeof(field), "%s", bare.c_str());
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        std::optional<float> result;
        if (ImGui::InputText("##value", field, sizeof(field), ImGuiInputTextFlags_CharsDecimal))
            if (std::optional<float> typed = ParseFloatEntry(field); typed && *typed != shown) result = *typed / multiplier;
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGuiFullscreen::LayoutScale(10.0f));
        return result;
    }
    StepperButtons b = draw_stepper_buttons(text);
    if (b.keyboard) *manual_flag = true;
    if (!b.up && !b.down && !b.reset) return std::nullopt;
    return StepFloatValue(shown, default_value * multiplier, step * multiplier, b) / multiplier;
}

} // namespace

void DrawIntRangeSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                         const char* key, int default_value, int min_value, int max_value, const char* format,
                         bool enabled, float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    bool has = false;
    s32 value = read_int(bsi, section, key, default_value, &has);
    SmallString256 text;
    if (game && !has)
        text.assign(tr("Use Global Setting"));
    else
        text.sprintf(format, value);
    if (ImGuiFullscreen::MenuButtonWithValue(title, summary, text.c_str(), enabled, height, font, summary_font))
        ImGui::OpenPopup(title);
    if (!BeginSettingPopup(title, 500.0f, 192.0f, false)) return;
    PushSliderStyle();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::SliderInt("##value", &value, min_value, max_value, format, ImGuiSliderFlags_NoInput))
        EditNow(bsi, [&](SettingsInterface& si) { WriteIntOrDefault(si, game, section, key, value, default_value); });
    PopSliderStyle();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGuiFullscreen::LayoutScale(10.0f));
    EndSettingPopup();
}

void DrawFloatRangeSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, float default_value, float min_value, float max_value, const char* format,
                           float multiplier, bool enabled, float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    bool has = false;
    const float value = read_float(bsi, section, key, default_value, &has);
    SmallString256 text;
    if (game && !has)
        text.assign(tr("Use Global Setting"));
    else
        text.sprintf(format, value * multiplier);
    if (ImGuiFullscreen::MenuButtonWithValue(title, summary, text.c_str(), enabled, height, font, summary_font))
        ImGui::OpenPopup(title);
    if (!BeginSettingPopup(title, 500.0f, 190.0f, false)) return;
    PushSliderStyle();
    float shown = value * multiplier;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::SliderFloat("##value", &shown, min_value * multiplier, max_value * multiplier, format,
                           ImGuiSliderFlags_NoInput)) {
        const float written = shown / multiplier;
        EditNow(bsi, [&](SettingsInterface& si) { WriteFloatOrDefault(si, game, section, key, written, default_value); });
    }
    PopSliderStyle();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGuiFullscreen::LayoutScale(10.0f));
    EndSettingPopup();
}

void DrawIntStepperSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* key, int default_value, int min_value, int max_value, int step_value,
                           const char* format, bool enabled, float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    bool has = false;
    const s32 value = read_int(bsi, section, key, default_value, &has);
    SmallString256 text;
    if (game && !has)
        text.assign(tr("Use Global Setting"));
    else
        text.sprintf(format, value);
    if (ImGuiFullscreen::MenuButtonWithValue(title, summary, text.c_str(), enabled, height, font, summary_font)) {
        ImGui::OpenPopup(title);
        manual().int_stepper = false;
    }
    if (!BeginSettingPopup(title, 500.0f, 192.0f, false)) return;
    if (std::optional<s32> moved = int_stepper_line(format, value, default_value, step_value, &manual().int_stepper)) {
        const s32 clamped = std::clamp(*moved, min_value, max_value);
        EditNow(bsi, [&](SettingsInterface& si) { WriteIntOrDefault(si, game, section, key, clamped, default_value); });
    }
    EndSettingPopup();
}

void DrawFloatStepperSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                             const char* key, float default_value, float min_value, float max_value, float step_value,
                             float multiplier, const char* format, bool enabled, float height, FontPair font,
                             FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    bool has = false;
    const float value = read_float(bsi, section, key, default_value, &has);
    SmallString256 text;
    if (game && !has)
        text.assign(tr("Use Global Setting"));
    else
        text.sprintf(format, value * multiplier);
    if (ImGuiFullscreen::MenuButtonWithValue(title, summary, text.c_str(), enabled, height, font, summary_font)) {
        ImGui::OpenPopup(title);
        manual().float_stepper = false;
    }
    if (!BeginSettingPopup(title, 500.0f, 192.0f, true)) return;
    if (std::optional<float> moved =
            float_stepper_line(format, value, default_value, step_value, multiplier, &manual().float_stepper)) {
        const float clamped = std::clamp(*moved, min_value, max_value);
        EditNow(bsi, [&](SettingsInterface& si) { WriteFloatOrDefault(si, game, section, key, clamped, default_value); });
    }
    EndSettingPopup();
}

void DrawIntMarginsSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                           const char* left_key, int default_left, const char* top_key, int default_top,
                           const char* right_key, int default_right, const char* bottom_key, int default_bottom,
                           int min_value, int max_value, int step_value, const char* format, bool enabled,
                           float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    const char* keys[4] = {left_key, top_key, right_key, bottom_key};
    const s32 defaults[4] = {default_left, default_top, default_right, default_bottom};
    const char* labels[4] = {"Left: ", "Top: ", "Right: ", "Bottom: "};
    s32 values[4];
    bool has[4];
    for (int i = 0; i < 4; ++i) values[i] = read_int(bsi, section, keys[i], defaults[i], &has[i]);
    SmallString64 parts[4];
    for (int i = 0; i < 4; ++i) {
        if (game && !has[i])
            parts[i].assign(tr("Default"));
        else
            parts[i].sprintf(format, values[i]);
    }
    char text[256];
    const auto end = fmt::format_to_n(text, sizeof(text) - 1, fmt::runtime(tr("{0}/{1}/{2}/{3}")), parts[0].view(),
                                      parts[1].view(), parts[2].view(), parts[3].view());
    *end.out = '\0';
    if (ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, height, font, summary_font)) {
        ImGui::OpenPopup(title);
        manual().margins = false;
    }
    if (!BeginSettingPopup(title, 550.0f, 370.0f, false)) return;
    for (int i = 0; i < 4; ++i) {
        ImGui::PushID(i);
        const float start = ImGui::GetCursorPosX();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(tr(labels[i]));
        ImGui::SameLine(start + ImGuiFullscreen::LayoutScale(125.0f));
        if (std::optional<s32> moved = int_stepper_line(format, values[i], defaults[i], step_value, &manual().margins)) {
            const s32 clamped = std::clamp(*moved, min_value, max_value);
            EditNow(bsi, [&](SettingsInterface& si) { WriteIntOrDefault(si, game, section, keys[i], clamped, defaults[i]); });
        }
        ImGui::PopID();
    }
    EndSettingPopup();
}

} // namespace FullscreenUI
