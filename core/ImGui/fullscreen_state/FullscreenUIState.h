#pragma once
// The full-screen interface's module state: one instance for the process, read and written on the GS
// thread only (the change flags are atomics the setting rows raise). Every page of the interface reads it
// through FullscreenUI::S().

#include "GS/Renderers/Common/GSAdapterInfo.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/Patch/Patch.h"
#include "core/Input/Bindings/InputBindingSetup.h"
#include "core/VMManager/VMBootParameters.h"

#include "common/INISettingsInterface.h"
#include "common/Types.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace FullscreenUI {

enum class FullscreenWindow : u8 {
    None = 0,
    Landing = 1,
    StartGame = 2,
    Exit = 3,
    GameList = 4,
    GameListSettings = 5,
    Settings = 6,
    PauseMenu = 7,
    Achievements = 8,
    Leaderboards = 9,
};
inline constexpr size_t kWindowCount = 10;

using TexturePtr = ImGuiFullscreen::TexturePtr;
using OwnedTexture = std::unique_ptr<ImGuiFullscreen::FullscreenTexture>;

// One slot of the save-state page.
struct SaveStateListEntry {
    std::string title;   // caption, then "##game_slot_" and the slot (the id part is never shown)
    std::string summary; // save time, or the empty-slot text
    std::string path;    // empty for an empty slot
    OwnedTexture preview;
    s64 timestamp = 0;
    s32 slot = 0; // 1-10, -1 the resume state
};

struct SearchDirectoryEntry {
    std::string path;
    bool recursive = false;
};

// What draws each main window and each page drawn over it. The pages above this unit fill their entries
// in (InstallPages of the unit that assembles the interface); an empty entry draws nothing.
struct PageDrawers {
    std::array<void (*)(), kWindowCount> window{};
    void (*resume_state_selector)() = nullptr;
    void (*save_state_selector)(bool loading) = nullptr;
    void (*about_window)() = nullptr;
    void (*cover_downloader)() = nullptr;
    void (*achievements_login)() = nullptr;
    void (*input_binding_dialog)() = nullptr;
    // Part of the shutdown with its state cleared: running HDD creations and the cover downloader stop.
    void (*cancel_hdd_creations)() = nullptr;
    void (*stop_cover_downloader)() = nullptr;
};

struct State {
    bool initialized = false;
    bool initialization_failed = false;
    bool prefer_english_titles = false;
    FullscreenWindow current_window = FullscreenWindow::None;

    bool save_state_selector_open = false;
    bool save_state_selector_resuming = false;
    bool save_state_selector_loading = false;
    std::string save_state_selector_game_path;
    s32 save_state_selector_selected = -1;
    std::vector<SaveStateListEntry> save_state_entries;

    bool about_window_open = false;
    bool cover_downloader_open = false;
    bool achievements_login_open = false;
    u8 input_binding_active = 0; // InputBindingInfo::Type of the capture running, 0 none

    bool pause_menu_was_open = false;
    bool was_paused_on_menu_open = false;
    s32 current_pause_submenu = 0;
    s32 game_list_view = 0; // 0 grid, 1 list

    std::string current_game_title, current_game_subtitle, current_game_serial, current_game_path;
    u32 current_game_crc = 0;

    bool has_custom_background = false;
    TexturePtr custom_background_texture;
    std::string custom_background_path;
    TexturePtr app_banner_texture;
    std::array<TexturePtr, 6> rating_star_textures;
    // Given up by other code; back to the device's pool at the start of the next frame.
    std::vector<OwnedTexture> texture_release_queue;
    // UI/FSUIBackgroundPath as the last frame saw it.
    std::string last_background_setting;

    std::vector<const InputManager::HotkeyInfo*> hotkey_list_cache;
    std::vector<SearchDirectoryEntry> game_list_directories_cache;
    std::unordered_map<std::string, std::string> cover_image_cache;

    std::unique_ptr<INISettingsInterface> game_settings_interface;
    // Counts every open and close of the per-game store, so that an edit answered later (a dialog's
    // callback) finds out whether the store it was aimed at is still the one open.
    u64 game_settings_generation = 0;
    // The game-list entry whose settings are open (a copy, never a pointer into the list), the game's
    // patches and cheats with the names its store enables, and the settings window's page.
    std::unique_ptr<GameList::Entry> game_settings_entry;
    std::vector<Patch::PatchListing> game_patch_list, game_cheat_list;
    std::vector<std::string> enabled_game_patch_cache, enabled_game_cheat_cache;
    u32 game_cheat_unlabelled_count = 0;
    std::vector<GSAdapterInfo> graphics_adapter_list_cache;
    s32 settings_page = 1;
    std::atomic<bool> settings_changed{false};
    std::atomic<bool> game_settings_changed{false};

    PageDrawers pages;
    // The machine's boot (FullscreenUI::InstallHooks); null while no machine is linked in.
    VMManager::AsyncBoot boot = nullptr;
};

State& S();

} // namespace FullscreenUI
