// The rows whose editor is a file or folder selector or a text entry: folders and files stored relative to
// the data root, and network addresses normalised to four parts.
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/widgets/FullscreenSettingEdits.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/VMManager/VMManager.h"

#include "common/EmuFolders.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <fmt/format.h>

namespace FullscreenUI {
namespace {

const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

// The selector's answer for a folder or path row.
ImGuiFullscreen::FileSelectorCallback path_chosen(SettingsInterface* bsi, const char* section, const char* key) {
    return [target = RememberEditTarget(bsi), section = std::string(section), key = std::string(key)](const std::string& path) {
        if (path.empty()) return;
        const std::string relative = Path::MakeRelativePath(path, EmuFolders::DataRoot);
        ApplyEdit(target, [&](SettingsInterface& si) { si.SetStringValue(section.c_str(), key.c_str(), relative.c_str()); });
        PostToCPUThread([] { VMManager::Internal::UpdateEmuFolders(); });
        S().cover_image_cache.clear();
        ImGuiFullscreen::CloseFileSelector();
    };
}

} // namespace

void DrawFolderSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                       const std::string& runtime_var, float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    if (ImGuiFullscreen::MenuButton(title, runtime_var.c_str(), true, height, font, summary_font))
        ImGuiFullscreen::OpenFileSelector(title, true, path_chosen(bsi, section, key), {}, std::string());
}

void DrawPathSetting(SettingsInterface* bsi, const char* title, const char* section, const char* key,
                     const char* default_value, bool enabled, float height, FontPair font, FontPair summary_font) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    SmallString256 value;
    bool has = false;
    {
        auto lock = Host::LockSettings();
        has = bsi->GetStringValue(section, key, &value);
    }
    if (!has) value.assign(default_value ? default_value : "");
    const char* summary = (game && !has) ? tr("Use Global Setting") : value.c_str();
    if (!ImGuiFullscreen::MenuButton(title, summary, enabled, height, font, summary_font)) return;
    ImGuiFullscreen::OpenFileSelector(title, false, path_chosen(bsi, section, key), {"*"},
                                      std::string(Path::GetPathDirectory(value.view())));
}

void DrawIPAddressSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section,
                          const char* key, const char* default_value, bool enabled, float height, FontPair font,
                          FontPair summary_font, IPAddressType ip_type) {
    if (!bsi) return;
    SmallString256 value;
    bool has = false;
    {
        auto lock = Host::LockSettings();
        has = bsi->GetStringValue(section, key, &value);
    }
    if (!has) value.assign(default_value ? default_value : "");
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, value.c_str(), enabled, height, font, summary_font)) return;
    // The answer finds the store again under the settings lock, and is dropped when the per-game store it
    // was meant for has been closed.
    auto done = [target = RememberEditTarget(bsi), section = std::string(section), key = std::string(key),
                 default_text = std::string(default_value ? default_value : "")](std::string text) {
        const std::string address = NormalizeIPAddress(text);
        ApplyEdit(target, [&](SettingsInterface& si) {
            if (target.game && address == default_text)
                si.DeleteValue(section.c_str(), key.c_str());
            else
                si.SetStringValue(section.c_str(), key.c_str(), address.c_str());
        });
    };
    ImGuiFullscreen::OpenInputStringDialog(title, tr(IPAddressPrompt(static_cast<u8>(ip_type))), std::string(),
                                           fmt::format("\xef\x80\x8c {}", tr("OK")), std::move(done),
                                           NormalizeIPAddress(value.view()), ImGuiFullscreen::InputFilterType::IPAddress);
}

} // namespace FullscreenUI
