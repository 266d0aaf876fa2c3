/*
 * Builds translated row texts, splits paths at either kind of slash and looks up integers for the
 * settings pages. The path helpers return views into the caller's text, which must outlive them.
 * The integer lookup holds the settings lock while it tries an edited game's store and then the
 * base layer.
 */
#include "core/ImGui/settings/page_rows.h"

#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace FullscreenUI {

std::string RowLabel(const char* icon, std::string_view text) {
    return fmt::format("{} {}", icon, Host::TranslateView("FullscreenUI", text));
}

const char* PageText(std::string_view text) { return Host::TranslateCStr("FullscreenUI", text); }

std::string_view DirectoryOf(std::string_view path) {
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? std::string_view() : path.substr(0, pos);
}

std::string_view FileNameOf(std::string_view path) {
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

s32 EffectiveInt(SettingsInterface* bsi, const char* section, const char* key, s32 fallback) {
    auto lock = Host::LockSettings();
    s32 value = fallback;
    if (bsi && IsEditingGameSettings(bsi) && bsi->GetIntValue(section, key, &value)) return value;
    // Set again, so that nothing the failed lookup may have left in value replaces the fallback.
    value = fallback;
    if (const SettingsInterface* base = Host::GetBaseSettingsLayer()) base->GetIntValue(section, key, &value);
    return value;
}

} // namespace FullscreenUI
