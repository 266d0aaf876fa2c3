#include "core/ImGui/widgets/FullscreenGameSettings.h"

#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "GS/GS/GS.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/Patch/Patch.h"
#include "core/VMManager/VMManager.h"

#include "common/Config.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <algorithm>

namespace FullscreenUI {
namespace {

void sort_by_name(std::vector<Patch::PatchListing>& list) {
    std::sort(list.begin(), list.end(), [](const Patch::PatchListing& a, const Patch::PatchListing& b) { return a.name < b.name; });
}

// The store's switch when it holds the key, else the base layer's.
bool layered_switch(const char* key) {
    bool value = false;
    if (INISettingsInterface* game = S().game_settings_interface.get(); game && game->GetBoolValue("VizIroz", key, &value))
        return value;
    return Host::GetBaseBoolSettingValue("VizIroz", key, false);
}

void close_game_settings() {
    State& s = S();
    s.game_settings_entry.reset();
    if (s.game_settings_interface) {
        s.game_settings_interface.reset();
        ++s.game_settings_generation;
    }
}

std::string store_title() {
    return std::string(Path::GetPathFileTitle(S().game_settings_interface->GetPath()));
}

} // namespace

void SwitchToSettings() {
    State& s = S();
    close_game_settings();
    s.game_patch_list.clear();
    s.enabled_game_patch_cache.clear();
    s.game_cheat_list.clear();
    s.enabled_game_cheat_cache.clear();
    s.graphics_adapter_list_cache = GSGetAdapterInfo(static_cast<u8>(EmuConfig.GS.Renderer));
    s.current_window = FullscreenWindow::Settings;
    s.settings_page = 1;
}

void OpenGameSettings(std::string_view serial, u32 crc) {
    State& s = S();
    s.game_settings_entry.reset();
    auto store = std::make_unique<INISettingsInterface>(VMManager::GetGameSettingsPath(serial, crc));
    store->Load();
    s.game_settings_interface = std::move(store);
    ++s.game_settings_generation;
    PopulatePatchLists(serial, crc);
    s.current_window = FullscreenWindow::Settings;
    s.settings_page = 0;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

void OpenGameSettingsForEntry(const GameList::Entry* entry) {
    if (!entry) return;
    const std::string serial = entry->type == GameList::EntryType::ELF ? std::string() : entry->serial;
    OpenGameSettings(serial, entry->crc);
    S().game_settings_entry = std::make_unique<GameList::Entry>(*entry);
}

void OpenGameSettingsForPath(const std::string& path) {
    auto lock = GameList::GetLock();
    if (const GameList::Entry* entry = GameList::GetEntryForPath(path.c_str())) OpenGameSettingsForEntry(entry);
}

void OpenGameSettingsForRunningGame() {
    const State& s = S();
    if (s.current_game_serial.empty() || s.current_game_crc == 0) return;
    auto lock = GameList::GetLock();
    const GameList::Entry* entry = GameList::GetEntryForPath(s.current_game_path.c_str());
    if (!entry) entry = GameList::GetEntryBySerialAndCRC(s.current_game_serial, s.current_game_crc);
    if (entry) OpenGameSettingsForEntry(entry);
}

void PopulatePatchLists(std::string_view serial, u32 crc) {
    State& s = S();
    const bool all_patch_crcs = layered_switch("ShowPatchesForAllCRCs");
    const bool all_cheat_crcs = layered_switch("ShowCheatsForAllCRCs");
    s.game_patch_list = Patch::ListPatchesForSettings(serial, crc, false, all_patch_crcs, nullptr);
    sort_by_name(s.game_patch_list);
    u32 unlabelled = 0;
    s.game_cheat_list = Patch::ListPatchesForSettings(serial, crc, true, all_cheat_crcs, &unlabelled);
    s.game_cheat_unlabelled_count = unlabelled;
    sort_by_name(s.game_cheat_list);
    if (!s.game_settings_interface) return;
    s.enabled_game_patch_cache = s.game_settings_interface->GetStringList("Patches", "Enable");
    s.enabled_game_cheat_cache = s.game_settings_interface->GetStringList("Cheats", "Enable");
}

void CopyGlobalSettingsToGame() {
    State& s = S();
    if (!s.game_settings_interface) return;
    {
        auto lock = Host::LockSettings();
        ZamrixConfig::CopyConfiguration(s.game_settings_interface.get(), *Host::GetBaseSettingsLayer());
    }
    ZamrixConfig::ClearPatchToggles(s.game_settings_interface.get());
    MarkSettingsChanged(s.game_settings_interface.get());
    ImGuiFullscreen::ShowToast(
        "\xef\x81\x98", // U+F058
        fmt::format(fmt::runtime(Host::TranslateStdString("FullscreenUI",
                                                          "Game settings initialized with global settings for '{}'.")),
                    store_title()),
        10.0f);
}

void ClearGameSettings() {
    State& s = S();
    if (!s.game_settings_interface) return;
    ZamrixConfig::ClearConfiguration(s.game_settings_interface.get());
    MarkSettingsChanged(s.game_settings_interface.get());
    ImGuiFullscreen::ShowToast(
        "\xef\x87\xb8", // U+F1F8
        fmt::format(fmt::runtime(Host::TranslateStdString("FullscreenUI", "Game settings have been cleared for '{}'.")),
                    store_title()),
        10.0f);
}

} // namespace FullscreenUI
