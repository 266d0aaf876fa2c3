/*
 * Draws the landing, start, exit and game list pages anew each frame and acts on their input in
 * the same pass. A page is left by writing another value to the shared state's current window,
 * mostly through go_to, which also queues a focus reset for the next page to apply. The three menu
 * pages share one order: header and text colour, menu items, shortcuts, end of menu, colour
 * popped, footer. The game list page instead holds the list lock, draws its title bar and places
 * the chosen view below it.
 */
#include "core/FullscreenUI/FullscreenUIWindows.h"

#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUICovers.h"
#include "core/FullscreenUI/FullscreenUIGameList.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"
#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/HostSettings.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/VMManager/VMManager.h"

#include <imgui.h>

namespace FullscreenUI {
namespace {

using ImGuiFullscreen::FooterTextPair;

// Gates the close request on the landing and start pages, so a press meant for a popup, a file
// selector or an input binding in progress does not also leave the page beneath.
bool nothing_else_open() {
    const State& s = S();
    return !s.save_state_selector_open && !s.about_window_open && !s.cover_downloader_open &&
           !s.achievements_login_open && s.input_binding_active == 0 && !ImGuiFullscreen::IsChoiceDialogOpen() &&
           !ImGuiFullscreen::IsFileSelectorOpen();
}

// The reset belongs to each change of page: the item that had focus is not part of the page that
// follows.
void go_to(FullscreenWindow window) {
    S().current_window = window;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

bool pressed(u16 pad, u16 key) { return ImGuiKeys::IsKeyPressed(pad) || ImGuiKeys::IsKeyPressed(key); }

// The footer glyphs of the pad's buttons by position, with the two swaps applied.
struct PadGlyphs {
    const char *confirm, *cancel, *top, *left, *choose, *move, *back, *start;
};
// The Nintendo layout exchanges entries 2 and 3: top takes glyph[2] there and glyph[3] otherwise,
// and left takes the other one. Confirm and cancel use entries 0 and 1 as the set delivers them.
PadGlyphs pad_glyphs() {
    const ImGuiFullscreen::ButtonGlyphs g = ImGuiFullscreen::GetButtonGlyphSet();
    const bool nintendo = ImGuiManager::IsNintendoButtonLayout();
    return {g.glyph[0], g.glyph[1], g.glyph[nintendo ? 2 : 3], g.glyph[nintendo ? 3 : 2],
            g.glyph[4], g.glyph[5], g.glyph[7], g.glyph[8]};
}

struct PageFrame {
    ImVec2 pos, size;
};

// Leaves one text colour pushed. The caller pops it once, after EndHorizontalMenu, or the colour
// would leak into whatever is drawn next.
PageFrame begin_page() {
    PageFrame f;
    DrawLandingHeader(&f.pos, &f.size);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGuiFullscreen::Colors().background_text);
    return f;
}

// Callers build both lists each frame and the input device in use picks one, so the hints change
// as soon as the player moves between pad and keyboard. A new shortcut needs an entry in both
// lists. The callers keep the translated texts in named locals, which live past this call.
void set_footer(std::initializer_list<FooterTextPair> pad, std::initializer_list<FooterTextPair> keys) {
    const std::vector<FooterTextPair> pairs(ImGuiFullscreen::IsGamepadInputActive() ? pad : keys);
    ImGuiFullscreen::SetFooterTextFromPairs(pairs);
}


} // namespace

// view_buttons also decides where the back button leads: the game list itself passes true and
// returns to the landing page, while a page opened from the list passes false and returns to the
// list.
void DrawGameListTitleBar(const char* title, bool view_buttons) {
    using namespace ImGuiFullscreen;
    State& s = S();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImVec4 color = Colors().primary;
    // Lowers the bar's alpha to nine tenths while a VM exists, so a primary colour with alpha 1.0
    // is drawn at 0.9.
    if (VMManager::IsVMValid()) color.w *= 0.9f;
    if (BeginFullscreenWindow(ImVec2(0.0f, 0.0f), ImVec2(display.x, GameListTitleBarHeight()), "gamelist_view", color)) {
        BeginNavBar(15.0f, 10.0f);
        if (NavButton("\u23CC", false, true, 26.0f, 26.0f, LargeFont()))
            go_to(view_buttons ? FullscreenWindow::Landing : FullscreenWindow::GameList);
        NavTitle(title, 26.0f, LargeFont());
        if (view_buttons) {
            // Reserves room for two buttons of 25 by 26; count and size must match the two
            // NavButton calls that follow, or they no longer end at the right edge.
            RightAlignNavButtons(2, 25.0f, 26.0f);
            if (NavButton("\uF84C", s.game_list_view == 0, true, 25.0f, 26.0f, LargeFont())) s.game_list_view = 0;
            if (NavButton("\uF03A", s.game_list_view == 1, true, 25.0f, 26.0f, LargeFont())) s.game_list_view = 1;
        }
        EndNavBar();
    }
    // Runs even when the begin call returned false, unlike EndNavBar, which is paired inside the
    // branch.
    EndFullscreenWindow();
}

// Comes to 2 + 2 * 10 + 26 = 48 layout units. The 10 is the padding given to BeginNavBar and the
// 26 the button height, so a change to either in the title bar has to be repeated here, or the
// view below overlaps the bar or leaves a gap.
float GameListTitleBarHeight() {
    using ImGuiFullscreen::LayoutScale;
    return LayoutScale(2.0f) + 2.0f * LayoutScale(10.0f) + LayoutScale(26.0f);
}

void OpenGameListWindow() {
    State& s = S();
    s.current_window = FullscreenWindow::GameList;
    // Each opening starts from the configured view, 0 (grid) when none is stored; a change made
    // with the title buttons or the shortcut lives only in the state.
    s.game_list_view = Host::GetBaseIntSettingValue("UI", "DefaultFullscreenUIGameView", 0);
    {
        // The base layer is handed over as a raw pointer, so the lock has to cover the whole
        // refresh; the block releases it before the focus reset.
        auto lock = Host::LockSettings();
        RefreshGameListDirectories(Host::GetBaseSettingsLayer());
    }
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

void DrawLandingWindow() {
    using namespace ImGuiFullscreen;
    const PageFrame f = begin_page();
    State& s = S();
    // The 4 is the number of items drawn below and has to follow when one is added or removed.
    if (BeginHorizontalMenu("landing_window", f.pos, f.size, 4)) {
        // Takes up the reset queued by the page change, before the first item is submitted.
        ApplyQueuedFocusReset();
        if (HorizontalMenuItem("fullscreenui/media-cdrom.svg", Tr("Game List").c_str(),
                               Tr("Launch a game from images scanned from your game directories.").c_str()))
            OpenGameListWindow();
        if (HorizontalMenuItem("fullscreenui/start-game.svg", Tr("Start Game").c_str(),
                               Tr("Launch a game from a file, disc, or starts the console without any disc inserted.").c_str()))
            go_to(FullscreenWindow::StartGame);
        if (HorizontalMenuItem("fullscreenui/applications-system.svg", Tr("Settings").c_str(),
                               Tr("Changes settings for the application.").c_str()))
            GoToSettings();
        // The item stands left of the ||, so it is drawn every frame whatever the close request
        // says. Closing here leads to the exit page and does not quit.
        if (HorizontalMenuItem("fullscreenui/exit.svg", Tr("Exit").c_str(),
                               Tr("Return to desktop mode, or exit the application.").c_str()) ||
            (nothing_else_open() && IsCloseMenuRequested()))
            go_to(FullscreenWindow::Exit);
    }
    // The shortcuts sit outside the menu's branch, so they work even if the menu was not drawn.
    // The else-if chain lets one of them act per frame, the first match winning.
    if (pressed(ImGuiKeys::GamepadBack, ImGuiKeys::F1))
        s.about_window_open = true;
    else if (pressed(ImGuiKeys::GamepadFaceUp, ImGuiKeys::Space))
        OpenGameListWindow();
    else if (pressed(ImGuiKeys::GamepadFaceLeft, ImGuiKeys::F11))
        DoToggleFullscreen();
    EndHorizontalMenu();
    ImGui::PopStyleColor();
    const PadGlyphs g = pad_glyphs();
    const std::string about = Tr("About"), navigate = Tr("Navigate"), list = Tr("Game List"),
                      fullscreen = Tr("Toggle Fullscreen"), select = Tr("Select"), exit = Tr("Exit");
    set_footer({{g.back, about}, {g.move, navigate}, {g.top, list}, {g.left, fullscreen}, {g.confirm, select}, {g.cancel, exit}},
               {{"\u2460", about}, {"\u246A", fullscreen}, {"\u23F4\u23F6", navigate}, {"\u243A", list},
                {"\u242E", select}, {"\u242F", exit}});
}

void DrawStartGameWindow() {
    using namespace ImGuiFullscreen;
    const PageFrame f = begin_page();
    if (BeginHorizontalMenu("start_game_window", f.pos, f.size, 4)) {
        ApplyQueuedFocusReset();
        if (HorizontalMenuItem("fullscreenui/start-file.svg", Tr("Start File").c_str(),
                               Tr("Launch a game by selecting a file/disc image.").c_str()))
            DoStartFile();
        if (HorizontalMenuItem("fullscreenui/drive-cdrom.svg", Tr("Start Disc").c_str(),
                               Tr("Start a game from a disc in your PC's DVD drive.").c_str()))
            DoStartDisc();
        if (HorizontalMenuItem("fullscreenui/start-bios.svg", Tr("Start BIOS").c_str(),
                               Tr("Start the console without any disc inserted.").c_str())) {
            // Only when a CPU thread took the boot does the page give way to it.
            if (DoStartBIOS()) S().current_window = FullscreenWindow::None;
        }
        if (HorizontalMenuItem("fullscreenui/back-icon.svg", Tr("Back").c_str(), Tr("Return to the previous menu.").c_str()) ||
            (nothing_else_open() && IsCloseMenuRequested()))
            go_to(FullscreenWindow::Landing);
    }
    // True asks for the page in its loading form. This runs after the items, so it can follow an
    // item chosen in the same frame.
    if (pressed(ImGuiKeys::GamepadFaceLeft, ImGuiKeys::F1)) OpenSaveSlotPage(true);
    EndHorizontalMenu();
    ImGui::PopStyleColor();
    const PadGlyphs g = pad_glyphs();
    const std::string navigate = Tr("Navigate"), global = Tr("Load Global State"), select = Tr("Select"), back = Tr("Back");
    set_footer({{g.move, navigate}, {g.left, global}, {g.confirm, select}, {g.cancel, back}},
               {{"\u23F4\u23F6", navigate}, {"\u2460", global}, {"\u242E", select}, {"\u242F", back}});
}

void DrawExitWindow() {
    using namespace ImGuiFullscreen;
    const PageFrame f = begin_page();
    if (BeginHorizontalMenu("exit_window", f.pos, f.size, 3)) {
        ApplyQueuedFocusReset();
        // A close request returns to the landing page, whose own close request leads here, so
        // repeated presses alternate between the two; leaving takes choosing one of the items
        // below.
        if (HorizontalMenuItem("fullscreenui/back-icon.svg", Tr("Back").c_str(), Tr("Return to the previous menu.").c_str()) ||
            IsCloseMenuRequested())
            go_to(FullscreenWindow::Landing);
        if (HorizontalMenuItem("fullscreenui/exit.svg", Tr("Exit ZAMRIX").c_str(),
                               Tr("Completely exits the application, returning you to your desktop.").c_str()))
            DoRequestExit();
        if (HorizontalMenuItem("fullscreenui/desktop-mode.svg", Tr("Desktop Mode").c_str(),
                               Tr("Exits full-screen mode, returning to the desktop interface.").c_str()))
            DoDesktopMode();
    }
    EndHorizontalMenu();
    ImGui::PopStyleColor();
    const PadGlyphs g = pad_glyphs();
    const std::string navigate = Tr("Navigate"), select = Tr("Select"), back = Tr("Back");
    set_footer({{g.move, navigate}, {g.confirm, select}, {g.cancel, back}},
               {{"\u23F4\u23F6", navigate}, {"\u242E", select}, {"\u242F", back}});
}

void DrawGameListWindow() {
    using namespace ImGuiFullscreen;
    State& s = S();
    // Held until the function returns, because the sorted list is refreshed first and the views
    // then draw from it; a scan taking the same lock cannot change entries in between.
    auto lock = GameList::GetLock();
    RefreshSortedGameList(s.prefer_english_titles);
    // Views outside the two are drawn as nothing and named as the grid.
    DrawGameListTitleBar(Tr(s.game_list_view == 1 ? "Game List" : "Game Grid").c_str(), true);
    if (pressed(ImGuiKeys::GamepadFaceUp, ImGuiKeys::F1)) {
        // Any value other than 0 goes to 0, so a stored view of, say, 5 is back on the grid after
        // one press. The title was drawn before this, so it names the new view a frame later than
        // the view itself appears.
        s.game_list_view = s.game_list_view == 0 ? 1 : 0;
    } else if (pressed(ImGuiKeys::GamepadStart, ImGuiKeys::F2)) {
        go_to(FullscreenWindow::GameListSettings);
    } else if (pressed(ImGuiKeys::GamepadBack, ImGuiKeys::F4)) {
        OpenCoverDownloader();
        // While this flag is set, nothing_else_open reports false; the popup reset then moves
        // focus from the list into the dialog.
        s.cover_downloader_open = true;
        QueueResetFocus(FocusResetType::PopupOpened);
    } else if (pressed(ImGuiKeys::GamepadL2, ImGuiKeys::F5)) {
        ShowToast(std::string(), Tr("Scanning for new games..."), 4.0f);
        RescanGameDirectories(false);
    }
    // The same height the title bar was drawn with, so the view starts right under it.
    const float h = GameListTitleBarHeight();
    if (s.game_list_view == 1)
        DrawGameListView(h);
    else if (s.game_list_view == 0)
        DrawGameGridView(h);
    // With a VM in any state but None, an empty window as large as the display is submitted, with
    // a white background at a quarter opacity.
    if (VMManager::GetState() != VMState::None) {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(display);
        // Begin paints the background, so the colour must be pushed before it. The position and
        // size set above apply to that next window only.
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1.0f, 1.0f, 1.0f, 0.25f));
        ImGui::Begin("##dummy", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                         ImGuiWindowFlags_NoCollapse);
        ImGui::End();
        ImGui::PopStyleColor();
    }
    const PadGlyphs g = pad_glyphs();
    const std::string select = Tr("Select Game"), covers = Tr("Cover Downloader"), settings = Tr("Settings"),
                      refresh = Tr("Refresh List"), view = Tr("Change View"), options = Tr("Launch Options"),
                      start = Tr("Start Game"), back = Tr("Back");
    set_footer({{g.choose, select}, {g.back, covers}, {g.start, settings}, {"\u21B2", refresh}, {g.top, view},
                {g.left, options}, {g.confirm, start}, {g.cancel, back}},
               {{"\u23F5\u23F7\u23F4\u23F6", select}, {"\u2460", view}, {"\u2461", settings}, {"\u2462", options},
                {"\u2463", covers}, {"\u2464", refresh}, {"\u242E", start}, {"\u242F", back}});
}

} // namespace FullscreenUI
