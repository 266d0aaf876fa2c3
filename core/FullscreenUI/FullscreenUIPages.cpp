/*
 * Fills the page table in the interface's shared state with a drawer for each window listed here,
 * the pages drawn over them and two shutdown steps, so that code holding the table can reach a
 * page without including its header.
 */
#include "core/FullscreenUI/FullscreenUIPages.h"

#include "core/FullscreenUI/FullscreenUIAbout.h"
#include "core/FullscreenUI/FullscreenUIBindings.h"
#include "core/FullscreenUI/FullscreenUICovers.h"
#include "core/FullscreenUI/FullscreenUIHddCreate.h"
#include "core/FullscreenUI/FullscreenUIPauseMenu.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"
#include "core/FullscreenUI/FullscreenUIWindows.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

namespace FullscreenUI {

// Only stores functions and calls none of them, so a repeated call writes the same entries again.
void InstallPages() {
    PageDrawers& p = S().pages;
    // The window's enum value is the array index, and a scoped enum needs the cast for that.
    auto set = [&p](FullscreenWindow w, void (*draw)()) { p.window[static_cast<size_t>(w)] = draw; };
    set(FullscreenWindow::Landing, DrawLandingWindow);
    set(FullscreenWindow::StartGame, DrawStartGameWindow);
    set(FullscreenWindow::Exit, DrawExitWindow);
    set(FullscreenWindow::GameList, DrawGameListWindow);
    set(FullscreenWindow::GameListSettings, DrawGameListSettingsWindow);
    set(FullscreenWindow::PauseMenu, DrawPauseMenuWindow);
    p.resume_state_selector = DrawResumeStateDialog;
    p.save_state_selector = DrawSaveStatePage;
    p.about_window = DrawAboutDialog;
    p.cover_downloader = DrawCoverDownloaderDialog;
    p.input_binding_dialog = DrawBindingCaptureWindow;
    p.cancel_hdd_creations = CancelAllHddCreations;
    p.stop_cover_downloader = ResetCoverDownloader;
}

} // namespace FullscreenUI
