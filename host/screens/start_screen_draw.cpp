/*
 * Draws one frame of the start screen with Dear ImGui and turns clicks into model actions.
 * draw_start_screen picks a page function from view.page; the page lays out its widgets through
 * the setup UI kit and reports clicks through the small senders at the top, which end in
 * start_screen_action. The model changes at once, but the view is a snapshot taken before the
 * frame, so the effect of a click shows in the next view. A click on a row is replayed as the
 * moves that reach it from the selection in that snapshot, followed by the action a keyboard user
 * would press.
 */
#include "host/app/user_folder.h"
#include "host/screens/start_screen.h"
#include "setup/ui/setup_ui_kit.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>

namespace qor_host {
namespace {

using namespace qor_setup;
using qor_net::StartScreenAction;
using qor_net::StartScreenModel;
using qor_net::StartScreenPage;
using qor_net::StartScreenView;

// Red, green, blue, alpha. kNormal is for running text, kLight for the lines that should stand
// out, kWarning for port and router trouble in the host lobby, and kGrey for the small print under
// the menu.
const ImU32 kNormal = IM_COL32(205, 205, 195, 255);
const ImU32 kLight = IM_COL32(240, 236, 224, 255);
const ImU32 kWarning = IM_COL32(255, 184, 77, 255);
const ImU32 kGreen = IM_COL32(140, 230, 140, 255);
const ImU32 kGrey = IM_COL32(150, 150, 142, 255);

// Clicks enter the model by the same call the event loop uses for keys and gamepads, so both
// follow one path.
void send(StartScreenModel& m, StartScreenAction a) {
    qor_net::start_screen_action(m, int(a));
}

void send_all(StartScreenModel& m, const std::vector<int>& actions) {
    for (const int a : actions) qor_net::start_screen_action(m, a);
}

void space(float v) {
    ImGui::Dummy({1, ui_scale_x(v)});
}

// Gives -1 when no row is selected. start_moves then counts from just above row 0, so reaching row
// 0 of 5 takes one down.
int selected_row(const StartScreenView& v) {
    for (size_t i = 0; i < v.rows.size(); ++i)
        if (v.rows[i].selected) return int(i);
    return -1;
}

// The moves must go before accept, because accept carries no row number. With row 0 selected, a
// click on row 4 of 5 sends one up (the list wraps) and then accept.
void click_menu_row(StartScreenModel& m, const StartScreenView& v, int row) {
    send_all(m, start_moves(selected_row(v), row, int(v.rows.size())));
    send(m, StartScreenAction::accept);
}

// The 9 covers the rows numbered 0 to 8 in draw_settings_rows; Back has no number and is not
// counted. A row added there must raise this count too, or the shorter way round is worked out for
// the wrong length. From row 0 to row 8 is one up.
void move_to_settings_row(StartScreenModel& m, const StartScreenView& v, int row) {
    send_all(m, start_moves(v.settings_row, row, 9));
}

// A button that sends one action when activated.
void action_button(StartScreenModel& m, const char* label, StartScreenAction a, bool focused = false,
                   bool enabled = true) {
    // Only 2 means the button was activated. The menu also reads -1 and 1 from menu_button as left
    // and right; a plain action button ignores them.
    if (menu_button(label, focused, enabled) == 2) send(m, a);
}

// Cuts at the first newline and drops it: "a\nb\nc" gives "a" and "b\nc". Without a newline the
// second part is empty, and the callers test for that before they draw it.
std::pair<std::string, std::string> split_first_line(const std::string& text) {
    const size_t nl = text.find('\n');
    if (nl == std::string::npos) return {text, {}};
    return {text.substr(0, nl), text.substr(nl + 1)};
}

void draw_menu(StartScreenModel& m, const StartScreenView& v) {
    begin_screen("Ombrelune", true, false);
    // The labels go by position and do not come from the view, so their order has to match the
    // order of the model's menu rows. Index 4 and above reads QUIT.
    const char* labels[] = {"PLAY", "HOST ONLINE", "JOIN ONLINE", "SETTINGS"};
    for (size_t i = 0; i < v.rows.size(); ++i) {
        ImGui::PushID(int(i));
        const int r = menu_button(i < 4 ? labels[i] : "QUIT", v.rows[i].selected, !v.rows[i].disabled);
        ImGui::PopID();
        if (r == -1) send(m, StartScreenAction::left);
        if (r == 1) send(m, StartScreenAction::right);
        if (r == 2) click_menu_row(m, v, int(i));
    }
    // The footer is painted on the foreground list in viewport coordinates, so it neither moves
    // the buttons nor takes part in their layout.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const ImVec2 size = ui_viewport_size();
    ImGui::PushFont(body_font);
    const float h = ImGui::GetFontSize(), x = screen_margin(), y = size.y - ui_scale_x(118);
    // The three points of a tick, given as fractions of the font size h so that it scales with the
    // text, which starts 1.3 h to the right.
    dl->PathLineTo({x + 0.1f * h, y + 0.55f * h});
    dl->PathLineTo({x + 0.35f * h, y + 0.8f * h});
    dl->PathLineTo({x + 0.85f * h, y + 0.2f * h});
    dl->PathStroke(kGreen, 0, 0.12f * h);
    dl->AddText({x + 1.3f * h, y}, kGreen, "Game files ready.");
    const auto [first, second] = split_first_line(v.status);
    const float line = ImGui::GetTextLineHeight();
    dl->AddText({x, y + line + ui_scale_x(6)}, kGrey, first.c_str());
    if (!second.empty()) dl->AddText({x, y + 2 * line + ui_scale_x(8)}, kGrey, second.c_str());
    const char* online = "Online: ready";
    // The width is measured first so that the text can end a fixed margin from the right edge.
    const float w = ImGui::CalcTextSize(online).x;
    dl->AddText({size.x - ui_scale_x(60) - w, size.y - ui_scale_x(60)}, kGrey, online);
    ImGui::PopFont();
    end_screen();
}

void draw_player_rows(const StartScreenView& v) {
    for (const qor_net::LobbyEntry& p : v.players) player_row(p.name.c_str(), p.you, p.ping);
}

void draw_host_lobby(StartScreenModel& m, const StartScreenView& v) {
    begin_screen("Host online", false, true);
    const auto [line1, line2] = split_first_line(v.status);
    if (!line1.empty()) {
        // The wording of the status line chooses its look: a first line containing "join" becomes
        // a card whose click copies the address found by address_to_copy, and other lines are
        // plain or warning text by the phrases below. Rewording those messages where they are made
        // changes what is drawn here.
        if (line1.find("join") != std::string::npos) {
            if (copy_card(line1)) SDL_SetClipboardText(address_to_copy(line1).c_str());
        } else {
            const bool warn = line1.find("did not open") != std::string::npos ||
                              line1.find("forward") != std::string::npos || line1.find("router") != std::string::npos;
            text_paragraph(line1.c_str(), warn ? kWarning : kNormal);
        }
    }
    if (!line2.empty()) text_paragraph(line2.c_str(), kWarning);
    draw_player_rows(v);
    if (!v.hint.empty()) {
        space(8);
        text_paragraph(v.hint.c_str(), kNormal);
    }
    space(20);
    // can_start is passed twice: the button takes the focus look exactly when it can be pressed.
    action_button(m, "START GAME", StartScreenAction::accept, v.can_start, v.can_start);
    action_button(m, "CANCEL", StartScreenAction::back);
    end_screen();
}

// Only paints the text. Typing reaches the model through the event loop, so no ImGui input widget
// is involved and ImGui holds no second copy of the text.
void draw_text_field(const char* label, const std::string& text, bool caret) {
    ImGui::PushFont(body_font);
    if (label[0] != '\0') {
        ImGui::SetCursorPosX(screen_margin());
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddText(p, kNormal, label);
        // Draw list calls do not move the layout cursor, so a Dummy has to reserve the height of
        // the label here, and of the box at the end. Without them the next item would be drawn
        // over the field.
        ImGui::Dummy({1, ImGui::GetFontSize() + ui_scale_x(6)});
    }
    ImGui::SetCursorPosX(screen_margin());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Held to at least 1 so that a window narrower than its two margins still gives a positive
    // width.
    const float w = std::max(1.0f, ui_viewport_size().x - 2 * screen_margin()), h = ui_scale_x(52);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, {p.x + w, p.y + h}, IM_COL32(255, 255, 255, 10), 8);
    dl->AddRect(p, {p.x + w, p.y + h}, IM_COL32(236, 194, 84, 255), 8, 0, 2);
    const std::string shown = text.empty() ? " " : text;
    const ImVec2 at = {p.x + ui_scale_x(16), p.y + (h - ImGui::GetFontSize()) / 2};
    dl->AddText(at, kLight, shown.c_str());
    if (caret) {
        const float cx = at.x + ImGui::CalcTextSize(shown.c_str()).x;
        dl->AddRectFilled({cx, at.y}, {cx + 2, at.y + ImGui::GetFontSize()}, IM_COL32(255, 214, 64, 255));
    }
    ImGui::PopFont();
    ImGui::Dummy({w, h + ui_scale_x(12)});
}

void draw_join_setup(StartScreenModel& m) {
    begin_screen("Join online", false, true);
    // The edited text is read from the model and not from the view, which is why the frame loop
    // compares model->edit separately when it looks for changes.
    draw_text_field("HOST ADDRESS (IP OR DOMAIN)", m.edit, false);
    text_paragraph("An IP address or a domain name, with an optional :port.", kNormal);
    space(12);
    action_button(m, "CONNECT", StartScreenAction::accept);
    action_button(m, "BACK", StartScreenAction::back);
    end_screen();
}

void draw_connecting(StartScreenModel& m, const StartScreenView& v) {
    begin_screen("Join online", false, true);
    ImGui::SetCursorPosX(screen_margin());
    spinner(ui_scale_x(16), ui_scale_x(3));
    text_paragraph(("Connecting to " + m.address + "...").c_str(), kLight);
    if (!v.hint.empty()) text_paragraph(v.hint.c_str(), kNormal);
    space(12);
    action_button(m, "CANCEL", StartScreenAction::back);
    end_screen();
}

void draw_client_lobby(StartScreenModel& m, const StartScreenView& v) {
    begin_screen("Join online", false, true);
    draw_player_rows(v);
    if (!v.hint.empty()) text_paragraph(v.hint.c_str(), kLight);
    space(12);
    action_button(m, "LEAVE", StartScreenAction::back);
    end_screen();
}

// Leaves the "##dim" window open: the caller draws its panel inside and must call ImGui::End
// itself, as draw_settings and draw_error do.
void begin_dim_backdrop() {
    draw_screen_backdrop();
    const ImVec2 size = ui_viewport_size();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(size);
    // The window's own background is made transparent so that the backdrop shows through. Begin
    // has already used the colour when it returns, so it is popped straight away and does not leak
    // into the panel.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##dim", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus);
    ImGui::PopStyleColor();
    ImGui::GetWindowDrawList()->AddRectFilled({0, 0}, size, IM_COL32(0, 0, 0, 110));
}

// Built on the first call and kept for the rest of the run, so the path is not put together every
// frame and the returned reference stays valid.
const std::string& texture_pack_help() {
    static const std::string text = "Replace the game's textures with a ZAMRIX texture pack. Put the pack in " +
                                    (textures_folder_path() / "QRVX-31804" / "replacements").string() +
                                    ". Vulkan only.";
    return text;
}

// A popup's pick p of `count` values whose current index is `current`: the shorter way round in rights or lefts.
void step_to_pick(StartScreenModel& m, int pick, int current, int count) {
    // The distance going right, from 0 to count - 1; the second modulo is there because % gives a
    // negative result when pick is below current. Delay 1 to 10 of 11 values: k = 9, so 2 lefts
    // are sent, through 0 to 10. This relies on the model wrapping at both ends.
    const int k = ((pick - current) % count + count) % count;
    // An even count has a tie, which goes right: with 8 values half is 5, so k = 4 sends 4 rights.
    // With 11 values half is 6, so k = 5 still goes right and k = 6 becomes 5 lefts.
    const int half = count / 2 + 1;
    if (k < half) {
        for (int i = 0; i < k; ++i) send(m, StartScreenAction::right);
    } else {
        for (int i = 0; i < count - k; ++i) send(m, StartScreenAction::left);
    }
}

// Each row is drawn with its current value, and its result is then turned into moves to that row
// plus left, right or accept. The row numbers must match the model's, since the highlight
// (v.settings_row == k) and the moves both depend on them.
void draw_settings_rows(StartScreenModel& m, const StartScreenView& v) {
    static const char* const kUpscale[] = {"Native", "2x", "3x", "4x", "5x", "6x", "7x", "8x"};
    static const char* const kDelays[] = {"Auto", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    static const char* const kRenderers[] = {"Vulkan", "Software"};
    const char* editing_help = "Type a name (Enter: done, Esc: cancel). Empty uses your PC user name.";
    begin_rows("##settings_rows");
    set_rows_fallback_text(editing_help);
    const auto on_off = [](bool on) { return on ? "On" : "Off"; };
    // Name and port share m.edit while one of them is being edited, and the added underscore
    // stands for the caret. Otherwise the name is row 0's text without its first six characters;
    // substr throws if that text is shorter, so the prefix must keep that length.
    const std::string name = v.editing_name ? m.edit + "_" : v.rows[0].text.substr(6);
    const std::string port = v.editing_port ? m.edit + "_" : std::to_string(m.port);
    const auto row = [&](int k, const char* label, const char* value, bool non_default, bool arrows,
                         const char* description) {
        return settings_row(label, value, non_default, v.settings_row == k, arrows, description);
    };
    // For values with two states: any activation, whichever part of the row it came from, sends
    // right once, and that flips the setting.
    const auto toggle_on_click = [&](int k, int r) {
        if (r == 0) return;
        move_to_settings_row(m, v, k);
        send(m, StartScreenAction::right);
    };
    // The side arrows step the value directly, while a click on the row itself only opens the
    // list. The popup name must be the same string that is passed to choice_popup just after, or
    // the list never appears.
    const auto arrows_or_popup = [&](int k, int r, const char* popup) {
        if (r == -1 || r == 1) {
            move_to_settings_row(m, v, k);
            send(m, r == -1 ? StartScreenAction::left : StartScreenAction::right);
        } else if (r == 2) {
            ImGui::OpenPopup(popup);
        }
    };
    if (row(0, "Name", name.c_str(), false, false,
            v.editing_name ? editing_help : "The name other players see when you host or join.") == 2) {
        move_to_settings_row(m, v, 0);
        send(m, StartScreenAction::accept);
    }
    toggle_on_click(1, row(1, "Fullscreen", on_off(v.fullscreen), v.fullscreen, false, "Open the game window fullscreen."));
    arrows_or_popup(2, row(2, "Renderer", kRenderers[v.renderer], v.renderer == 1, true,
                           "Vulkan is faster; Software is the fallback."),
                    "##renderer_dd");
    // choice_popup gives a negative number while nothing is picked. With only two renderers, a
    // pick that differs from the current one is always one step away, so a single right is enough.
    if (const int p = choice_popup("##renderer_dd", kRenderers, 2, v.renderer); p >= 0 && p != v.renderer) {
        move_to_settings_row(m, v, 2);
        send(m, StartScreenAction::right);
    }
    arrows_or_popup(3, row(3, "Upscale", kUpscale[v.upscale - 1], v.upscale != 1, true,
                           "Draw the game at a multiple of the PS2's resolution: sharper, heavier on the GPU. Vulkan "
                           "only (Software always draws at Native)."),
                    "##upscale_dd");
    // upscale counts from 1 and the list from 0, hence the - 1 in each use. From 2x (index 1) to
    // 8x (index 7), k is 6 and step_to_pick sends 2 lefts.
    if (const int p = choice_popup("##upscale_dd", kUpscale, 8, v.upscale - 1); p >= 0 && p != v.upscale - 1) {
        move_to_settings_row(m, v, 3);
        step_to_pick(m, p, v.upscale - 1, 8);
    }
    toggle_on_click(4, row(4, "Texture pack", on_off(v.texture_pack), v.texture_pack, false, texture_pack_help().c_str()));
    toggle_on_click(5, row(5, "Widescreen", on_off(v.widescreen), v.widescreen, false,
                           "16:9: the fights show more of the stage at the sides instead of being stretched. Menus and "
                           "other 2D screens stay 4:3. Off in online play."));
    toggle_on_click(6, row(6, "Vibration", on_off(v.vibration), !v.vibration, false, "Rumble on the gamepads."));
    arrows_or_popup(7, row(7, "Online input delay", kDelays[v.net_delay], v.net_delay != 0, true,
                           "Extra frames of delay so every player stays in sync. Auto measures the ping."),
                    "##delay_dd");
    if (const int p = choice_popup("##delay_dd", kDelays, 11, v.net_delay); p >= 0 && p != v.net_delay) {
        move_to_settings_row(m, v, 7);
        step_to_pick(m, p, v.net_delay, 11);
    }
    // Like the name, the port is typed and not stepped, so a click sends accept instead of right.
    if (row(8, "Host port", port.c_str(), m.port != 7877, false,
            "The UDP port other players connect to when you host. Forward this port on your router if it does not "
            "open it by itself. Players who join type your address as address:port when it is not 7877.") == 2) {
        move_to_settings_row(m, v, 8);
        send(m, StartScreenAction::accept);
    }
    space(8);
    if (settings_row("Back", "", false, false, false, "Return to the main menu.") == 2) send(m, StartScreenAction::back);
    end_rows();
}

void draw_settings(StartScreenModel& m, const StartScreenView& v) {
    begin_dim_backdrop();
    const ImVec2 size = ui_viewport_size();
    // u is one pixel of a 1080-line layout. In a 1280 x 720 window it is 2/3, so the panel is
    // min(1000, 1152) = 1000 wide and 720 - 24 = 696 high; the 0.9 limit takes over in narrow
    // windows.
    const float u = size.y / 1080.0f, w = std::min(1500 * u, 0.9f * size.x), h = size.y - 36 * u;
    ImGui::SetCursorScreenPos({(size.x - w) / 2, (size.y - h) / 2});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.06f, 0.09f, 0.08f, 0.96f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 14 * u);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {28 * u, 24 * u});
    ImGui::BeginChild("##settings", {w, h}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PushFont(menu_font);
    ImGui::TextColored(ImVec4(0.93f, 0.76f, 0.33f, 1.0f), "Settings");
    ImGui::PopFont();
    const ImVec2 origin = ImGui::GetWindowPos();
    const float side = 44 * u;
    // Top right corner of the panel, inset by the same 28 and 24 units as the window padding
    // pushed above; change them together.
    const ImVec2 c0 = {origin.x + w - 28 * u - side, origin.y + 24 * u};
    ImGui::SetCursorScreenPos(c0);
    const bool close = ImGui::InvisibleButton("##close", {side, side});
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered) dl->AddRectFilled(c0, {c0.x + side, c0.y + side}, IM_COL32(255, 255, 255, 20), 8 * u);
    const ImU32 colour = hovered ? IM_COL32(236, 194, 84, 255) : IM_COL32(220, 216, 205, 255);
    const float t = hovered ? 4.5f * u : 3.6f * u, in = 0.3f * side;
    dl->AddLine({c0.x + in, c0.y + in}, {c0.x + side - in, c0.y + side - in}, colour, t);
    dl->AddLine({c0.x + side - in, c0.y + in}, {c0.x + in, c0.y + side - in}, colour, t);
    // The close button moved the layout cursor to the corner, so it is put back to the left
    // padding, below the button, before the rows are laid out.
    ImGui::SetCursorScreenPos({origin.x + 28 * u, c0.y + side + 12 * u});
    draw_settings_rows(m, v);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::End();
    // The click is remembered and sent only here, after the rows have sent theirs and every Begin
    // and Push has been matched.
    if (close) send(m, StartScreenAction::back);
}

void draw_error(StartScreenModel& m, const StartScreenView& v) {
    begin_dim_backdrop();
    const ImVec2 size = ui_viewport_size();
    const float u = size.y / 1080.0f, w = std::min(820 * u, 0.6f * size.x);
    const std::string text = v.hint.empty() ? "Something went wrong." : v.hint;
    ImGui::PushFont(body_font);
    // The height is needed before the panel exists, so the text is measured in the font and at the
    // wrap width used below. The 56 units are the left and right padding of 28 each.
    const float text_h = ImGui::CalcTextSize(text.c_str(), nullptr, false, w - 56 * u).y;
    ImGui::PopFont();
    ImGui::PushFont(menu_font);
    const float title_h = ImGui::GetTextLineHeight();
    ImGui::PopFont();
    // Never shorter than what it holds: the item spacing does not shrink with the window as the rest does.
    const float holds = title_h + text_h + (14 + 44 + 40) * u + 5 * ImGui::GetStyle().ItemSpacing.y;
    const float h = std::max(text_h + 164 * u, holds);
    ImGui::SetCursorScreenPos({(size.x - w) / 2, (size.y - h) / 2});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.03f, 0.045f, 0.05f, 0.98f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 16 * u);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {28 * u, 20 * u});
    ImGui::BeginChild("##error", {w, h}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PushFont(menu_font);
    ImGui::TextColored(ImVec4(1.0f, 0.72f, 0.4f, 1.0f), "Could not continue");
    ImGui::PopFont();
    ImGui::Separator();
    ImGui::PushFont(body_font);
    // The wrap position counts from the window's left edge. The cursor already stands at the
    // padding, so adding w - 56 * u gives the same width the text was measured with.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w - 56 * u);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({1, 14 * u});
    // Centres the button, which is 180 units wide: in a panel of 820 units it starts at 320.
    ImGui::SetCursorPosX((w - 180 * u) / 2);
    const bool ok = ImGui::Button("OK", {180 * u, 44 * u});
    ImGui::PopFont();
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::End();
    if (ok) send(m, StartScreenAction::accept);
}

} // namespace

// The page functions may change the model while they draw, but the page is chosen once from the
// view, so one call never mixes two pages. A page without a case, such as finished, draws nothing.
void draw_start_screen(StartScreenModel& m, const StartScreenView& v) {
    switch (StartScreenPage(v.page)) {
    case StartScreenPage::menu: draw_menu(m, v); break;
    case StartScreenPage::host_lobby: draw_host_lobby(m, v); break;
    case StartScreenPage::join_setup: draw_join_setup(m); break;
    case StartScreenPage::connecting: draw_connecting(m, v); break;
    case StartScreenPage::client_lobby: draw_client_lobby(m, v); break;
    case StartScreenPage::settings: draw_settings(m, v); break;
    case StartScreenPage::error: draw_error(m, v); break;
    default: break;
    }
}

} // namespace qor_host
