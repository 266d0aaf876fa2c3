/*
 * Draws the view with ImGui and turns SDL events into commands. A frame shows one of three things:
 * the open disc browser, else the error card over an empty screen, else the normal page, where y
 * moves down block by block until the rows are placed under the last one. Input is offered to the
 * browser first and reaches the model only if the browser does not take it. A dialog result is
 * stored in the browser holder by the event side and picked up at the start of a later draw.
 */
#include "host/screens/setup_screen.h"

#include "setup/browser/disc_browser.h"
#include "setup/ui/setup_drawing.h"

#include <cmath>
#include <cstring>

namespace qor_host {
using namespace qor_setup;
namespace {

constexpr const char* kTickMark = "\xE2\x9C\x93";

// Vertical distances go through the horizontal scale too, so gaps and widths grow together.
float s(float v) {
    return ui_scale_x(v);
}

// CalcTextSizeA takes an explicit size and does not apply the global scale itself, so it is
// multiplied in here.
float face_size(ImFont* font) {
    return font->FontSize * ImGui::GetIO().FontGlobalScale;
}

// The title without its tick, wrapped to the width, with room left for the tick that is drawn in its place.
std::string title_text(const std::string& title, float width, bool& tick, bool& wrapped) {
    std::string text = title;
    size_t mark = std::string::npos;
    tick = false;
    // The tick is three bytes in UTF-8, so a shorter title cannot hold it. mark remembers the byte
    // where it stood.
    if (text.size() > 2 && (mark = text.find(kTickMark)) != std::string::npos) {
        text.erase(mark, std::strlen(kTickMark));
        // Takes one following space away as well, so a tick, a space and "Ready" leave just
        // "Ready" with mark at 0.
        if (mark < text.size() && text[mark] == ' ') text.erase(mark, 1);
        tick = true;
    }
    const float T = face_size(title_font);
    const float b = tick ? 1.1f * T : 0;
    const auto measure = [&](const std::string& t) { return title_font->CalcTextSizeA(T, 1e9f, 0, t.c_str()).x; };
    // The first line is made narrower only when the tick led the title.
    const std::vector<std::string> lines = wrap_words(text, width, tick && mark == 0 ? b : 0, measure);
    wrapped = lines.size() > 1;
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i == 0 && tick) {
            const float space = measure(" ");
            // Rounded up so that the gap is at least as wide as the room wanted: a 44 pixel gap
            // with 10 pixel spaces takes 5 of them. A space of no width gives no gap instead of a
            // division by zero.
            const size_t count = space > 0 ? size_t(std::ceil(b / space)) : 0;
            // If wrapping moved the tick's place past the first line, the spaces go to the end of
            // that line; insert would throw on a position beyond it.
            line.insert(std::min(mark, line.size()), std::string(count, ' '));
        }
        joined += (i ? "\n" : "") + line;
    }
    return joined;
}

} // namespace

void setup_screen_draw(SetupModel& model, const View& view) {
    DiscBrowserHolder& browser = disc_browser();
    // Applied before open() is asked, so a result that opens or closes the browser already counts
    // in this frame.
    if (const std::optional<DialogResult> result = browser.take_dialog_result())
        browser.apply_dialog_result(model, *result);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const float W = size.x, H = size.y, margin = screen_margin();
    if (browser.open()) {
        draw_disc_browser(model, size);
        return;
    }
    if (view.card_open) {
        // Draws the bare screen and closes it first, so that the card is a window of its own on
        // top.
        begin_screen("", true, true);
        end_screen();
        draw_setup_error_card(model, view, size);
        return;
    }
    bool tick = false, wrapped = false;
    const std::string title = title_text(view.title, W - 2 * margin, tick, wrapped);
    begin_screen(title.c_str(), true, true);
    if (tick) draw_tick({margin, s(60)}, face_size(title_font));
    if (wrapped) ImGui::Dummy({0, s(16)});
    float y = ImGui::GetCursorScreenPos().y;
    const float x = margin;
    const float P = s(360);
    const bool side = !view.side_items.empty();
    // The 400 units are the 360 of the side panel plus a gap of 40 between it and the text.
    const float w = side ? W - 2 * margin - s(400) : W - 2 * margin;
    float panel_top = y;
    if (!view.stepper.empty()) {
        draw_stepper({x, y}, view.stepper);
        y += s(34);
        // The side panel starts below the stepper, level with the first text line.
        panel_top = y;
    }
    for (const std::string& line : view.lines) y += draw_text_block({x, y}, colour_white(), line, w, false);
    // A negative fraction means no bar, while 0 draws an empty one; the percentage below follows
    // the same rule.
    if (view.bar_fraction >= 0) {
        draw_progress_bar({x, y + s(4)}, w, view.bar_fraction);
        y += s(24);
    }
    std::string progress;
    if (view.percent >= 0) progress = std::to_string(view.percent) + " %";
    // The dot stands only between two parts: "42 %" and a time are joined by it, and a time alone
    // has none.
    if (!view.time_left.empty()) progress += (progress.empty() ? "" : "  \xC2\xB7  ") + view.time_left;
    if (!progress.empty()) y += draw_text_block({x, y}, colour_white(), progress, w, false);
    y += draw_text_block({x, y}, colour_soft(), view.hint, w, false);
    // An open card has returned above, so here the id serves as a small grey line on the decision
    // page.
    if (view.screen == kScreenDecision) y += draw_text_block({x, y}, colour_grey(), view.card.id, w, false);
    if (side) {
        const float px = W - margin - P;
        const float heading = draw_text_block({px, panel_top}, colour_white(), view.side_heading, P, true);
        draw_side_items({px, panel_top + heading}, P, view.side_items);
    }
    if (!view.footer.empty()) {
        const float fw = side ? w + P : w;
        const float fs = face_size(body_font);
        const auto measure = [&](const std::string& t) { return body_font->CalcTextSizeA(fs, 1e9f, 0, t.c_str()).x; };
        // The lines are counted first so that the footer grows upwards: however many there are,
        // the last one ends 40 units above the bottom edge.
        const size_t lines = wrap_words(view.footer, fw, 0, measure).size();
        draw_text_block({x, H - s(40) - float(lines) * fs}, colour_soft(), view.footer, fw, false);
    }
    ImGui::SetCursorScreenPos({margin, y + s(10)});
    draw_setup_rows(model, view, w);
    end_screen();
}

// Measures the card before drawing it, because the panel must be in the draw list before the text
// that lies on it. The height therefore adds up the same gaps that y steps through below; change
// one and the other must follow.
void draw_setup_error_card(SetupModel& model, const View& view, ImVec2 window) {
    const float W = window.x, H = window.y;
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(window);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##setup-error", nullptr,
                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
    // Begin has read the three style values, so they are removed here and do not reach the rows
    // inside.
    ImGui::PopStyleVar(3);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled({0, 0}, window, IM_COL32(0, 0, 0, 170));
    // The card is 760 units wide, or less in a narrow window to keep 40 on both sides. At full
    // width the padding leaves 696 for text.
    const float p = s(32), C = std::min(s(760), W - 2 * s(40)), w = C - 2 * p;
    const float left = (W - C) / 2, top = std::max(0.14f * H, s(40));
    const float body = face_size(body_font), heading = face_size(menu_font) * 0.62f;
    const auto counted = [&](const std::string& text, ImFont* font, float size) {
        // An empty text takes no height of its own, but the 6 unit gap after it stays, here and in
        // the drawing.
        if (text.empty()) return 0.0f;
        const auto measure = [&](const std::string& t) { return font->CalcTextSizeA(size, 1e9f, 0, t.c_str()).x; };
        return float(wrap_words(text, w, 0, measure).size()) * size + s(6);
    };
    const float texts[] = {counted(view.card.id, body_font, body), counted(view.card.title, menu_font, heading),
                           counted(view.card.body, body_font, body), counted(view.card.advice, body_font, body)};
    float height = 2 * p + 1.16f * face_size(menu_font) * float(view.rows.size()) + s(10);
    for (float t : texts) height += t + s(6);
    dl->AddRectFilled({left, top}, {left + C, top + height}, IM_COL32(16, 28, 34, 245), s(14));
    float y = top + p;
    draw_text_block({left + p, y}, colour_grey(), view.card.id, w, false);
    y += texts[0] + s(6);
    draw_text_block({left + p, y}, colour_white(), view.card.title, w, true);
    y += texts[1] + s(6);
    draw_text_block({left + p, y}, colour_white(), view.card.body, w, false);
    y += texts[2] + s(6);
    draw_text_block({left + p, y}, colour_soft(), view.card.advice, w, false);
    y += texts[3] + s(6) + s(10);
    // The rows' child window starts 90 units left of the text, which is 58 left of the card. The
    // clip rectangle, not intersected with the child's own, then limits the rows to the card
    // itself.
    ImGui::SetCursorScreenPos({left + p - s(90), y});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##card-menu", {left + C - (left + p - s(90)), top + height - y}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushClipRect({left, top}, {left + C, top + height}, false);
    draw_setup_rows(model, view, w);
    ImGui::PopClipRect();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::End();
}

void setup_screen_handle_event(SetupModel& model, const SDL_Event& event) {
    // The -1 does not reach the end: each case sets a command or returns.
    int command = -1;
    bool escape = false;
    switch (event.type) {
    case SDL_QUIT:
        model.request_close();
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) model.request_close();
        return;
    case SDL_KEYDOWN:
        // A held key counts once, so it does not run through the rows.
        if (event.key.repeat) return;
        switch (event.key.keysym.sym) {
        case SDLK_UP: command = kNavUp; break;
        case SDLK_DOWN: command = kNavDown; break;
        case SDLK_LEFT: command = kNavLeft; break;
        case SDLK_RIGHT: command = kNavRight; break;
        case SDLK_RETURN:
        case SDLK_SPACE:
        case SDLK_KP_ENTER: command = kNavActivate; break;
        // Escape and Backspace both mean back; the flag lets the browser tell them apart.
        case SDLK_ESCAPE: escape = true; command = kNavBack; break;
        case SDLK_BACKSPACE: command = kNavBack; break;
        default: return;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: command = kNavActivate; break;
        case SDL_CONTROLLER_BUTTON_B: command = kNavBack; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: command = kNavUp; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: command = kNavDown; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: command = kNavLeft; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: command = kNavRight; break;
        default: return;
        }
        break;
    case SDL_DROPFILE: {
        const std::string path = event.drop.file ? event.drop.file : "";
        disc_browser().drop_file(model, path);
        return;
    }
    default:
        return;
    }
    if (!disc_browser().take_command(model, NavCommand(command), escape)) model.navigate(NavCommand(command));
}

// Passes the dialog function along as a callback, so the browser holder decides whether a request
// needs it.
bool setup_screen_handle_action(SetupModel&, const ActionRequest& request) {
    return disc_browser().handle_request(request.kind, show_system_file_dialog);
}

void show_system_file_dialog(uint64_t serial) {
    // Answers at once with no path. The serial goes back unchanged so that the holder can tell
    // which request the answer belongs to.
    disc_browser().deliver_dialog_result({true, "", serial});
}

} // namespace qor_host
