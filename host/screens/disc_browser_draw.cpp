// The "CHOOSE YOUR DISC IMAGE" screen over the browser's view, with mouse and wheel.
#include "host/screens/setup_screen.h"

#include "setup/browser/disc_browser.h"
#include "setup/ui/setup_drawing.h"

#include <cmath>

namespace qor_host {
using namespace qor_setup;
namespace {

constexpr const char* kHelp =
    "UP / DOWN: choose   ENTER: open or pick   BACKSPACE or gamepad B: back   ESC: close";

float s(float v) {
    return ui_scale_x(v);
}

// In UTF-8 the later bytes of a character have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while the
// letter 0x41 gives 0x40.
bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A path title too wide for the line keeps its end after "...".
std::string fit_front(std::string text, float width) {
    if (body_text_width(text) <= width) return text;
    while (text.size() >= 5 && body_text_width("..." + text) > width) text.erase(0, 1);
    return "..." + text;
}

// A name too wide keeps its beginning before "...", cut at whole characters.
std::string fit_back(std::string text, float width) {
    if (body_text_width(text) <= width) return text;
    // The limit of 5 bytes ends the loop even when the width is tiny or negative, so a very narrow
    // line can still be overrun.
    while (text.size() >= 5 && body_text_width(text + "...") > width) {
        // Steps back from the last byte to the first byte of its character: for a name ending in
        // C3 A9 the cut lands on C3, and both bytes go.
        size_t cut = text.size() - 1;
        while (cut > 0 && continuation_byte(text[cut])) --cut;
        text.erase(cut);
    }
    return text + "...";
}

} // namespace

// Draws one frame and then handles the mouse. Input comes last because a click or a wheel step can
// change or close the browser, while the rows being drawn come from a view fetched earlier.
void draw_disc_browser(SetupModel& model, ImVec2 window) {
    DiscBrowserHolder& holder = disc_browser();
    DiscBrowser* browser = holder.browser();
    if (browser == nullptr) return;
    const float W = window.x, H = window.y, m = screen_margin(), w = W - 2 * m;
    const float fs = body_font->FontSize * ImGui::GetIO().FontGlobalScale;
    begin_screen("CHOOSE YOUR DISC IMAGE", true, true);
    const float y0 = ImGui::GetCursorScreenPos().y;
    const auto measure = [&](const std::string& t) { return body_font->CalcTextSizeA(fs, 1e9f, 0, t.c_str()).x; };
    // The help text stands at the bottom, so its wrapped height has to be known before its top,
    // and the space left for the list, can be worked out.
    const float hh = float(wrap_words(kHelp, w, 0, measure).size()) * fs;
    const float yh = H - s(36) - hh - s(4);
    draw_text_block({m, yh}, colour_soft(), kHelp, w, false);
    const float rh = 1.7f * fs;
    // Set before view() is called, so that it matches the present window. With 350 pixels free and
    // rows of 34 the result is 10; a window too low for one row still gets 1.
    browser->page = size_t(std::max(1.0f, std::floor((yh - y0 - s(48)) / rh)));
    const BrowserView view = browser->view();
    const float th = draw_text_block({m, y0}, colour_soft(), fit_front(view.title, w), w, false);
    float y = y0 + th + s(10);
    draw_text_block({m, y}, colour_soft(), view.message, w, false);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetMousePos();
    const float left = ImGui::GetWindowPos().x;
    int hovered = -1;
    for (size_t i = 0; i < view.rows.size(); ++i) {
        const BrowserViewRow& row = view.rows[i];
        // Uses the same edges as the highlight below, so the area that reacts is the area that
        // lights up.
        if (mouse.x >= left && mouse.x < W - m && mouse.y >= y - s(2) && mouse.y < y + rh - s(4)) hovered = int(i);
        const ImU32 name_colour = row.selected ? IM_COL32(255, 214, 64, 255)
                                  : row.enabled ? IM_COL32(250, 250, 255, 255)
                                                : IM_COL32(150, 150, 142, 255);
        if (row.selected) {
            dl->AddRectFilled({left, y - s(2)}, {W - m, y + rh - s(4)}, IM_COL32(6, 10, 34, 150));
            dl->AddRectFilled({left, y - s(2)}, {W - m, y + rh - s(4)}, IM_COL32(255, 190, 80, 34));
        }
        const float dw = row.description.empty() ? 0 : body_text_width(row.description);
        std::string name = row.name;
        // The slash is added before the name is fitted, so that its width is counted too.
        if (row.is_folder && view.title != kPlacesTitle) name += "/";
        // The description keeps its full width and the name gets the rest, less a gap of 24 scaled
        // units when there is a description.
        name = fit_back(name, w - dw - (dw > 0 ? s(24) : 0));
        // Already fitted to the line, so the huge width keeps it from being wrapped.
        draw_text_block({m, y}, name_colour, name, 1e9f, false);
        if (dw > 0)
            draw_text_block({W - m - dw, y}, row.selected ? colour_white() : colour_soft(), row.description, 1e9f,
                            false);
        y += rh;
    }
    end_screen();
    const ImGuiIO& io = ImGui::GetIO();
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    const bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
    // A pointer at rest does nothing, or it would take back a choice made by keyboard or gamepad
    // on every frame.
    if (hovered >= 0 && (clicked || moved)) holder.click_row(model, hovered, clicked);
    // Whole notches count: 2.0 gives two steps and 0.5 gives none.
    const int steps = int(std::fabs(io.MouseWheel));
    // Asked again before each step, since a command may have closed the browser.
    for (int i = 0; i < steps && holder.open(); ++i)
        holder.take_command(model, io.MouseWheel > 0 ? kNavUp : kNavDown, false);
}

} // namespace qor_host
