/*
 * Draws the settings window each frame: a bar of page buttons at the top, the current page below
 * it and the key hints of the footer. The current page is kept as a number in the shared state;
 * the bar changes it first and the page area reads it afterwards, so a switch shows in the same
 * frame. An open game store decides which pages are listed, whether the title names the game and
 * where the advanced flag is read. Titles, icons and drawing go by the page's enum value, while
 * stepping and highlighting go by its position in the current list.
 */
#include "core/ImGui/settings/settings_window.h"

#include "core/ImGui/settings/settings_icons.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/VMManager/VMManager.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <string>

namespace FullscreenUI {
namespace {

using P = SettingsPage;

constexpr std::array kGlobalPages{P::Interface,    P::BIOS,    P::Emulation,    P::Graphics, P::OnScreenDisplay,
                                  P::Audio,        P::MemoryCard, P::NetworkHDD, P::Folders, P::Achievements,
                                  P::Controller,   P::Hotkey,  P::Advanced};
// The order is that of the buttons in the bar. GameFixes must stay last, because SettingsPageList
// hides it by dropping the last element.
constexpr std::array kGamePages{P::Summary,  P::Emulation,       P::Patches, P::Cheats,     P::Graphics,
                                P::OnScreenDisplay, P::Audio,    P::MemoryCard, P::GameFixes};

// Indexed by the value of SettingsPage, so the order must follow the enum and not the page lists.
// The size is fixed by Count: a title left out would compile and leave a null pointer at the end.
constexpr std::array<const char*, static_cast<size_t>(P::Count)> kTitles{
    "Summary",          "Interface Settings",      "BIOS Settings",     "Emulation Settings",
    "Graphics Settings", "On-Screen Display Settings", "Audio Settings", "Memory Card Settings",
    "Network & HDD Settings", "Folder Settings",   "Achievements Settings", "Controller Settings",
    "Hotkey Settings",  "Advanced Settings",       "Patches",           "Cheats",
    "Game Fixes"};

// Follows the enum's order in the same way as kTitles.
constexpr std::array<const char*, static_cast<size_t>(P::Count)> kIcons{
    Icons::kSummary, Icons::kInterface, Icons::kBIOS,      Icons::kEmulation, Icons::kGraphics, Icons::kOSD,
    Icons::kAudio,   Icons::kMemoryCard, Icons::kNetwork,  Icons::kFolders,   Icons::kAchievements,
    Icons::kController, Icons::kHotkey, Icons::kAdvanced,  Icons::kPatches,   Icons::kCheats,   Icons::kAdvanced};

// A page key this frame: its first press or Dear ImGui's key repeat while held.
bool page_key(u16 key) {
    return ImGuiKeys::IsKeyPressed(key) || ImGui::IsKeyPressed(key - ImGuiKeys::kNamedKeyBegin, true);
}

// True for an open popup of any ID at any level; used to keep the page keys from turning the page
// under a dialog.
bool any_popup_open() {
    return ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// The advanced flag always comes from the global settings; a game's file never decides it.
bool show_advanced_settings(bool game_settings, SettingsInterface* edited) {
    if (game_settings) return Host::GetBaseBoolSettingValue("UI", "ShowAdvancedSettings", false);
    bool value = false;
    // A missing store, a missing key and a stored false all give false.
    return edited && edited->GetBoolValue("UI", "ShowAdvancedSettings", &value) && value;
}

void draw_page(SettingsPage page, SettingsInterface* edited, bool show_advanced) {
    switch (page) {
    case P::Summary: DrawSummarySettingsPage(); break;
    case P::Interface: DrawInterfaceSettingsPage(); break;
    case P::BIOS: DrawBIOSSettingsPage(); break;
    case P::Emulation: DrawEmulationSettingsPage(); break;
    case P::Graphics: DrawGraphicsSettingsPage(edited, show_advanced); break;
    case P::OnScreenDisplay: DrawOSDSettingsPage(); break;
    case P::Audio: DrawAudioSettingsPage(); break;
    case P::MemoryCard: DrawMemoryCardSettingsPage(); break;
    case P::NetworkHDD: DrawNetworkHDDSettingsPage(); break;
    case P::Folders: DrawFoldersSettingsPage(); break;
    case P::Achievements: DrawAchievementsSettingsPage(); break;
    case P::Controller: DrawControllerSettingsPage(); break;
    case P::Hotkey: DrawHotkeySettingsPage(); break;
    case P::Advanced: DrawAdvancedSettingsPage(); break;
    case P::Patches: DrawPatchesOrCheatsSettingsPage(false); break;
    case P::Cheats: DrawPatchesOrCheatsSettingsPage(true); break;
    case P::GameFixes: DrawGameFixesSettingsPage(); break;
    // The page comes from a plain number in the state; a value outside the enum's pages draws
    // nothing.
    default: break;
    }
}

std::string window_title(SettingsPage page, bool game_settings) {
    const State& s = S();
    const char* title = Host::TranslateCStr("FullscreenUI", SettingsPageTitle(page));
    // A game's store can be open without a list entry, and then the page title stands alone.
    if (!game_settings || !s.game_settings_entry) return title;
    const GameList::Entry& e = *s.game_settings_entry;
    const std::string& game = (s.prefer_english_titles && !e.title_en.empty()) ? e.title_en : e.title;
    // For example "Audio Settings (Some Game)".
    return fmt::format("{} ({})", title, game);
}

void set_footer() {
    using namespace ImGuiFullscreen;
    const std::string_view change = Host::TranslateView("FullscreenUI", "Change Page");
    const std::string_view navigate = Host::TranslateView("FullscreenUI", "Navigate");
    const std::string_view select = Host::TranslateView("FullscreenUI", "Select");
    const std::string_view back = Host::TranslateView("FullscreenUI", "Back");
    // The hints follow the input device in use: button glyphs for a gamepad, key symbols
    // otherwise.
    if (IsGamepadInputActive()) {
        const ButtonGlyphs g = GetButtonGlyphSet();
        // Swapped buttons exchange the glyphs of Select and Back: normally 0 selects and 1 goes
        // back, swapped 1 selects and 0 goes back.
        const bool swap = GetSwapGamepadButtons();
        const FooterTextPair pairs[] = {
            {g.glyph[5], change}, {g.glyph[6], navigate}, {g.glyph[swap ? 1 : 0], select}, {g.glyph[swap ? 0 : 1], back}};
        SetFooterTextFromPairs(pairs);
    } else {
        const FooterTextPair pairs[] = {{"\xe2\x8f\xb4\xe2\x8f\xb5", change}, // U+23F4 U+23F5
                                        {"\xe2\x8f\xb6\xe2\x8f\xb7", navigate}, // U+23F6 U+23F7
                                        {"\xe2\x90\xae", select},               // U+242E
                                        {"\xe2\x90\xaf", back}};                // U+242F
        SetFooterTextFromPairs(pairs);
    }
}

} // namespace

// The span points into the constant arrays above, so it stays valid after the call. The advanced
// flag has no effect on the global list.
std::span<const SettingsPage> SettingsPageList(bool game_settings, bool show_advanced) {
    if (!game_settings) return kGlobalPages;
    // Nine pages with the advanced flag, eight without it.
    return std::span<const SettingsPage>(kGamePages).first(show_advanced ? kGamePages.size() : kGamePages.size() - 1);
}

const char* SettingsPageIcon(SettingsPage page) {
    const size_t i = static_cast<size_t>(page);
    // A value past the table gives an empty string, so callers need no null check for it.
    return i < kIcons.size() ? kIcons[i] : "";
}

const char* SettingsPageTitle(SettingsPage page) {
    const size_t i = static_cast<size_t>(page);
    return i < kTitles.size() ? kTitles[i] : "";
}

size_t SettingsPagePosition(std::span<const SettingsPage> list, SettingsPage page) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == page) return i;
    // A page that is not in the list, such as GameFixes while it is hidden, counts as the first
    // position. The result can index the list as long as the list is not empty.
    return 0;
}

// Moves one place and wraps at both ends: with 9 pages, back from 0 gives 8 and forward from 8
// gives 0. Only the sign of step matters, and 0 counts as forward. A position past the end also
// goes to 0 when stepping forward.
size_t StepSettingsPosition(size_t position, size_t count, int step) {
    if (count == 0) return 0;
    if (step < 0) return position == 0 ? count - 1 : position - 1;
    return position + 1 >= count ? 0 : position + 1;
}

void DrawSettingsWindow() {
    using namespace ImGuiFullscreen;
    State& s = S();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const bool vm_valid = VMManager::IsVMValid();
    // With a running game both areas are slightly transparent. Without one the bar is opaque, and
    // the page area is fully clear if there is a custom background, so that the background shows
    // through.
    const float bar_alpha = vm_valid ? 0.9f : 1.0f;
    const float page_alpha = vm_valid ? 0.9f : (s.has_custom_background ? 0.0f : 1.0f);

    const bool game_settings = s.game_settings_interface != nullptr;
    SettingsInterface* edited = GetEditedSettingsStore(true);
    const bool show_advanced = show_advanced_settings(game_settings, edited);

    // 48 layout units in all: 26 as the height given to the buttons and title, 10 twice as the
    // padding given to BeginNavBar, and 2 more. The page area starts at this height.
    const float bar_height = LayoutScale(26.0f) + 2.0f * LayoutScale(10.0f) + LayoutScale(2.0f);
    ImVec4 bar_color = Colors().primary;
    bar_color.w = bar_alpha;
    if (BeginFullscreenWindow(ImVec2(0.0f, 0.0f), ImVec2(display.x, bar_height), "settings_category", bar_color)) {
        const std::span<const SettingsPage> pages = SettingsPageList(game_settings, show_advanced);
        size_t position = SettingsPagePosition(pages, static_cast<SettingsPage>(s.settings_page));
        BeginNavBar(15.0f, 10.0f);
        // While a popup is open the arrow and shoulder buttons are not read here, so moving inside
        // a dialog does not change the page.
        if (!any_popup_open()) {
            int step = 0;
            // The backward keys are tested first, so they win if both directions are pressed in
            // one frame.
            if (page_key(ImGuiKeys::GamepadDpadLeft) || page_key(ImGuiKeys::GamepadL1) || page_key(ImGuiKeys::LeftArrow))
                step = -1;
            else if (page_key(ImGuiKeys::GamepadDpadRight) || page_key(ImGuiKeys::GamepadR1) ||
                     page_key(ImGuiKeys::RightArrow))
                step = 1;
            if (step != 0) {
                // The local position moves along with the stored page, so the title and the
                // highlighted button below already show the new page in this frame.
                position = StepSettingsPosition(position, pages.size(), step);
                s.settings_page = static_cast<s32>(pages[position]);
                QueueResetFocus(FocusResetType::ViewChanged);
            }
        }
        // With a running game Back returns to the previous window; without one it goes to the
        // landing window.
        if (NavButton(Icons::kBack, true, true, -1.0f, 26.0f, LargeFont())) {
            if (vm_valid) {
                ReturnToPreviousWindow();
            } else {
                SwitchToLanding();
            }
        }
        NavTitle(window_title(pages[position], game_settings).c_str(), 26.0f, LargeFont());
        // The count and size must match the buttons the loop below draws, as the space for them is
        // worked out beforehand.
        RightAlignNavButtons(static_cast<u32>(pages.size()), 25.0f, 26.0f);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (NavButton(SettingsPageIcon(pages[i]), i == position, true, 25.0f, 26.0f, LargeFont())) {
                // The title and highlight were worked out from the old position and follow in the
                // next frame; the page area below already uses the new page.
                s.settings_page = static_cast<s32>(pages[i]);
                QueueResetFocus(FocusResetType::ViewChanged);
            }
        }
        EndNavBar();
    }
    EndFullscreenWindow();

    // A page change shows the new page from its first row.
    if (IsFocusResetQueued() && static_cast<u8>(GetQueuedFocusResetType()) >= static_cast<u8>(FocusResetType::ViewChanged))
        ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));

    ImVec4 page_color = Colors().background;
    page_color.w = page_alpha;
    // The page number in the name gives each page its own Dear ImGui window, and with it its own
    // scroll position and stored state.
    const std::string page_window = fmt::format("settings_page_{}", s.settings_page);
    // Fills the height between the bar and 34 layout units left free at the bottom: at scale 1 on
    // a display 720 high, the page starts at 48 and is 638 high.
    if (BeginFullscreenWindow(ImVec2(0.0f, bar_height),
                              ImVec2(display.x, display.y - bar_height - LayoutScale(34.0f)), page_window.c_str(),
                              page_color, 0.0f, ImVec2(12.0f, 0.0f))) {
        ApplyQueuedFocusReset();
        // Asks for focus first, so that a close request made while another window, such as a
        // dialog, has the focus does not leave the settings.
        if (ImGui::IsWindowFocused() && IsCloseMenuRequested()) ReturnToPreviousWindow();
        // Held until the page is drawn completely. Rows that lock the settings again, such as the
        // clamping row, rely on the same thread being able to take this lock more than once.
        auto lock = Host::LockSettings();
        // The window's own choice of store is passed on; the page sees the same one.
        draw_page(static_cast<SettingsPage>(s.settings_page), edited, show_advanced);
    }
    EndFullscreenWindow();

    // Set anew each frame, so the hints change as soon as the user turns from gamepad to keyboard
    // or back.
    set_footer();
}

} // namespace FullscreenUI
