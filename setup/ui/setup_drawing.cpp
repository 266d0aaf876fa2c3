/*
 * Paints the shared parts of the setup screens and turns clicks on the menu rows into calls on the
 * model. The text, step and progress functions write straight into the current ImGui window's draw
 * list at screen positions and leave the layout cursor alone, so callers stack them by the heights
 * that some of them return. The rows are different: they go through the kit's widgets, which move
 * the cursor and report presses. The fonts must be loaded and a window must be open before
 * anything here draws.
 */
#include "setup/ui/setup_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qor_setup {
namespace {

constexpr const char* kTickMark = "\xE2\x9C\x93";
// The left and right arrows count as one mark of six bytes, found only when they stand directly
// side by side.
constexpr const char* kArrows = "\xE2\x97\x82\xE2\x96\xB8";

float s(float v) {
    return ui_scale_x(v);
}

// Valid only between Begin and End of a window; inside a child window it gives the child's list,
// which is clipped to the child.
ImDrawList* draw_list() {
    return ImGui::GetWindowDrawList();
}

// The font and size of a text block: the body face, or the menu face at 0.62 of its size for headings.
void block_face(bool heading, ImFont*& font, float& size) {
    if (heading) {
        font = menu_font;
        size = menu_font->FontSize * ImGui::GetIO().FontGlobalScale * 0.62f;
    } else {
        font = body_font;
        size = body_font->FontSize * ImGui::GetIO().FontGlobalScale;
    }
}

// The huge width limit switches clipping off, and the zero switches wrapping off, so this is the
// width of the text as one unbroken line.
float measure(ImFont* font, float size, const std::string& text) {
    return font->CalcTextSizeA(size, 1e9f, 0, text.c_str()).x;
}

// The pair spans 1.39 S: a left arrow 0.42 S wide, a gap of 0.55 S and a right arrow of the same
// width. draw_text_block advances by the same 1.39 S, so the two must change together.
void draw_arrow_pair(float x, float top, float S, ImU32 colour) {
    const float cy = top + 0.52f * S, half = 0.315f * S, w = 0.42f * S;
    draw_list()->AddTriangleFilled({x, cy}, {x + w, cy - half}, {x + w, cy + half}, colour);
    draw_list()->AddTriangleFilled({x + 1.39f * S, cy}, {x + 0.97f * S, cy - half}, {x + 0.97f * S, cy + half}, colour);
}

} // namespace

ImU32 colour_white() { return IM_COL32(250, 250, 255, 255); }
ImU32 colour_green() { return IM_COL32(140, 230, 140, 255); }
ImU32 colour_grey() { return IM_COL32(150, 150, 142, 255); }
ImU32 colour_soft() { return IM_COL32(205, 205, 195, 255); }

void draw_tick(ImVec2 p, float S) {
    const ImVec2 points[] = {{p.x + 0.10f * S, p.y + 0.55f * S}, {p.x + 0.35f * S, p.y + 0.80f * S},
                             {p.x + 0.85f * S, p.y + 0.20f * S}};
    draw_list()->AddPolyline(points, 3, colour_green(), 0, 0.12f * S);
}

float body_text_width(const std::string& text) {
    ImFont* font;
    float size;
    block_face(false, font, size);
    return measure(font, size, text);
}

// A text with a tick or arrow mark stays on one line and ignores wrap_width, since its marks are
// painted as shapes between pieces of plain text. Other texts are wrapped with the same font and
// size that draw them, and take S per line. Both ways add a gap of 6 units below.
float draw_text_block(ImVec2 pos, ImU32 colour, const std::string& text, float wrap_width, bool heading) {
    if (text.empty()) return 0;
    ImFont* font;
    float S;
    block_face(heading, font, S);
    if (text.find(kTickMark) != std::string::npos || text.find(kArrows) != std::string::npos) {
        float x = pos.x;
        for (size_t at = 0; at < text.size();) {
            const size_t tick = text.find(kTickMark, at), arrows = text.find(kArrows, at);
            // npos is the largest size_t, so min gives the nearer mark, and npos only when neither
            // is left.
            const size_t next = std::min(tick, arrows);
            const std::string plain = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (!plain.empty()) {
                draw_list()->AddText(font, S, {x, pos.y}, colour, plain.c_str());
                x += measure(font, S, plain);
            }
            if (next == std::string::npos) break;
            if (next == tick) {
                draw_tick({x, pos.y}, S);
                x += 0.90f * S;
                at = next + std::strlen(kTickMark);
            } else {
                draw_arrow_pair(x, pos.y, S, colour);
                x += 1.39f * S;
                at = next + std::strlen(kArrows);
            }
        }
        return S + s(6);
    }
    const std::vector<std::string> lines =
        wrap_words(text, wrap_width, 0, [&](const std::string& t) { return measure(font, S, t); });
    float y = pos.y;
    for (const std::string& line : lines) {
        draw_list()->AddText(font, S, {pos.x, y}, colour, line.c_str());
        y += S;
    }
    return y - pos.y + s(6);
}

void draw_step_dot(ImVec2 c, float r, StepState state) {
    ImDrawList* dl = draw_list();
    switch (state) {
    case kStepUpcoming:
        dl->AddCircle(c, r, colour_grey(), 24, s(1.5f));
        break;
    case kStepActive:
        dl->AddCircle(c, r, colour_white(), 24, s(2));
        dl->AddCircleFilled(c, r / 2, colour_white(), 16);
        break;
    case kStepFinished: {
        dl->AddCircleFilled(c, r, colour_green(), 24);
        const ImVec2 tick[] = {{c.x - 0.45f * r, c.y}, {c.x - 0.10f * r, c.y + 0.40f * r},
                               {c.x + 0.50f * r, c.y - 0.40f * r}};
        dl->AddPolyline(tick, 3, IM_COL32(12, 24, 20, 255), 0, s(2));
        break;
    }
    // An unmarked step gets no dot.
    default:
        break;
    }
}

// Lays the steps out in one row without wrapping: a label starts 26 units after its step's left
// edge, and the next step starts 36 units after the label ends. The returned height is fixed,
// whatever the labels hold.
float draw_stepper(ImVec2 pos, const std::vector<StepItem>& items) {
    float x = pos.x;
    for (const StepItem& item : items) {
        draw_step_dot({x + s(9), pos.y + s(11)}, s(8), item.state);
        draw_text_block({x + s(26), pos.y}, item.state == kStepUpcoming ? colour_grey() : colour_white(), item.label,
                        1e9f, false);
        x += s(26) + body_text_width(item.label) + s(36);
    }
    return s(34);
}

// Unmarked items have no dot and no indent, and the wrap width shrinks by the indent of the
// others. At 720 pixels of height the body text is 20 high, so a one-line label takes 26; its
// one-line detail starts at 22 and ends at 48, and the next item follows at 54.
float draw_side_items(ImVec2 pos, float width, const std::vector<StepItem>& items) {
    float y = pos.y;
    for (const StepItem& item : items) {
        float x = pos.x;
        if (item.state != kStepUnmarked) {
            draw_step_dot({x + s(9), y + s(11)}, s(8), item.state);
            x += s(26);
        }
        const float label = draw_text_block({x, y}, item.state == kStepUpcoming ? colour_grey() : colour_white(),
                                            item.label, width - (x - pos.x), false);
        float height = label;
        if (!item.detail.empty()) {
            // Moves the detail up 4 units into the gap that draw_text_block leaves below the
            // label, so the two read as one item.
            const float detail =
                draw_text_block({x, y + label - s(4)}, colour_soft(), item.detail, width - (x - pos.x), false);
            height = std::max(label, label + detail - s(4));
        }
        y += height + s(6);
    }
    return y - pos.y;
}

void draw_progress_bar(ImVec2 pos, float width, double fraction) {
    ImDrawList* dl = draw_list();
    dl->AddRectFilled(pos, {pos.x + width, pos.y + s(12)}, IM_COL32(255, 255, 255, 40), s(6));
    const double f = std::clamp(fraction, 0.0, 1.0);
    if (f <= 0) return;
    // Progress above zero shows at least 12 units, the bar's own height: 1% of a 400-unit bar
    // would be 4 and is drawn as 12.
    const float fill = std::max(float(f) * width, s(12));
    const ImU32 left = IM_COL32(255, 214, 64, 255), right = IM_COL32(255, 160, 50, 255);
    dl->AddRectFilledMultiColor(pos, {pos.x + fill, pos.y + s(12)}, left, right, right, left);
}

// Rows whose label holds the arrow pair become value rows, the others menu buttons. Without a
// chosen focus (a negative index) the primary row counts as focused. The model is called while the
// rows are still being drawn, and the loop goes on afterwards, so view must stay valid and
// unchanged through those calls.
void draw_setup_rows(SetupModel& model, const View& view, float w) {
    if (view.rows.empty()) return;
    for (size_t i = 0; i < view.rows.size(); ++i) {
        const SetupRow& row = view.rows[i];
        const bool focused = int(i) == view.focus || (row.primary && view.focus < 0);
        const size_t arrows = row.label.find(kArrows);
        if (row.label.size() > 5 && arrows != std::string::npos) {
            std::string label = row.label.substr(0, arrows);
            // Leaves the bare name: the arrows and what follows are cut, then the colon and its
            // rest, then trailing spaces. The value shown comes from row.detail.
            label = label.substr(0, label.find(':'));
            while (!label.empty() && label.back() == ' ') label.pop_back();
            // The children share one name, so the row index is what keeps their ImGui ids apart.
            ImGui::PushID(int(i));
            ImGui::SetCursorPosX(0);
            // draw_row fills the width it finds available, so this child is what limits the row to
            // 520 units. Its height repeats the 1.9 font heights of draw_row; a smaller one would
            // clip the row.
            ImGui::BeginChild("##stepper", {screen_margin() + std::min(s(520), w), 1.9f * body_font->FontSize *
                                                                                          ImGui::GetIO().FontGlobalScale},
                              false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoScrollWithMouse);
            ImGui::SetCursorPosX(screen_margin());
            const int result = settings_row(label.c_str(), row.detail.c_str(), false, focused, true, nullptr);
            // Must be asked before EndChild, while the child is still the current window.
            const bool hovered = ImGui::IsWindowHovered();
            ImGui::EndChild();
            ImGui::PopID();
            ImGui::Dummy({0, s(8)});
            if (result == 2) model.activate_row(int(i));
            else if (result == 1) model.navigate(kNavRight);
            else if (result == -1) model.navigate(kNavLeft);
            // Skipping the focused row keeps a resting mouse from sending the same focus again in
            // each frame.
            if (hovered && row.enabled && !focused) model.focus_row(int(i));
            continue;
        }
        // menu_button lights up enabled rows only, so the bar of a focused disabled row is drawn
        // here, before the button, to lie under its text. The offsets match that button's: 0.088
        // is 0.4 of its 0.22 soft edge, 0.044 is 0.2 of it.
        if (focused && !row.enabled) {
            ImGui::PushFont(menu_font);
            const float lh = ImGui::GetTextLineHeight();
            const ImVec2 p = ImGui::GetCursorScreenPos();
            const float x0 = ImGui::GetWindowPos().x, x1 = screen_margin() + x0 + ImGui::CalcTextSize(row.label.c_str()).x;
            ImGui::PopFont();
            for (const ImU32 c : {IM_COL32(6, 10, 34, 150), IM_COL32(255, 190, 80, 34)})
                draw_list()->AddRectFilled({x0, p.y - 0.088f * lh}, {x1 + 3.5f * lh, p.y + lh + 0.044f * lh}, c);
        }
        ImGui::PushFont(menu_font);
        const ImVec2 size = ImGui::CalcTextSize(row.label.c_str());
        ImGui::PopFont();
        // Taken before menu_button moves the cursor; the margin and the extra 40 pixels repeat
        // that button's own hit area.
        const ImVec2 at = {ImGui::GetWindowPos().x + screen_margin(), ImGui::GetCursorScreenPos().y};
        const bool hovered = ImGui::IsMouseHoveringRect(at, {at.x + size.x + 40, at.y + size.y});
        const int result = menu_button(row.label.c_str(), focused, row.enabled);
        // An arrow result activates the row just like a plain press.
        if (result != 0) model.activate_row(int(i));
        if (hovered && row.enabled && !focused) model.focus_row(int(i));
    }
}

} // namespace qor_setup
