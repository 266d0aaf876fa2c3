/*
 * Draws the About dialog as a centred modal popup, rebuilt on each call: banner, version,
 * description, then four link buttons and a close button. The buttons open the addresses in
 * kLinks, which GetAboutLink also hands out. Closing clears about_window_open in the shared
 * interface state.
 */
#include "core/FullscreenUI/FullscreenUIAbout.h"

#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenWidgets.h"

#include <imgui.h>

#include <array>

#ifndef QOR_BUILD_REVISION
#define QOR_BUILD_REVISION "unknown"
#endif

namespace FullscreenUI {
namespace {

// The project's pages; a build may point them elsewhere.
constexpr std::array<const char*, 4> kLinks = {
    "https://zamrix.invalid/", "https://zamrix.invalid/forums/", "https://zamrix.invalid/source/",
    "https://zamrix.invalid/source/LICENSE"};

} // namespace

// Formatted on the first call, so the translation in force at that moment stays for the rest of
// the process.
const std::string& GetAboutVersionText() {
    static const std::string text = fmt::format(fmt::runtime(Tr("Version: {}")), QOR_BUILD_REVISION);
    return text;
}

// The index is not checked; it must be 0 to 3.
const char* GetAboutLink(int index) { return kLinks[static_cast<size_t>(index)]; }

void DrawAboutDialog() {
    using namespace ImGuiFullscreen;
    State& s = S();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(LayoutScale(1000.0f, 600.0f));
    // The pivot of one half puts the window's centre, not its corner, on this point: a 1920x1080
    // display gives (960, 540).
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const char* title = "About ZAMRIX";
    ImGui::OpenPopup(title);
    PushFontPair(LargeFont());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(30.0f, 30.0f));
    if (ImGui::BeginPopupModal(title, &s.about_window_open, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize)) {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ImVec2 box(ImGui::GetContentRegionAvail().x, LayoutScale(76.0f));
        // The banner may be absent. Its 76-unit strip is reserved either way, so the text below
        // does not move.
        if (FullscreenTexture* banner = s.app_banner_texture.get()) {
            const Rect r = FitRectToAspect({pos.x, pos.y, pos.x + box.x, pos.y + box.y},
                                           static_cast<float>(banner->GetWidth()), static_cast<float>(banner->GetHeight()), false);
            ImGui::GetWindowDrawList()->AddImage(banner->GetID(), ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
        }
        // AddImage draws straight into the window's list and leaves the cursor alone, so the
        // cursor is moved past the banner by hand.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + LayoutScale(76.0f) + LayoutScale(2.0f));
        const std::string& version = GetAboutVersionText();
        // Centres the line: text 200 pixels wide in a 1000-pixel window starts at 400.
        ImGui::SetCursorPosX((ImGui::GetWindowWidth() - ImGui::CalcTextSize(version.c_str()).x) * 0.5f);
        ImGui::TextUnformatted(version.c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(12.0f)));
        ImGui::TextWrapped("%s", Tr("ZAMRIX is the console core that draws this game's pictures. It models the graphics "
                                    "hardware of the PS2 and the units around it, so that the game runs and looks right "
                                    "on your PC.").c_str());
        ImGui::NewLine();
        ImGui::TextWrapped("%s", "");
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
        // The order must match kLinks, because button i opens entry i.
        const std::array<std::pair<const char*, const char*>, 4> buttons = {{{"\uF0AC", "Website"},
                                                                             {"\uF756", "Support Forums"},
                                                                             {"\uF188", "Source Repository"},
                                                                             {"\uF1EA", "License"}}};
        for (size_t i = 0; i < buttons.size(); ++i)
            if (SelectableMenuButton(IconText(buttons[i].first, buttons[i].second).c_str(), false, true, 26.0f, LargeFont()))
                OpenURL(kLinks[i]);
        if (SelectableMenuButton(IconText("\uF2D3", "Close").c_str(), false, true, 26.0f, LargeFont()) ||
            IsCloseMenuRequested()) {
            // Both steps are needed: OpenPopup above runs on each draw, so a dialog drawn again
            // would reopen.
            ImGui::CloseCurrentPopup();
            s.about_window_open = false;
        } else {
            std::string footer;
            BuildSelectionFooter(footer, true);
            SetFooterText(footer);
        }
        EndMenuButtonList();
        ImGui::EndPopup();
    }
    // Undoes the two style pushes made before BeginPopupModal, so it must run even when the popup
    // was not drawn.
    ImGui::PopStyleVar(2);
    PopFontPair();
}

} // namespace FullscreenUI
