// A device's setting drawn from its descriptor as the row of its type.
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/widgets/FullscreenSettingEdits.h"

#include "common/Config.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace FullscreenUI {

void DrawDescriptorSetting(SettingsInterface* bsi, const char* section, const char* key,
                           const SettingDescriptor& d, const char* translation_ctx) {
    if (!bsi) return;
    char title[256];
    const auto end = fmt::format_to_n(title, sizeof(title) - 1, "\xef\x80\x93 {}", // U+F013, the gear
                                      Host::TranslateView(translation_ctx, d.display_name ? d.display_name : ""));
    *end.out = '\0';
    const char* summary = d.description;
    using T = SettingDescriptor::Type;
    switch (d.type) {
    case T::Boolean: {
        // Two states even on the per-game store: a device setting has no global value to fall back to.
        bool value = d.GetDefaultBoolValue();
        {
            auto lock = Host::LockSettings();
            bsi->GetBoolValue(section, key, &value);
        }
        if (ImGuiFullscreen::ToggleButton(title, summary, &value, true, 50.0f, ImGuiFullscreen::LargeFont(),
                                          ImGuiFullscreen::MediumFont()))
            EditNow(bsi, [&](SettingsInterface& si) { si.SetBoolValue(section, key, value); });
        break;
    }
    case T::Integer:
        DrawIntRangeSetting(bsi, title, summary, section, key, d.GetDefaultIntValue(), d.GetIntMinValue(),
                            d.GetIntMaxValue(), d.format ? d.format : "%d");
        break;
    case T::IntegerList:
        DrawIntListSetting(bsi, title, summary, section, key, d.GetDefaultIntValue(), d.options, 0, true,
                           d.GetIntMinValue());
        break;
    case T::Float:
        DrawFloatStepperSetting(bsi, title, summary, section, key, d.GetDefaultFloatValue(), d.GetFloatMinValue(),
                                d.GetFloatMaxValue(), d.GetFloatStepValue(), d.multiplier, d.format ? d.format : "%f");
        break;
    case T::StringList:
        if (d.get_options)
            DrawStringListSetting(bsi, title, summary, section, key, d.GetDefaultStringValue(),
                                  StringListProvider(d.get_options));
        else
            DrawStringListSetting(bsi, title, summary, section, key, d.GetDefaultStringValue(), d.options, d.options, 0,
                                  false, true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont(),
                                  translation_ctx);
        break;
    case T::Path:
        DrawPathSetting(bsi, title, section, key, d.GetDefaultStringValue());
        break;
    default:
        break;
    }
}

} // namespace FullscreenUI
