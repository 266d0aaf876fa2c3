// The game list's settings page: the folders the scanner searches (with or without their subfolders), the
// default view, the sort order, the grid titles and the rescans. Everything lives in the base layer.
#include "core/FullscreenUI/FullscreenUIWindows.h"

#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"

#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/VMManager/VMManager.h"

#include <imgui.h>

#include <array>

namespace FullscreenUI {
namespace {

void go_to_game_list() {
    S().current_window = FullscreenWindow::GameList;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

// Under the settings lock: the folder moved between the two lists, or taken out of both.
void edit_folder(const std::string& path, bool from_recursive, bool to_other, bool remove) {
    {
        // Both lists change under one lock, so another thread that takes it cannot find the folder
        // halfway through a move.
        auto lock = Host::LockSettings();
        SettingsInterface* base = Host::GetBaseSettingsLayer();
        if (!base) return;
        if (remove) {
            base->RemoveFromStringList("GameList", "Paths", path.c_str());
            base->RemoveFromStringList("GameList", "RecursivePaths", path.c_str());
        } else if (to_other) {
            // from_recursive names the list the folder leaves: true moves it from RecursivePaths
            // to Paths, false from Paths to RecursivePaths. A new folder comes in with false, so
            // it ends up among those scanned with their subfolders.
            base->RemoveFromStringList("GameList", from_recursive ? "RecursivePaths" : "Paths", path.c_str());
            base->AddToStringList("GameList", from_recursive ? "Paths" : "RecursivePaths", path.c_str());
        }
        MarkStoreChanged(base);
        RefreshGameListDirectories(base);
    }
    // Asked for after the settings lock is released. Without a base layer the function has already
    // returned and nothing is scanned. False is the same request as the Scan For New Games row
    // makes.
    RescanGameDirectories(false);
}

// Opens the menu only; the chosen action runs later from the dialog's callback. The callback holds
// copies of the path and the flag, since dir refers to an element of the directory cache, which
// may have changed by then.
void folder_options(const SearchDirectoryEntry& dir) {
    ImGuiFullscreen::ChoiceDialogOptions options = {
        {IconText("\uF07C", "Open in File Browser"), false},
        {dir.recursive ? IconText("\uF65D", "Disable Subdirectory Scanning") : IconText("\uF65E", "Enable Subdirectory Scanning"),
         false},
        {IconText("\uF1F8", "Remove From List"), false},
        {IconText("\uF2D3", "Close Menu"), false},
    };
    ImGuiFullscreen::OpenChoiceDialog(fmt::format("\uF07B {}", dir.path), false, std::move(options),
                                      [path = dir.path, recursive = dir.recursive](s32 index, const std::string&, bool) {
                                          // A negative index means that no row was chosen. Row 3,
                                          // Close Menu, matches no action and just closes the
                                          // dialog.
                                          if (index < 0) return;
                                          if (index == 0) OpenURL(Path::CreateFileURL(path));
                                          if (index == 1) edit_folder(path, recursive, true, false);
                                          if (index == 2) edit_folder(path, recursive, false, true);
                                          ImGuiFullscreen::CloseChoiceDialog();
                                      });
}

// A "UI" key of the base layer as a choice among names; the row shows the chosen one.
template <size_t N>
void IntListRow(const std::string& title, const std::string& summary, const char* key,
                const std::array<const char*, N>& names) {
    // The stored number is a position in names. One outside the array, say 8 with eight names,
    // shows an empty value, and no option is then marked as the current one.
    const s32 value = Host::GetBaseIntSettingValue("UI", key, 0);
    const std::string shown = value >= 0 && static_cast<size_t>(value) < N ? Tr(names[static_cast<size_t>(value)]) : "";
    if (!ImGuiFullscreen::MenuButtonWithValue(title.c_str(), summary.c_str(), shown.c_str(), true, 50.0f,
                                              ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        return;
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (size_t i = 0; i < N; ++i) options.emplace_back(Tr(names[i]), static_cast<s32>(i) == value);
    // Only the pointer key is captured, so it has to point to text that outlives the dialog; the
    // callers pass string literals. The callback takes the lock for itself because it runs after
    // this row has been drawn.
    ImGuiFullscreen::OpenChoiceDialog(title, false, std::move(options), [key](s32 index, const std::string&, bool) {
        if (index >= 0) {
            auto lock = Host::LockSettings();
            if (SettingsInterface* base = Host::GetBaseSettingsLayer()) {
                base->SetIntValue("UI", key, index);
                MarkStoreChanged(base);
            }
        }
        ImGuiFullscreen::CloseChoiceDialog();
    });
}

// Holds the settings lock from the read to the write, so the value cannot change in between under
// another holder of the lock. Without a base layer the row is not drawn at all.
void ToggleRow(const std::string& title, const std::string& summary, const char* key, bool default_value) {
    auto lock = Host::LockSettings();
    SettingsInterface* base = Host::GetBaseSettingsLayer();
    if (!base) return;
    bool value = default_value;
    base->GetBoolValue("UI", key, &value);
    if (ImGuiFullscreen::ToggleButton(title.c_str(), summary.c_str(), &value, true, 50.0f, ImGuiFullscreen::LargeFont(),
                                      ImGuiFullscreen::MediumFont())) {
        base->SetBoolValue("UI", key, value);
        MarkStoreChanged(base);
    }
}

} // namespace

// A folder chosen in the file selector: scanned with its subfolders from now on.
void AddGameListSearchDirectory(const std::string& path) {
    // An empty path only closes the selector. Otherwise the folder is first removed from Paths, so
    // one already listed without its subfolders is switched over rather than kept in both lists.
    if (!path.empty()) edit_folder(path, false, true, false);
    ImGuiFullscreen::CloseFileSelector();
}

void DrawGameListSettingsWindow() {
    using namespace ImGuiFullscreen;
    State& s = S();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float h = GameListTitleBarHeight();
    DrawGameListTitleBar(Tr("Game List Settings").c_str(), false);

    // The end call is made in the failing case too, as with ImGui's own Begin and End. The window
    // fills the height between the title bar and the bottom 34 layout units.
    if (!BeginFullscreenWindow(ImVec2(0.0f, h), ImVec2(display.x, display.y - h - LayoutScale(34.0f)), "settings_parent",
                               Colors().background, 0.0f, ImVec2(LayoutScale(12.0f), 0.0f))) {
        EndFullscreenWindow();
        return;
    }
    // The focus test keeps a close request made while another window has the focus, such as an
    // open dialog, from leaving this page. The rest of the page is still drawn in this frame.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && IsCloseMenuRequested()) go_to_game_list();
    // Each row takes the settings lock for itself: the dialogs' callbacks take it again from the frame's end.
    BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    MenuHeading(Tr("Search Directories").c_str(), true);
    if (MenuButton(IconText("\uF65E", "Add Search Directory").c_str(),
                   Tr("Adds a new directory to the game search list.").c_str(), true, 50.0f, LargeFont(), MediumFont()))
        OpenFileSelector(IconText("\uF65E", "Add Search Directory"), true, AddGameListSearchDirectory, {}, std::string());
    // Drawn from the cached list, not from the store. folder_options just opens a dialog, so the
    // list is not edited while this loop walks it.
    for (const SearchDirectoryEntry& dir : s.game_list_directories_cache) {
        if (MenuButton(dir.path.c_str(),
                       Tr(dir.recursive ? "Scanning Subdirectories" : "Not Scanning Subdirectories").c_str(), true, 50.0f,
                       LargeFont(), MediumFont()))
            folder_options(dir);
    }
    MenuHeading(Tr("List Settings").c_str(), true);
    static constexpr std::array<const char*, 2> views = {"Game Grid", "Game List"};
    // Has to follow the order of GameListSortKey, because the row stores the position: Time Played
    // stands at 5, the value of TimePlayed. A new key needs its name at the same place here.
    static constexpr std::array<const char*, 8> sorts = {"Type", "Serial", "Title", "File Title",
                                                         "CRC",  "Time Played", "Last Played", "Size"};
    IntListRow(IconText("\uF84C", "Default View"), Tr("Sets which view the game list will open to."),
               "DefaultFullscreenUIGameView", views);
    IntListRow(IconText("\uF0DC", "Sort By"), Tr("Determines which field the game list will be sorted by."),
               "FullscreenUIGameSort", sorts);
    ToggleRow(IconText("\uF15D", "Sort Reversed"),
              Tr("Reverses the game list sort order from the default (usually ascending to descending)."),
              "FullscreenUIGameSortReverse", false);
    ToggleRow(IconText("\uF02B", "Show Titles"), Tr("Shows Titles for Games when in Game Grid View Mode"),
              "FullscreenUIShowGameGridTitles", true);
    MenuHeading(Tr("Operations").c_str(), true);
    if (MenuButton(IconText("\uF002", "Scan For New Games").c_str(),
                   Tr("Identifies any new files added to the game directories.").c_str(), true, 50.0f, LargeFont(),
                   MediumFont()))
        RescanGameDirectories(false);
    // The flag is what sets this apart from the row above: true forces the games already known to
    // be scanned again.
    if (MenuButton(IconText("\uF01E", "Rescan All Games").c_str(),
                   Tr("Forces a full rescan of all games previously identified.").c_str(), true, 50.0f, LargeFont(),
                   MediumFont()))
        RescanGameDirectories(true);
    EndMenuButtonList();
    EndFullscreenWindow();
    SetSelectionFooter(true);
}

} // namespace FullscreenUI
