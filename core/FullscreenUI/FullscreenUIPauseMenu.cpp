// Dear ImGui's vector operators, before anything includes its internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "core/FullscreenUI/FullscreenUIPauseMenu.h"

#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUIGameList.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"
#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "GS/GS/GS.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "core/Achievements/Achievements.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/VMManager/VMManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <ctime>

namespace FullscreenUI {
namespace {

// The position in this array is the item's PauseItem value, and kMainIcons and the literal indexes
// in DrawPauseMenuWindow follow the same order. A new or moved item has to change in the enum,
// both arrays and those calls together, or a button gets another item's icon or action. For
// "Switch Renderer", button_text puts in the wording that fits the renderer in use.
constexpr std::array<const char*, 11> kMainLabels = {"Resume Game",  "Toggle Frame Limit", "Load State",   "Save State",
                                                     "Game Settings", "Achievements",      "Save Screenshot", "Switch Renderer",
                                                     "Change Disc",  "Settings",           "Close Game"};
// PauseMenuInitialLabel picks the last entry by its index 3, so a change of order here also moves
// the item that gets the first focus.
constexpr std::array<const char*, 4> kExitLabels = {"Back To Pause Menu", "Reset System", "Exit And Save State",
                                                    "Exit Without Saving"};
constexpr std::array<const char*, 3> kAchievementLabels = {"Back To Pause Menu", "Achievements", "Leaderboards"};
constexpr std::array<const char*, 11> kMainIcons = {"\uF04B", "\uF050", "\uF0E2", "\uF019", "\uF0AD", "\uF091",
                                                    "\uF030", "\uF1FC", "\uF51F", "\uF1DE", "\uF011"};
constexpr std::array<const char*, 4> kExitIcons = {"\u23CC", "\uE4BB", "\uF0C7", "\uF011"};
constexpr std::array<const char*, 3> kAchievementIcons = {"\u23CC", "\uF091", "\uF2F2"};

// Only the state changes here. DrawPauseMenuWindow has already read the sub-list for the running
// frame, so the new list appears on the next one, where the queued reset gives focus to its
// initial item.
void go_to_submenu(PauseSubMenu menu) {
    State& s = S();
    s.current_window = FullscreenWindow::PauseMenu;
    s.current_pause_submenu = static_cast<s32>(menu);
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}


std::string item_text(const char* icon, const char* label) { return IconText(icon, label); }

std::string switch_renderer_label() {
    return GSIsHardwareRenderer() ? "Switch To Software Renderer" : "Switch To Hardware Renderer";
}

// The text a button of the current list shows (its id is the hash of it).
std::string button_text(PauseSubMenu menu, size_t i) {
    switch (menu) {
    case PauseSubMenu::Exit: return item_text(kExitIcons[i], kExitLabels[i]);
    case PauseSubMenu::Achievements: return item_text(kAchievementIcons[i], kAchievementLabels[i]);
    default:
        // The wording changes with the renderer, and the button's id with it, so code that looks
        // the button up has to go through button_text and not through kMainLabels.
        if (static_cast<PauseItem>(i) == PauseItem::SwitchRenderer)
            return item_text(kMainIcons[i], switch_renderer_label().c_str());
        return item_text(kMainIcons[i], kMainLabels[i]);
    }
}

// Draws one item and tells whether it was pressed. The id is computed from the same text the
// widget receives, in the same window, so that focus can be given before the item is submitted.
bool button(PauseSubMenu menu, size_t i, bool enabled, bool focus) {
    const std::string text = button_text(menu, i);
    if (focus) ImGui::SetFocusID(ImGui::GetID(text.c_str()), ImGui::GetCurrentWindow());
    const bool pressed = ImGuiFullscreen::SelectableMenuButton(text.c_str(), false, enabled, 26.0f, ImGuiFullscreen::LargeFont());
    // The window's navigation start (after a focus reset) lands here too, not on the first item.
    if (focus) ImGui::SetItemDefaultFocus();
    return pressed;
}

// The conditions are tested before posting, but the machine may be gone when the posted work runs,
// so the two Show functions test it again for themselves.
void post_achievement_window(bool leaderboards) {
    if (!VMManager::IsVMValid() || !Achievements::IsActive()) return;
    PostToGSThread([leaderboards] {
        if (!ImGuiManager::InitializeFullscreenUI()) return;
        if (leaderboards)
            ShowLeaderboardsWindow();
        else
            ShowAchievementsWindow();
    });
}

void open_window(FullscreenWindow window) {
    State& s = S();
    // Coming from the pause menu, was_paused_on_menu_open is left alone: reading the state now
    // could take a pause made for the menu for one that was there before it.
    if (s.current_window != FullscreenWindow::PauseMenu) {
        // Read before the pause request below, so that it records how the machine was before the
        // window opened.
        s.was_paused_on_menu_open = VMManager::GetState() == VMState::Paused;
        if (Host::GetBoolSettingValue("UI", "PauseOnMenu", true) && !s.was_paused_on_menu_open) PauseForMenuOpen();
        ImGuiFullscreen::ForceKeyboardNavigation();
    }
    s.current_window = window;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

// Everything goes to the background draw list at absolute positions, so the pause window, which
// has no background of its own, lies over it. The left column advances y and the right one ry, and
// an absent line takes no space.
void draw_header() {
    using namespace ImGuiFullscreen;
    State& s = S();
    const UIColors& colors = Colors();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    dl->AddRectFilled(ImVec2(0, 0), display, PackColor(ImVec4(colors.background.x, colors.background.y,
                                                               colors.background.z, 200.0f / 255.0f)));
    const u32 text = PackColor(ImVec4(colors.background_text.x, colors.background_text.y, colors.background_text.z, 1.0f));
    const FontPair large = LargeFont(), medium = MediumFont();
    const float x = LayoutScale(90.0f);
    float y = LayoutScale(10.0f);
    dl->AddText(large.font, large.size, ImVec2(x, y), text, s.current_game_title.c_str());
    y += large.size;
    const std::string_view file = Path::GetPathFileName(s.current_game_path);
    if (!file.empty()) {
        y += LayoutScale(4.0f);
        dl->AddText(medium.font, medium.size, ImVec2(x, y), text, file.data(), file.data() + file.size());
        y += medium.size;
    }
    y += LayoutScale(4.0f);
    dl->AddText(medium.font, medium.size, ImVec2(x, y), text, s.current_game_subtitle.c_str());
    y += medium.size;
    float extra = 0.0f;
    if (Achievements::IsActive()) {
        std::string presence;
        {
            auto lock = Achievements::LockClient();
            presence = Achievements::GetRichPresenceString();
        }
        if (!presence.empty()) {
            y += LayoutScale(4.0f);
            const float wrap = LayoutScale(350.0f);
            const ImVec2 size = medium.font->CalcTextSizeA(medium.size, FLT_MAX, wrap, presence.c_str());
            dl->AddText(medium.font, medium.size, ImVec2(x, y), text, presence.c_str(), nullptr, wrap);
            // The height beyond the first line, plus 2 units, by which the cover box grows along
            // with wrapped text. With a 20 pixel font at scale 1, three lines give 60 - 20 + 2 =
            // 42, so the box is 132 high instead of 90.
            extra = std::max(0.0f, size.y - medium.size) + LayoutScale(2.0f);
        }
    }
    const ImVec2 box_min(LayoutScale(10.0f), LayoutScale(10.0f));
    const ImVec2 box_max(box_min.x + LayoutScale(60.0f), box_min.y + LayoutScale(90.0f) + extra);
    {
        // The entry points into the game list, so the lock is held until its cover has been drawn.
        auto lock = GameList::GetLock();
        if (const GameList::Entry* entry = GameList::GetEntryForPath(s.current_game_path.c_str())) {
            DrawEntryCoverInRect(*entry, dl, box_min, box_max);
        } else {
            // The box is 60 units wide and at least 90 high, so the icon is requested as a 60 unit
            // square and then fitted by its own proportions.
            const float side = std::min(box_max.x - box_min.x, box_max.y - box_min.y);
            if (FullscreenTexture* icon = GetCachedTextureAtSize("fullscreenui/media-cdrom.svg", side, side, 0)) {
                const Rect r = FitRectToAspect({box_min.x, box_min.y, box_max.x, box_max.y},
                                               static_cast<float>(icon->GetWidth()), static_cast<float>(icon->GetHeight()), false);
                dl->AddImage(icon->GetID(), ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
            }
        }
    }
    char clock[256];
    const std::time_t now = std::time(nullptr);
    std::strftime(clock, sizeof(clock), "%X", std::localtime(&now));
    const float right = display.x - LayoutScale(10.0f);
    float ry = LayoutScale(10.0f);
    dl->AddText(large.font, large.size, ImVec2(right - large.font->CalcTextSizeA(large.size, FLT_MAX, 0.0f, clock).x, ry), text, clock);
    ry += large.size;
    if (!s.current_game_serial.empty()) {
        const s64 session = SessionPlayTimeSeconds();
        const std::string lines[] = {
            fmt::format(fmt::runtime(Tr("This Session: {}")), GameList::FormatTimespan(session, true)),
            fmt::format(fmt::runtime(Tr("All Time: {}")),
                        GameList::FormatTimespan(GameList::GetPlayedTimeForSerial(s.current_game_serial) + session, true))};
        for (const std::string& line : lines) {
            ry += LayoutScale(4.0f);
            const float w = medium.font->CalcTextSizeA(medium.size, FLT_MAX, 0.0f, line.c_str()).x;
            dl->AddText(medium.font, medium.size, ImVec2(right - w, ry), text, line.c_str());
            ry += medium.size;
        }
    }
}

// Up on the first item focuses the last, down on the last the first.
void wrap_focus(PauseSubMenu menu) {
    // An open popup owns the arrow keys, so the list behind it must not move its focus.
    if (ImGui::GetTopMostPopupModal() || GImGui->OpenPopupStack.Size > 0) return;
    const bool up = ImGuiKeys::IsKeyPressed(ImGuiKeys::UpArrow) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadDpadUp);
    const bool down = ImGuiKeys::IsKeyPressed(ImGuiKeys::DownArrow) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadDpadDown);
    if (!up && !down) return;
    const size_t count = PauseMenuLabels(menu).size();
    // These ids match the buttons only because they are hashed from the same text in the same
    // window and id scope, so the call belongs inside the pause window's button list.
    const ImGuiID first = ImGui::GetID(button_text(menu, 0).c_str());
    const ImGuiID last = ImGui::GetID(button_text(menu, count - 1).c_str());
    if (first == 0 || last == 0) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // NavId still names the item focused before this key press, so a move from the second item to
    // the first does not wrap straight on to the last.
    if (up && GImGui->NavId == first)
        ImGui::SetFocusID(last, window);
    else if (down && GImGui->NavId == last)
        ImGui::SetFocusID(first, window);
}

} // namespace

s64 SessionPlayTimeSeconds() { return 0; }

// A CRC of 0 turns off loading, saving and the game settings. With a CRC set and hardcore mode on,
// only loading is off among these three. Items with no case of their own are enabled.
bool IsPauseItemEnabled(PauseItem item, const PauseMenuConditions& c) {
    switch (item) {
    case PauseItem::LoadState: return c.crc != 0 && !c.hardcore;
    case PauseItem::SaveState:
    case PauseItem::GameSettings: return c.crc != 0;
    case PauseItem::Achievements: return c.has_achievements_or_leaderboards;
    default: return true;
    }
}

// The spans look into constant arrays that live as long as the program, so a caller may keep them.
std::span<const char* const> PauseMenuLabels(PauseSubMenu menu) {
    switch (menu) {
    case PauseSubMenu::Exit: return kExitLabels;
    case PauseSubMenu::Achievements: return kAchievementLabels;
    default: return kMainLabels;
    }
}

const char* PauseMenuInitialLabel(PauseSubMenu menu) {
    // The exit list starts on "Exit Without Saving", the other two on their first entry.
    return menu == PauseSubMenu::Exit ? kExitLabels[3] : PauseMenuLabels(menu)[0];
}

bool IsAchievementsWindowOpen() { return S().current_window == FullscreenWindow::Achievements; }
bool IsLeaderboardsWindowOpen() { return S().current_window == FullscreenWindow::Leaderboards; }

void ShowAchievementsWindow() {
    if (!VMManager::IsVMValid()) return;
    if (!Achievements::HasAchievements()) {
        ImGuiFullscreen::ShowToast("\uF091", Tr("This game has no achievements."), 10.0f);
        return;
    }
    // The window is switched only after the preparation has succeeded, so a failure leaves the
    // current one in place.
    if (!Achievements::PrepareAchievementsWindow()) return;
    open_window(FullscreenWindow::Achievements);
}

void ShowLeaderboardsWindow() {
    if (!VMManager::IsVMValid()) return;
    if (!Achievements::HasLeaderboards()) {
        ImGuiFullscreen::ShowToast("\uF091", Tr("This game has no leaderboards."), 10.0f);
        return;
    }
    if (!Achievements::PrepareLeaderboardsWindow()) return;
    open_window(FullscreenWindow::Leaderboards);
}

void DrawPauseMenuWindow() {
    using namespace ImGuiFullscreen;
    State& s = S();
    draw_header();
    // A copy for the whole frame: a press below may change current_pause_submenu, yet the
    // remaining buttons and the focus check after them must go on working with the list that was
    // started.
    const PauseSubMenu menu = static_cast<PauseSubMenu>(s.current_pause_submenu);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const PauseMenuConditions cond{s.current_game_crc, Achievements::IsHardcoreModeActive(),
                                   Achievements::HasAchievementsOrLeaderboards()};
    // The window ends 34 units above the bottom of the display, which leaves room for the footer.
    // At scale 1 on a display 1080 high, its top is at 1080 - 34 - 720 = 326.
    if (BeginFullscreenWindow(ImVec2(0.0f, display.y - LayoutScale(34.0f) - LayoutScale(720.0f)),
                              LayoutScale(500.0f, 720.0f), "pause_menu", ImVec4(0, 0, 0, 0), 0.0f, LayoutScale(10.0f, 10.0f),
                              ImGuiWindowFlags_NoBackground)) {
        // The focus lands on the list's initial item once the window's navigation has settled (a frame or
        // two after the reset), so it is asked for until it is there.
        static bool initial_focus_pending = false;
        // The static flag carries a reset over the following frames until the loop after the
        // buttons finds NavId on the initial item.
        if (ApplyQueuedFocusReset()) initial_focus_pending = true;
        const bool reset = initial_focus_pending;
        const size_t count = PauseMenuLabels(menu).size();
        BeginMenuButtonList(static_cast<u32>(count), 1.0f, 15.0f, 10.0f, 26.0f);
        wrap_focus(menu);
        const std::string_view initial = PauseMenuInitialLabel(menu);
        auto focus = [&](size_t i) { return reset && PauseMenuLabels(menu)[i] == initial; };
        switch (menu) {
        case PauseSubMenu::Main: {
            // The close request is handled with the first item of each list: here it closes the
            // menu, in the two sub-lists it goes back to the main one.
            if (button(menu, 0, true, focus(0)) || IsCloseMenuRequested()) ClosePauseMenuStep();
            if (button(menu, 1, true, focus(1))) {
                ClosePauseMenuStep();
                DoToggleFrameLimit();
            }
            // OpenSaveSlotPage is called only on a press. It returns false, with a toast, when
            // there is nothing to load, and the menu then stays because current_window is cleared
            // only on success.
            if (button(menu, 2, IsPauseItemEnabled(PauseItem::LoadState, cond), focus(2)) && OpenSaveSlotPage(true))
                s.current_window = FullscreenWindow::None;
            if (button(menu, 3, IsPauseItemEnabled(PauseItem::SaveState, cond), focus(3)) && OpenSaveSlotPage(false))
                s.current_window = FullscreenWindow::None;
            if (button(menu, 4, IsPauseItemEnabled(PauseItem::GameSettings, cond), focus(4))) GoToRunningGameSettings();
            if (button(menu, 5, IsPauseItemEnabled(PauseItem::Achievements, cond), focus(5))) {
                // The sub-list is only worth a step when there are leaderboards to choose;
                // otherwise the achievements window opens directly.
                if (Achievements::HasLeaderboards())
                    go_to_submenu(PauseSubMenu::Achievements);
                else
                    post_achievement_window(false);
            }
            if (button(menu, 6, true, focus(6))) {
                GSQueueSnapshot(std::string(), 0);
                ClosePauseMenuStep();
            }
            if (button(menu, 7, true, focus(7))) {
                ClosePauseMenuStep();
                DoToggleSoftwareRenderer();
            }
            if (button(menu, 8, true, focus(8))) {
                s.current_window = FullscreenWindow::None;
                RequestChangeDisc();
            }
            if (button(menu, 9, true, focus(9))) GoToSettings();
            if (button(menu, 10, true, focus(10))) {
                // The exit list offers to save a state and saving needs a CRC, so without one the
                // machine is shut down directly and no state is asked for.
                if (s.current_game_crc != 0)
                    go_to_submenu(PauseSubMenu::Exit);
                else
                    RequestShutdown(false);
            }
            break;
        }
        case PauseSubMenu::Exit:
            if (button(menu, 0, true, focus(0)) || IsCloseMenuRequested()) go_to_submenu(PauseSubMenu::Main);
            if (button(menu, 1, true, focus(1))) RequestReset();
            if (button(menu, 2, true, focus(2))) RequestShutdown(true);
            if (button(menu, 3, true, focus(3))) RequestShutdown(false);
            break;
        case PauseSubMenu::Achievements:
            if (button(menu, 0, true, focus(0)) || IsCloseMenuRequested()) go_to_submenu(PauseSubMenu::Main);
            if (button(menu, 1, true, focus(1))) post_achievement_window(false);
            if (button(menu, 2, true, focus(2))) post_achievement_window(true);
            break;
        }
        EndMenuButtonList();
        // This has to stay before EndFullscreenWindow, because GetID hashes within the current
        // window and would give another id outside it.
        for (size_t i = 0; i < count && initial_focus_pending; ++i)
            if (PauseMenuLabels(menu)[i] == initial && GImGui->NavId == ImGui::GetID(button_text(menu, i).c_str()))
                initial_focus_pending = false;
    }
    EndFullscreenWindow();
    if (Achievements::HasAchievementsOrLeaderboards()) Achievements::DrawPauseMenuOverlays();
    const std::string change = Tr("Change Selection"), select = Tr("Select"), back = Tr("Return To Game");
    if (IsGamepadInputActive()) {
        const ButtonGlyphs g = GetButtonGlyphSet();
        const FooterTextPair pairs[] = {{g.glyph[6], change}, {g.glyph[0], select}, {g.glyph[1], back}};
        SetFooterTextFromPairs(pairs);
    } else {
        const FooterTextPair pairs[] = {{"\u23F5\u23F7", change}, {"\u242E", select}, {"\u242F", back}};
        SetFooterTextFromPairs(pairs);
    }
}

} // namespace FullscreenUI
