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

namespace {

// get(store, &value) reads the key from one store.
template <typename T, typename Get>
T effective(SettingsInterface* bsi, T fallback, const Get& get) {
    T value = fallback;
    if (bsi && IsEditingGameSettings(bsi) && get(*bsi, &value)) return value;
    value = fallback;
    if (const SettingsInterface* base = Host::GetBaseSettingsLayer()) get(*base, &value);
    return value;
}

} // namespace

bool EffectiveBool(SettingsInterface* bsi, const char* section, const char* key, bool fallback) {
    return effective(bsi, fallback, [&](const SettingsInterface& si, bool* v) { return si.GetBoolValue(section, key, v); });
}

s32 EffectiveInt(SettingsInterface* bsi, const char* section, const char* key, s32 fallback) {
    return effective(bsi, fallback, [&](const SettingsInterface& si, s32* v) { return si.GetIntValue(section, key, v); });
}

} // namespace FullscreenUI
